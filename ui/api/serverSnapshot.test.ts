import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch, type SeenRequest } from './testFetch';
import { useAuthStore } from '../state/authStore';
import { setPresencePreference } from './presence';
import { usePresenceStore } from '../state/presenceStore';
import { useReadStateStore } from '../state/readStateStore';
import { useRealtimeStore } from '../state/realtimeStore';
import { loadServerSnapshot, refreshServerSnapshot } from './serverSnapshot';
import { useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { useVoiceStore } from '../state/voiceStore';

const S = '11111111-1111-1111-1111-111111111111';
const channel = (id: string, type: 'text' | 'voice', position: number) => ({
  id,
  serverId: S,
  categoryId: null,
  name: id,
  type,
  topic: null,
  position,
  currentUserPermissions: [],
});

function structure(channels: ReturnType<typeof channel>[], name = 'Harbor') {
  return (request: SeenRequest) => {
    const below = request.path.slice(`/servers/${S}`.length);
    switch (below) {
      case '':
        return { body: { id: S, name, ownerId: 'u1', iconUrl: null, memberCount: 2 } };
      case '/channels/categories':
        return { body: [] };
      case '/channels':
        return { body: channels };
      case '/members':
        return { body: [{ userId: 'u1', displayName: 'Ada', status: 'online', roleIds: [] }] };
      case '/members/directory':
        return { body: { items: [], nextCursor: null } };
      case '/read-states':
        return { body: [{ channelId: 'general', unreadCount: 3, lastReadMessageId: null }] };
      case '/roles':
        return { body: [] };
      case '/commands':
        return { body: [] };
      case '/voice-state':
        return { body: [{ channelId: 'lounge', participants: [{ userId: 'u2', displayName: 'Bora', avatarUrl: null }] }] };
      default:
        return { status: 404, body: { code: 'request.not_found' } };
    }
  };
}

beforeEach(() => {
  localStorage.clear();
  useServerStore.getState().reset();
  useReadStateStore.getState().reset();
  useVoiceStore.getState().resetAll();
  useToastStore.setState({ toasts: [] });
  useSettingsStore.setState({ localePreference: 'en' });
});
afterEach(() => vi.unstubAllGlobals());

describe('server snapshot', () => {
  it('reads the nine parts at once and writes them to the stores', async () => {
    const seen = stubFetch(structure([channel('general', 'text', 0), channel('lounge', 'voice', 1)]));
    const channels = await loadServerSnapshot(S);
    expect(channels.map((c) => c.id)).toEqual(['general', 'lounge']);
    expect(seen).toHaveLength(9);
    const servers = useServerStore.getState();
    expect(servers.channels[S].map((c) => c.id)).toEqual(['general', 'lounge']);
    expect(servers.members[S].length).toBe(1);
    expect(seen.find((r) => r.path.endsWith('/members/directory'))?.query).toEqual({ limit: '120' });
    expect(useVoiceStore.getState().channelParticipants.lounge.map((p) => [p.userId, p.isSpeaking])).toEqual([['u2', false]]);
  });

  it('changes nothing when any of the nine reads fails', async () => {
    const ok = structure([channel('general', 'text', 0)]);
    stubFetch((request) => (request.path.endsWith('/roles') ? { status: 500 } : ok(request)));
    await expect(loadServerSnapshot(S)).rejects.toMatchObject({ status: 500 });
    expect(useServerStore.getState().channels[S]).toBeUndefined();
  });

  it('never lets an older load that finishes last overwrite a newer one', async () => {
    let releaseOld!: () => void;
    const oldHeld = new Promise<void>((resolve) => (releaseOld = resolve));
    let call = 0;
    const oldAnswer = structure([channel('old', 'text', 0)], 'Old');
    const newAnswer = structure([channel('new', 'text', 0)], 'New');
    vi.stubGlobal(
      'fetch',
      vi.fn(async (input: string) => {
        const load = call++ < 9 ? 'old' : 'new';
        if (load === 'old') await oldHeld;
        const path = new URL(input).pathname.replace(/^\/api/, '');
        const { status = 200, body } = (load === 'old' ? oldAnswer : newAnswer)({
          method: 'GET',
          path,
          query: {},
          body: undefined,
          signal: null,
        });
        return new Response(JSON.stringify(body), { status });
      }),
    );
    const older = loadServerSnapshot(S);
    await vi.waitFor(() => expect(call).toBe(9));
    await loadServerSnapshot(S);
    releaseOld();
    expect((await older).map((c) => c.id)).toEqual(['new']);
    expect(useServerStore.getState().channels[S].map((c) => c.id)).toEqual(['new']);
  });

  it('points the active channels of the active server at channels that still exist', async () => {
    stubFetch(structure([channel('general', 'text', 0), channel('lounge', 'voice', 1)]));
    const store = useServerStore.getState();
    store.setActiveServer(S);
    store.setActiveTextChannel('deleted');
    store.setActiveChannel('deleted');
    await refreshServerSnapshot(S);
    expect(useServerStore.getState()).toMatchObject({ activeTextChannelId: 'general', activeChannelId: 'general' });
  });
});

describe('presence preference', () => {
  beforeEach(() => {
    useAuthStore.setState({
      isAuthenticated: true,
      user: {
        id: 'u1',
        username: 'ada',
        displayName: 'Ada',
        email: '',
        avatarUrl: null,
        status: 'online',
        isPlatformAdmin: false,
        allowDirectMessagesFromNonFriends: true,
      },
    });
  });

  it.each([
    ['connected', 'dnd'],
    ['connecting', 'dnd'],
    ['disconnected', 'offline'],
    ['error', 'offline'],
  ] as const)('while the hub is %s the user shows as %s', async (status, shown) => {
    useRealtimeStore.getState().setStatus(status);
    const seen = stubFetch(() => ({ body: {} }));
    await setPresencePreference('dnd');
    expect(localStorage.getItem('presencePreference')).toBe('dnd');
    expect(useAuthStore.getState().user?.status).toBe(shown);
    expect(seen.map((r) => [r.method, r.path, r.body])).toEqual([['PATCH', '/users/me', { status: shown }]]);
  });

  it('takes a refused choice back everywhere and says so', async () => {
    useRealtimeStore.getState().setStatus('connected');
    stubFetch(() => ({ body: {} }));
    await setPresencePreference('online');
    stubFetch(() => ({ status: 500 }));
    await setPresencePreference('idle');
    expect(localStorage.getItem('presencePreference')).toBe('online');
    expect(usePresenceStore.getState()).toMatchObject({ preference: 'online', saving: false });
    expect(useAuthStore.getState().user?.status).toBe('online');
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['Status could not be updated.']);
  });

  it('keeps the choice for later when the service cannot be reached', async () => {
    useRealtimeStore.getState().setStatus('connected');
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('offline'))),
    );
    await setPresencePreference('dnd');
    expect(usePresenceStore.getState()).toMatchObject({ preference: 'dnd', saving: false });
  });
});
