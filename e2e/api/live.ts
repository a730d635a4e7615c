// Test support: the real REST groups of ui/api talking to a freshly started local service,
// with every request they send recorded on its way out.
import { describe, expect, it } from 'vitest';
// @ts-expect-error — plain JavaScript support module shared with the browser tests
import { startService } from '../support/service.mjs';

export const DEMO_USERS = ['ada', 'bora', 'cem', 'deniz', 'elif'] as const;
export type DemoUser = (typeof DEMO_USERS)[number];
export const DEMO_PASSWORD = 'mirvest-demo';

export interface SeenRequest {
  method: string;
  /** Below the REST base, still URL-encoded. */
  path: string;
  query: Record<string, string>;
  body: unknown;
}

interface Service {
  origin: string;
  call: (method: string, path: string, body?: unknown, headers?: Record<string, string>) => Promise<{ status: number; body: unknown }>;
  stop: () => Promise<void>;
}

async function loadClient() {
  const [http, session, errors, i18n, auth, user, friends, conversation, notification, linkPreview, server, invite, message, voice] =
    await Promise.all([
      import('../../ui/api/http'),
      import('../../ui/api/session'),
      import('../../ui/api/errors'),
      import('../../ui/i18n'),
      import('../../ui/api/authApi'),
      import('../../ui/api/userApi'),
      import('../../ui/api/friendsApi'),
      import('../../ui/api/conversationApi'),
      import('../../ui/api/notificationApi'),
      import('../../ui/api/linkPreviewApi'),
      import('../../ui/api/serverApi'),
      import('../../ui/api/inviteApi'),
      import('../../ui/api/messageApi'),
      import('../../ui/api/voiceApi'),
    ]);
  i18n.setLanguagePreference('en');
  await i18n.loadStartupDictionary();
  return {
    ApiError: http.ApiError,
    storeSession: session.storeSession,
    describeApiError: errors.describeApiError,
    authApi: auth.authApi,
    userApi: user.userApi,
    friendsApi: friends.friendsApi,
    conversationApi: conversation.conversationApi,
    notificationApi: notification.notificationApi,
    linkPreviewApi: linkPreview.linkPreviewApi,
    serverApi: server.serverApi,
    inviteApi: invite.inviteApi,
    messageApi: message.messageApi,
    voiceApi: voice.voiceApi,
  };
}

export type Client = Awaited<ReturnType<typeof loadClient>>;
type Session = Awaited<ReturnType<Client['authApi']['login']>>;

export interface Live {
  service: Service;
  client: Client;
  /** Ids of the demo accounts. */
  users: Record<DemoUser, string>;
  /** Makes the named demo user the signed-in one. */
  as: (user: DemoUser) => void;
  /** Runs one client call and gives its answer (or failure) with the requests it sent. */
  record: (call: () => Promise<unknown>) => Promise<{ answer?: unknown; error?: unknown; sent: SeenRequest[] }>;
  stop: () => Promise<void>;
}

/** Starts a service with the demo seed, points the client at it and signs every demo user in. */
export async function startLive(extraArgs: string[] = []): Promise<Live> {
  const service: Service = await startService({ seed: 'demo', extraArgs });
  // The client reads its origin once, when config.ts is first imported.
  process.env.VITE_API_ORIGIN = service.origin;
  const client = await loadClient();
  const base = `${service.origin}/api`;

  let recording: SeenRequest[] | null = null;
  const realFetch = globalThis.fetch;
  globalThis.fetch = async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(String(input));
    if (recording && url.href.startsWith(base + '/') && !url.pathname.endsWith('/auth/refresh')) {
      recording.push({
        method: init.method ?? 'GET',
        path: url.pathname.slice('/api'.length),
        query: Object.fromEntries(url.searchParams.entries()),
        body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
      });
    }
    return realFetch(input, init);
  };

  const sessions = {} as Record<DemoUser, Session>;
  const users = {} as Record<DemoUser, string>;
  for (const name of DEMO_USERS) {
    sessions[name] = await client.authApi.login(name, DEMO_PASSWORD);
    users[name] = sessions[name].user.id;
  }

  return {
    service,
    client,
    users,
    as: (user) => client.storeSession(sessions[user]),
    async record(call) {
      const sent: SeenRequest[] = [];
      recording = sent;
      try {
        return { answer: await call(), sent };
      } catch (error) {
        return { error, sent };
      } finally {
        recording = null;
      }
    },
    async stop() {
      globalThis.fetch = realFetch;
      await service.stop();
    },
  };
}

export interface Expected {
  method: string;
  path: string;
  query?: Record<string, string>;
  body?: unknown;
}

export interface LiveCase {
  name: string;
  as: DemoUser;
  call: (client: Client) => Promise<unknown>;
  /** One request, or the list a call sends together (in any order); ids are read when the case runs. */
  sends: () => Expected | Expected[];
  /** Checks on what the client's reader made of the service's answer. */
  reads?: (answer: any) => void | Promise<void>;
  /** A mismatch on the service's side that keeps this case from passing today. */
  skip?: string;
}

function shape(request: Expected | SeenRequest) {
  return { method: request.method, path: request.path, query: request.query ?? {}, body: request.body };
}

function byPath(list: ReturnType<typeof shape>[]) {
  return [...list].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
}

/** One test per call, in order: each sends exactly its requests, succeeds, and reads its answer. */
export function liveTable(title: string, live: () => Live, cases: LiveCase[]): void {
  describe(title, () => {
    for (const wire of cases) {
      if (wire.skip) {
        it.skip(`${wire.name} (service: ${wire.skip})`, () => {});
        continue;
      }
      it(wire.name, async () => {
        const { as, record, client } = live();
        as(wire.as);
        const { answer, error, sent } = await record(() => wire.call(client));
        const want = wire.sends();
        expect(byPath(sent.map(shape))).toEqual(byPath((Array.isArray(want) ? want : [want]).map(shape)));
        if (error) {
          const body = (error as { body?: unknown }).body;
          throw new Error(`failed: ${client.describeApiError(error)} ${JSON.stringify(body)}`);
        }
        await wire.reads?.(answer);
      });
    }
  });
}

export interface ErrorCase {
  name: string;
  as: DemoUser;
  call: (client: Client) => Promise<unknown>;
  status: number;
  /** The text describeApiError gives for the failure. */
  text: string;
  skip?: string;
}

/** Failures the client reads through describeApiError. */
export function liveErrors(title: string, live: () => Live, cases: ErrorCase[]): void {
  describe(title, () => {
    for (const failure of cases) {
      if (failure.skip) {
        it.skip(`${failure.name} (service: ${failure.skip})`, () => {});
        continue;
      }
      it(failure.name, async () => {
        const { as, record, client } = live();
        as(failure.as);
        const { error } = await record(() => failure.call(client));
        expect(error).toBeInstanceOf(client.ApiError);
        expect((error as InstanceType<Client['ApiError']>).status).toBe(failure.status);
        expect(client.describeApiError(error, 'errors.common.unexpected')).toBe(failure.text);
      });
    }
  });
}
