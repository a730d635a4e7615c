import { conversationApi } from '../api/conversationApi';
import { friendsApi } from '../api/friendsApi';
import { notificationApi } from '../api/notificationApi';
import { serverApi } from '../api/serverApi';
import { hasServerPermission } from '../communities/permissions';
import { startSignalR, joinServer } from '../realtime/signalr';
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

const EMPTY_OVERVIEW: FriendsOverview = {
  friends: [],
  incomingRequests: [],
  outgoingRequests: [],
  blockedUsers: [],
  blockedByUsers: [],
};

/** Voice resume lands with the voice session; until then nothing is resumed. */
async function tryResumeVoice(): Promise<boolean> {
  return false;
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
  const store = useServerStore.getState();
  store.setActiveTextChannel(firstText?.id ?? null);
  store.setActiveChannel(firstText?.id ?? channels[0]?.id ?? null);
}

/** A server the user joined but that could not be opened then; the next server-list load opens it. */
let serverToOpenNext: string | null = null;

export function openServerOnNextLoad(serverId: string): void {
  serverToOpenNext = serverId;
}

/** What the channel sidebar calls when a channel is chosen. */
export function onSelectChannel(channel: Channel): void {
  useVoiceStore.getState().setActiveScreenShare(null);
  const servers = useServerStore.getState();
  if (channel.type === 'voice') {
    servers.setActiveChannel(channel.id);
    // Joining the room comes with the voice session.
    return;
  }
  useReadStateStore.getState().clearCount(channel.id);
  useNotificationStore.getState().markChannelNotificationsAsRead(channel.id);
  void notificationApi.markChannelAsRead(channel.id).catch(logFailure('[workspace] marking the channel read failed'));
  servers.setActiveTextChannel(channel.id);
  servers.setActiveChannel(channel.id);
}

/** The signed-in view's start: everything the first screen needs, loaded side by side. */
export async function startWorkspace(): Promise<void> {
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
  const joined = servers.list.find((server) => server.id === serverToOpenNext);
  serverToOpenNext = null;
  const first = joined ?? servers.list[0];
  if (!resumed && first) await openServer(first.id, first).catch(logFailure('[workspace] first server failed to open'));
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
