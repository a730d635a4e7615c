import type { HubConnection, HubConnectionState } from '@microsoft/signalr';
import { hubUrl, restBaseUrl } from '../api/config';
import { authorizedFetch, ensureAccessToken, refreshSession } from '../api/session';
import { readAccessToken } from '../api/tokenVault';
import { useAuthStore } from '../state/authStore';
import { usePresenceStore } from '../state/presenceStore';
import { useRealtimeStore } from '../state/realtimeStore';
import { useServerStore } from '../state/serverStore';
import { logFailure } from '../state/failureLog';

// The one live connection to the service's hub while the user is signed in: its life cycle,
// the groups it should be in (kept across reconnects and restarts), typing and latency.

const RECONNECT_DELAYS_MS = [0, 1000, 3000, 5000, 10000];

// The hub client is a chunk of its own: nothing before the workspace's first load needs it.
// These are the library's state values, compared without importing the library.
const CONNECTED = 'Connected' as HubConnectionState.Connected;
const DISCONNECTED = 'Disconnected' as HubConnectionState.Disconnected;
let hubClient: Promise<typeof import('@microsoft/signalr')> | null = null;

function loadHubClient(): Promise<typeof import('@microsoft/signalr')> {
  hubClient ??= import('@microsoft/signalr').catch((error: unknown) => {
    hubClient = null;
    throw error;
  });
  return hubClient;
}

/** Fetches the hub client while the workspace loads, so that the first start does not wait for it. */
export function preloadHubClient(): void {
  // A failure here is left to the start, which loads again and reports it.
  loadHubClient().catch(() => undefined);
}
const PING_INTERVAL_MS = 20000;

/** Handlers of the hub's pushes, attached to every connection built; shell registers them at start-up. */
type EventAttacher = (connection: HubConnection) => void;
const eventAttachers: EventAttacher[] = [];
export function onHubConnectionBuilt(attach: EventAttacher): void {
  eventAttachers.push(attach);
}

const holder = {
  connection: null as HubConnection | null,
  startPromise: null as Promise<void> | null,
  pingTimer: null as ReturnType<typeof setTimeout> | null,
  desiredServerIds: new Set<string>(),
  joinedServerIds: new Set<string>(),
  desiredChannelId: null as string | null,
  joinedChannelId: null as string | null,
  desiredConversationId: null as string | null,
  joinedConversationId: null as string | null,
};

const realtime = () => useRealtimeStore.getState();

function isConnected(): boolean {
  return holder.connection?.state === CONNECTED;
}

function setOwnMemberStatus(status: 'online' | 'idle' | 'dnd' | 'offline'): void {
  const userId = useAuthStore.getState().user?.id;
  if (userId) useServerStore.getState().updateMemberStatus(userId, status);
}

/** Bumped by every cancel: a measurement that completes after it schedules nothing. */
let latencyLoopId = 0;

function cancelPing(): void {
  latencyLoopId += 1;
  if (holder.pingTimer) clearTimeout(holder.pingTimer);
  holder.pingTimer = null;
}

async function measureLatency(loop: number): Promise<void> {
  const connection = holder.connection;
  if (!connection || !isConnected()) {
    realtime().setLatency(null);
    return;
  }
  const started = performance.now();
  let latency: number | null = null;
  try {
    await connection.invoke('Ping');
    latency = Math.max(0, Math.round(performance.now() - started));
  } catch {
    // A failed ping shows as "no latency"; the connection's own handlers report the loss.
  }
  // An answer that arrives after the loop was cancelled belongs to a connection that is gone.
  if (loop === latencyLoopId) realtime().setLatency(latency);
}

function startLatencyLoop(): void {
  cancelPing();
  const loop = latencyLoopId;
  const tick = async () => {
    await measureLatency(loop);
    if (loop !== latencyLoopId) return;
    holder.pingTimer = setTimeout(() => void tick(), PING_INTERVAL_MS);
  };
  void tick();
}

async function writePresence(): Promise<void> {
  const preference = usePresenceStore.getState().preference;
  await authorizedFetch(`${restBaseUrl}/users/me`, {
    method: 'PATCH',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ status: preference }),
  }).catch(logFailure('[hub] presence write failed'));
  setOwnMemberStatus(preference);
}

function forgetJoined(): void {
  holder.joinedServerIds.clear();
  holder.joinedChannelId = null;
  holder.joinedConversationId = null;
}

async function synchronizeGroups(): Promise<void> {
  const connection = holder.connection;
  if (!connection || !isConnected()) return;
  if (holder.joinedChannelId && holder.joinedChannelId !== holder.desiredChannelId) {
    await connection.invoke('LeaveChannel', holder.joinedChannelId);
    holder.joinedChannelId = null;
  }
  if (holder.joinedConversationId && holder.joinedConversationId !== holder.desiredConversationId) {
    await connection.invoke('LeaveConversation', holder.joinedConversationId);
    holder.joinedConversationId = null;
  }
  for (const id of Array.from(holder.joinedServerIds)) {
    if (holder.desiredServerIds.has(id)) continue;
    await connection.invoke('LeaveServer', id);
    holder.joinedServerIds.delete(id);
  }
  for (const id of Array.from(holder.desiredServerIds)) {
    if (holder.joinedServerIds.has(id)) continue;
    await connection.invoke('JoinServer', id);
    holder.joinedServerIds.add(id);
  }
  if (holder.desiredChannelId && holder.joinedChannelId !== holder.desiredChannelId) {
    const id = holder.desiredChannelId;
    await connection.invoke('JoinChannel', id);
    holder.joinedChannelId = id;
  }
  if (holder.desiredConversationId && holder.joinedConversationId !== holder.desiredConversationId) {
    const id = holder.desiredConversationId;
    await connection.invoke('JoinConversation', id);
    holder.joinedConversationId = id;
  }
}

async function tearDown(keepDesired: boolean): Promise<void> {
  forgetJoined();
  cancelPing();
  realtime().setLatency(null);
  if (!keepDesired) {
    holder.desiredServerIds.clear();
    holder.desiredChannelId = null;
    holder.desiredConversationId = null;
  }
  const connection = holder.connection;
  holder.connection = null;
  if (connection && connection.state !== DISCONNECTED) {
    await connection.stop().catch(logFailure('[hub] stopping the connection failed'));
  }
}

function buildConnection({ HubConnectionBuilder, LogLevel }: typeof import('@microsoft/signalr')): HubConnection {
  const connection = new HubConnectionBuilder()
    // The bearer token is the whole credential: no cookies cross to the service, so a service on
    // another origin (the desktop app's page is app://localhost) need not allow credentials.
    .withUrl(hubUrl, {
      accessTokenFactory: async () => (await ensureAccessToken({ minValiditySeconds: 60 })) ?? '',
      withCredentials: false,
    })
    .withAutomaticReconnect(RECONNECT_DELAYS_MS)
    .configureLogging(LogLevel.Warning)
    .build();
  connection.onreconnecting(() => {
    if (holder.connection !== connection) return;
    cancelPing();
    realtime().setStatus('connecting');
    realtime().setLatency(null);
    setOwnMemberStatus(usePresenceStore.getState().preference);
  });
  connection.onreconnected(() => void afterReconnect(connection));
  connection.onclose(() => {
    if (holder.connection !== connection) return;
    forgetJoined();
    cancelPing();
    realtime().setStatus('disconnected');
    realtime().setLatency(null);
    setOwnMemberStatus('offline');
  });
  for (const attach of eventAttachers) attach(connection);
  return connection;
}

async function afterReconnect(connection: HubConnection): Promise<void> {
  if (holder.connection !== connection) return;
  forgetJoined();
  realtime().setStatus('connected');
  await writePresence();
  try {
    await synchronizeGroups();
    startLatencyLoop();
  } catch (error) {
    logFailure('[hub] joining groups after a reconnect failed')(error);
    realtime().setStatus('error');
    realtime().setLatency(null);
  }
}

function isAuthorizationFailure(error: unknown): boolean {
  const message = error instanceof Error ? error.message : String(error);
  return message.includes('Unauthorized') || message.includes("Status code '401'");
}

async function connect(connection: HubConnection): Promise<void> {
  await connection.start();
  if (holder.connection !== connection) return;
  realtime().setStatus('connected');
  startLatencyLoop();
  await writePresence();
  await synchronizeGroups().catch(logFailure('[hub] joining groups after the start failed'));
}

export async function startSignalR(): Promise<void> {
  if (!(await ensureAccessToken({ minValiditySeconds: 60 }))) {
    realtime().setStatus('disconnected');
    realtime().setLatency(null);
    return;
  }
  if (holder.connection && isConnected()) {
    await synchronizeGroups().catch(logFailure('[hub] joining groups failed'));
    return;
  }
  if (holder.startPromise) return holder.startPromise;
  // Read by the start itself, after its first wait, to tell whether it is still the current one.
  let start: Promise<void> | null = null;
  start = (async () => {
    let client: typeof import('@microsoft/signalr');
    try {
      client = await loadHubClient();
    } catch (error) {
      logFailure('[hub] the hub client failed to load')(error);
      realtime().setStatus('error');
      return;
    }
    // A stop or a restart while the client loaded (a sign-out, say) has made this start moot.
    if (holder.startPromise !== start) return;
    await tearDown(true);
    const connection = buildConnection(client);
    holder.connection = connection;
    // A restart or a stop replaces or forgets this connection while it starts; the status is
    // then theirs to set, and this start ends quietly.
    const overtaken = () => holder.connection !== connection;
    realtime().setStatus('connecting');
    try {
      await connect(connection);
    } catch (first) {
      if (overtaken()) return;
      realtime().setLatency(null);
      if (!isAuthorizationFailure(first)) {
        logFailure('[hub] connection failed to start')(first);
        realtime().setStatus('error');
        return;
      }
      const session = await refreshSession();
      if (overtaken()) return;
      if (!session) {
        realtime().setStatus('disconnected');
        return;
      }
      try {
        await connect(connection);
      } catch (second) {
        if (overtaken()) return;
        realtime().setLatency(null);
        realtime().setStatus(isAuthorizationFailure(second) ? 'disconnected' : 'error');
      }
    }
  })().finally(() => {
    if (holder.startPromise === start) holder.startPromise = null;
  });
  holder.startPromise = start;
  return start;
}

export async function stopSignalR(): Promise<void> {
  holder.startPromise = null;
  await tearDown(false);
  realtime().setStatus('disconnected');
  realtime().setLatency(null);
  setOwnMemberStatus('offline');
}

export async function restartSignalR(): Promise<void> {
  if (!(await ensureAccessToken({ minValiditySeconds: 30 }))) {
    await stopSignalR();
    return;
  }
  // A start still under way belongs to the connection torn down here: do not wait for it.
  holder.startPromise = null;
  await tearDown(true);
  await startSignalR();
}

async function connectOrSynchronize(): Promise<void> {
  if (!readAccessToken()) return;
  if (!holder.connection || holder.connection.state === DISCONNECTED) await startSignalR();
  else await synchronizeGroups();
}

export function joinServer(serverId: string): Promise<void> {
  holder.desiredServerIds.add(serverId);
  return connectOrSynchronize();
}

export async function leaveServer(serverId: string): Promise<void> {
  holder.desiredServerIds.delete(serverId);
  if (!holder.connection || holder.connection.state === DISCONNECTED) holder.joinedServerIds.delete(serverId);
  else await synchronizeGroups();
}

export function joinChannel(channelId: string): Promise<void> {
  holder.desiredChannelId = channelId;
  return connectOrSynchronize();
}

export async function leaveChannel(channelId: string): Promise<void> {
  if (holder.desiredChannelId === channelId) holder.desiredChannelId = null;
  if (holder.joinedChannelId === channelId) await synchronizeGroups();
}

export function joinConversation(conversationId: string): Promise<void> {
  holder.desiredConversationId = conversationId;
  return connectOrSynchronize();
}

export async function leaveConversation(conversationId: string): Promise<void> {
  if (holder.desiredConversationId === conversationId) holder.desiredConversationId = null;
  if (holder.joinedConversationId === conversationId) await synchronizeGroups();
}

export async function sendTyping(channelId: string): Promise<void> {
  if (isConnected()) await holder.connection!.invoke('StartTyping', channelId);
}

export async function sendConversationTyping(conversationId: string): Promise<void> {
  if (isConnected()) await holder.connection!.invoke('StartConversationTyping', conversationId);
}
