// First: the hub's events are attached before anything of the workspace can start the hub.
import './workspaceWiring';
import { conversationApi } from '../api/conversationApi';
import { friendsApi } from '../api/friendsApi';
import { notificationApi } from '../api/notificationApi';
import { serverApi } from '../api/serverApi';
import { hasServerPermission } from '../communities/permissions';
import { joinServer, preloadHubClient, startSignalR } from '../realtime/signalr';
import { registerServerOpener } from '../social/invites';
import { useAuthStore } from '../state/authStore';
import { useConversationStore } from '../state/conversationStore';
import { useFriendsStore } from '../state/friendsStore';
import { useNotificationStore } from '../state/notificationStore';
import { useReadStateStore } from '../state/readStateStore';
import type { Channel, ConversationSummary, FriendsOverview, Server, VoiceParticipant } from '../state/records';
import { voiceParticipant } from '../state/records';
import { loadServerSnapshot } from '../api/serverSnapshot';
import { useServerStore } from '../state/serverStore';
import { useVoiceStore } from '../state/voiceStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import { logFailure } from '../state/failureLog';
import { joinConversationVoice, joinVoiceChannel, readVoiceResume } from '../voice/voiceSession';

// The start-up's invite codes are joined through here: this module registers the server opener
// the invite flow needs (`openJoinedServer` below).
export { joinInvite } from '../social/invites';

const EMPTY_OVERVIEW: FriendsOverview = {
  friends: [],
  incomingRequests: [],
  outgoingRequests: [],
  blockedUsers: [],
  blockedByUsers: [],
};

/** Back into the room the user was in before the interface reloaded; false when there is none to rejoin. */
async function tryResumeVoice(): Promise<boolean> {
  const record = readVoiceResume();
  if (!record) return false;
  if (record.scope === 'conversation') {
    if (!useConversationStore.getState().summaries[record.roomId]) return false;
    useVoiceStore.getState().setActiveScreenShare(null);
    useWorkspaceStore.getState().setSelectedConversationId(record.roomId);
    useWorkspaceStore.getState().setActiveWorkspace('friends');
    void joinConversationVoice(record.roomId).catch(logFailure('[voice] resuming the call failed'));
    return true;
  }
  const server = useServerStore.getState().servers.find((item) => item.id === record.serverId);
  if (!server) return false;
  await openServer(server.id, server);
  const channel = (useServerStore.getState().channels[server.id] ?? []).find(
    (item) => item.id === record.roomId && item.type === 'voice',
  );
  if (!channel) return false;
  onSelectChannel(channel);
  return true;
}

async function loadConversations(): Promise<ConversationSummary[]> {
  const conversations = await conversationApi.getAll().catch((error: unknown) => {
    logFailure('[workspace] conversation list failed to load')(error);
    return [] as ConversationSummary[];
  });
  useConversationStore.getState().setConversationSummaries(conversations);
  if (conversations.length === 0) return conversations;
  const participants: Record<string, VoiceParticipant[]> = {};
  await Promise.all(
    conversations.map(async (conversation) => {
      const list = await conversationApi.getVoiceParticipants(conversation.id).catch((error: unknown) => {
        logFailure('[workspace] call participants failed to load')(error);
        return [];
      });
      participants[conversation.id] = list.map((p) => voiceParticipant(p.userId, p.displayName, p.avatarUrl));
    }),
  );
  useVoiceStore.getState().setConversationParticipantsSnapshot(
    conversations.map((conversation) => conversation.id),
    participants,
  );
  return conversations;
}

/** A text channel the shell makes active is read: its count, and its notifications here and at the service. */
function readTextChannel(channelId: string): void {
  useReadStateStore.getState().clearCount(channelId);
  useNotificationStore.getState().markChannelNotificationsAsRead(channelId);
  void notificationApi.markChannelAsRead(channelId).catch(logFailure('[workspace] marking the channel read failed'));
}

/**
 * Opens a server: known record or fetched, shown in the server workspace, joined on the hub, its
 * structure loaded, and its first text channel (else its first channel) made active.
 */
export async function openServer(serverId: string, record?: Server): Promise<void> {
  const servers = useServerStore.getState();
  if (record) {
    if (servers.servers.some((server) => server.id === serverId)) servers.updateServer(record);
    else servers.addServer(record);
  } else if (!servers.servers.some((server) => server.id === serverId)) {
    servers.addServer(await serverApi.getServer(serverId));
  }
  useWorkspaceStore.getState().setActiveWorkspace('server');
  useServerStore.getState().setActiveServer(serverId);
  void joinServer(serverId).catch(logFailure('[hub] joining the server group failed'));
  const channels = await loadServerSnapshot(serverId);
  const firstText = channels.find((channel) => channel.type === 'text') ?? null;
  if (firstText) readTextChannel(firstText.id);
  const store = useServerStore.getState();
  store.setActiveTextChannel(firstText?.id ?? null);
  store.setActiveChannel(firstText?.id ?? channels[0]?.id ?? null);
}

// The start-up load stores the server list and then opens the first server. A server asked for
// meanwhile (an invite from the page address or a deep link, joined as soon as the session is
// there) is opened only once that load is over, so the list's arrival can neither drop it from
// the list nor open the first server over it.
interface StartGate {
  done: Promise<void>;
  open: () => void;
}

function newStartGate(): StartGate {
  let open!: () => void;
  const done = new Promise<void>((resolve) => {
    open = resolve;
  });
  return { done, open };
}

let startGate = newStartGate();
let opensWaiting = 0;

/** The signed-in view went away: the next one starts with its own load. */
export function resetWorkspaceStart(): void {
  startGate = newStartGate();
}

/** Opens a server as `openServer` does, after the signed-in view's start-up load is over. */
export async function openServerAfterStart(serverId: string, record?: Server): Promise<void> {
  opensWaiting += 1;
  try {
    await startGate.done;
  } finally {
    opensWaiting -= 1;
  }
  await openServer(serverId, record);
}

/**
 * The server opener the invite flow uses. A code read at start-up is joined while the server list
 * is still loading: the server opens once that load is over, so it stays open.
 */
export async function openJoinedServer(serverId: string, record?: Server): Promise<void> {
  try {
    await openServerAfterStart(serverId, record);
  } catch (failure) {
    logFailure('[app] joined server could not be opened')(failure);
    throw failure;
  }
}

registerServerOpener(openJoinedServer);

/** What the channel sidebar calls when a channel is chosen. */
export function onSelectChannel(channel: Channel): void {
  useVoiceStore.getState().setActiveScreenShare(null);
  const servers = useServerStore.getState();
  if (channel.type === 'voice') {
    servers.setActiveChannel(channel.id);
    void joinVoiceChannel(channel.id).catch(logFailure('[voice] joining the voice channel failed'));
    return;
  }
  readTextChannel(channel.id);
  servers.setActiveTextChannel(channel.id);
  servers.setActiveChannel(channel.id);
}

/** The signed-in view's start: everything the first screen needs, loaded side by side. */
export async function startWorkspace(): Promise<void> {
  const gate = startGate;
  try {
    await loadWorkspace();
  } finally {
    gate.open();
  }
}

async function loadWorkspace(): Promise<void> {
  preloadHubClient();
  const [servers, center, overview] = await Promise.all([
    serverApi.getAll().then(
      (list) => ({ ok: true as const, list }),
      (error: unknown) => {
        logFailure('[workspace] server list failed to load')(error);
        return { ok: false as const, list: [] as Server[] };
      },
    ),
    notificationApi.getCenter().catch((error: unknown) => {
      logFailure('[workspace] notifications failed to load')(error);
      return { notifications: [], channelTagCounts: {}, unreadCount: 0 };
    }),
    friendsApi.getOverview().catch((error: unknown) => {
      logFailure('[workspace] friends failed to load')(error);
      return EMPTY_OVERVIEW;
    }),
    loadConversations(),
  ]);
  useFriendsStore.getState().applyOverview(overview ?? EMPTY_OVERVIEW);
  // Without the server list the page opens empty: no snapshot, no hub, no resume.
  if (!servers.ok) return;
  useNotificationStore.getState().applyCenterSnapshot(center);
  useServerStore.getState().setServers(servers.list);
  void startSignalR().catch(logFailure('[hub] start failed'));
  const resumed = await tryResumeVoice();
  const first = servers.list[0];
  // A server someone is waiting to open takes the place of the first one.
  if (!resumed && first && opensWaiting === 0)
    await openServer(first.id, first).catch(logFailure('[workspace] first server failed to open'));
}

/** Member lists of the servers where the user may invite people, for the invite pickers. */
export async function loadInviteMemberLists(): Promise<void> {
  const userId = useAuthStore.getState().user?.id ?? null;
  const targets = useServerStore.getState().servers.filter((server) => hasServerPermission(server, userId, 'CreateInvites'));
  await Promise.all(
    targets.map((server) =>
      serverApi
        .getMembers(server.id)
        .then(
          (members) => useServerStore.getState().setMembers(server.id, members),
          logFailure('[workspace] member list for invites failed to load'),
        ),
    ),
  );
}
