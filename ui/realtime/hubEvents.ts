import type { HubConnection } from '@microsoft/signalr';
import { translate } from '../i18n';
import { showOsNotification } from '../platform/osNotifications';
import { useAuthStore } from '../state/authStore';
import { useConversationStore } from '../state/conversationStore';
import { useFriendsStore } from '../state/friendsStore';
import { useMessageStore } from '../state/messageStore';
import { normalizeChannelTagCounts, normalizeNotification, normalizeUnreadCount } from '../state/notificationNormalize';
import { useNotificationStore } from '../state/notificationStore';
import { useReadStateStore } from '../state/readStateStore';
import type { AuthorProfileChanges, UserProfileChanges } from '../state/records';
import { voiceParticipant } from '../state/records';
import { refreshServerSnapshot } from '../api/serverSnapshot';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { useVoiceStore } from '../state/voiceStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import {
  isRecord,
  readConversationMessage,
  readFlag,
  readIds,
  readMessage,
  readPresence,
  readProfile,
  readReactionsPayload,
  readTimeout,
  readTyping,
  readVoicePing,
  readVoiceState,
  type ProfilePayload,
  type VoiceStatePayload,
} from './eventReaders';
import { reloadConversationSummary, reloadFriendsOverview, reportNotificationRead } from './reloads';
import { leaveChannel, leaveServer } from './signalr';
import './devHooks';
import { recordTyping } from './typing';
import { isWindowVisible, watchWindowVisibility } from './windowVisibility';
import { logFailure } from '../state/failureLog';
import { reloadLoadedEmojis } from '../api/emojiLoader';
import { PLATFORM_BANNED_NOTICE, rememberSignInNotice } from '../platform/signInNotice';

/** The user's own voice session, which some events act on; shell registers it at start-up. */
export interface VoiceSessionHooks {
  joinVoiceChannel: (channelId: string) => Promise<void>;
  leaveVoiceChannel: () => Promise<void>;
  syncServerVoiceMuteState: (serverId: string, isMuted: boolean) => void;
  refreshConversationVoiceParticipants: (conversationId: string) => Promise<void>;
}

let voiceSession: VoiceSessionHooks = {
  joinVoiceChannel: async () => {},
  leaveVoiceChannel: async () => {},
  syncServerVoiceMuteState: () => {},
  refreshConversationVoiceParticipants: async () => {},
};

export function registerVoiceSession(hooks: VoiceSessionHooks): void {
  voiceSession = hooks;
}

// What every hub event changes in the stores. Each handler reads its payload first and drops a
// payload that is not what the event promises, so a bad event never breaks the stores or the
// connection. Nothing here logs what people wrote.

const ownUserId = () => useAuthStore.getState().user?.id ?? null;

// What is on screen counts only while the user can see the window: a hidden or minimised window
// shows no channel and no conversation, and neither does the other workspace.
function isChannelOnScreen(channelId: string | null): boolean {
  return (
    channelId !== null &&
    isWindowVisible() &&
    useWorkspaceStore.getState().activeWorkspace === 'server' &&
    useServerStore.getState().activeChannelId === channelId
  );
}

function isConversationOpen(conversationId: string | null): boolean {
  return (
    conversationId !== null &&
    isWindowVisible() &&
    useWorkspaceStore.getState().activeWorkspace === 'friends' &&
    useConversationStore.getState().activeConversationId === conversationId
  );
}

function isTimelineAtBottom(channelId: string): boolean {
  const { viewportChannelId, viewportAtBottom } = useReadStateStore.getState();
  return isChannelOnScreen(channelId) && viewportChannelId === channelId && viewportAtBottom;
}

const refreshQuietly = (serverId: string) =>
  void refreshServerSnapshot(serverId).catch(logFailure('[hub] server reload after an event failed'));

/** Leaves everything of a server the user no longer belongs to, then forgets it. */
function removeServerEverywhere(serverId: string): void {
  const channelIds = new Set((useServerStore.getState().channels[serverId] ?? []).map((channel) => channel.id));
  if (channelIds.has(useVoiceStore.getState().activeChannelId ?? '')) {
    void voiceSession.leaveVoiceChannel().catch(logFailure('[hub] leaving the voice channel of a removed server failed'));
  }
  const { activeChannelId, activeTextChannelId } = useServerStore.getState();
  // The channel group wanted is the last text channel shown, which may be behind a voice channel
  // now on screen; a group of a server the user left could never be joined again.
  const channelGroups = [activeChannelId, activeTextChannelId].filter(
    (id, index, ids): id is string => id !== null && channelIds.has(id) && ids.indexOf(id) === index,
  );
  void (async () => {
    for (const id of channelGroups) {
      await leaveChannel(id).catch(logFailure("[hub] leaving a removed server's channel group failed"));
    }
    await leaveServer(serverId).catch(logFailure("[hub] leaving a removed server's group failed"));
  })();
  useServerStore.getState().removeServer(serverId);
}

function applyProfile(profile: ProfilePayload): void {
  const { userId } = profile;
  const changes: UserProfileChanges = {};
  const authorChanges: AuthorProfileChanges = {};
  if (profile.displayName !== undefined) changes.displayName = authorChanges.authorDisplayName = profile.displayName;
  if (profile.avatarUrl !== undefined) changes.avatarUrl = authorChanges.authorAvatarUrl = profile.avatarUrl;
  if (profile.username !== undefined) changes.username = authorChanges.authorUsername = profile.username;
  if (userId === ownUserId()) useAuthStore.getState().updateUser(changes);
  useServerStore.getState().updateMemberProfile(userId, changes);
  useMessageStore.getState().updateAuthorProfile(userId, authorChanges);
  useFriendsStore.getState().updateUserProfile(userId, changes);
  useConversationStore.getState().updateUserProfile(userId, authorChanges);
  useVoiceStore.getState().updateUserProfile(userId, { displayName: changes.displayName, avatarUrl: changes.avatarUrl });
}

function applyVoiceState(state: VoiceStatePayload, scope: 'channel' | 'conversation'): void {
  const voice = useVoiceStore.getState();
  const live =
    scope === 'channel'
      ? voice.activeScope === 'channel' && voice.activeChannelId === state.scopeId
      : voice.activeScope === 'conversation' && voice.activeConversationId === state.scopeId;
  if (state.joined) {
    const fresh = voiceParticipant(state.userId, state.displayName, state.avatarUrl);
    // Someone already in the user's room has live flags that only the room reports: the hub's
    // snapshot refreshes the name and picture and keeps them.
    const known =
      (live ? voice.participants.find((entry) => entry.userId === state.userId) : undefined) ??
      (scope === 'channel' ? voice.channelParticipants : voice.conversationParticipants)[state.scopeId]?.find(
        (entry) => entry.userId === state.userId,
      );
    const participant = known ? { ...known, displayName: fresh.displayName, avatarUrl: fresh.avatarUrl } : fresh;
    if (scope === 'channel') voice.upsertChannelParticipant(state.scopeId, participant);
    else voice.upsertConversationParticipant(state.scopeId, participant);
    if (!live) return;
    if (known && voice.participants.some((entry) => entry.userId === state.userId)) {
      useVoiceStore
        .getState()
        .updateParticipant(state.userId, { displayName: participant.displayName, avatarUrl: participant.avatarUrl });
    } else {
      useVoiceStore.getState().addParticipant(participant);
    }
  } else {
    if (scope === 'channel') voice.removeChannelParticipant(state.scopeId, state.userId);
    else voice.removeConversationParticipant(state.scopeId, state.userId);
    if (live) useVoiceStore.getState().removeParticipant(state.userId);
  }
}

type Handler = (payload: unknown) => boolean | void;

/** Returning false means the payload was not usable and nothing changed. */
const handlers: Record<string, Handler> = {
  NewMessage: (payload) => {
    const message = readMessage(payload);
    if (!message) return false;
    const existed = useMessageStore.getState().messages[message.channelId]?.has(message.id) ?? false;
    useMessageStore.getState().appendMessage(message);
    // A repeat of a message already shown was counted, or not, the first time.
    if (existed || message.authorId === ownUserId() || isTimelineAtBottom(message.channelId)) return;
    useReadStateStore.getState().incrementFromMessage(message.channelId, message.id, message.createdAt);
  },
  MessageUpdated: (payload) => {
    const message = readMessage(payload);
    if (!message) return false;
    useMessageStore.getState().updateMessage(message);
  },
  MessageReactionUpdated: (payload) => {
    const update = readReactionsPayload(payload, 'channelId');
    if (!update) return false;
    useMessageStore.getState().setMessageReactions(update.scopeId, update.messageId, update.reactions);
  },
  MessageDeleted: (payload) => {
    const ids = readIds(payload, 'channelId', 'messageId');
    if (!ids) return false;
    useMessageStore.getState().deleteMessage(ids.channelId, ids.messageId);
  },
  TypingStarted: (payload) => {
    const entry = readTyping(payload, 'channelId');
    if (!entry) return false;
    recordTyping(entry.channelId, entry);
  },

  ConversationMessageCreated: (payload) => {
    const message = readConversationMessage(payload);
    if (!message) return false;
    useConversationStore.getState().appendMessage(message);
  },
  ConversationMessageUpdated: (payload) => {
    const message = readConversationMessage(payload);
    if (!message) return false;
    useConversationStore.getState().updateMessage(message);
  },
  ConversationMessageReactionUpdated: (payload) => {
    const update = readReactionsPayload(payload, 'conversationId');
    if (!update) return false;
    useConversationStore.getState().setConversationMessageReactions(update.scopeId, update.messageId, update.reactions);
  },
  ConversationMessageDeleted: (payload) => {
    const ids = readIds(payload, 'conversationId', 'messageId');
    if (!ids) return false;
    useConversationStore.getState().deleteMessage(ids.conversationId, ids.messageId);
  },
  ConversationTypingStarted: (payload) => {
    const entry = readTyping(payload, 'conversationId');
    if (!entry) return false;
    recordTyping(entry.channelId, entry);
  },
  ConversationUpdated: (payload) => {
    const ids = readIds(payload, 'conversationId');
    if (!ids) return false;
    void reloadConversationSummary(ids.conversationId);
  },

  PresenceChanged: (payload) => {
    const presence = readPresence(payload);
    if (!presence) return false;
    useServerStore.getState().updateMemberStatus(presence.userId, presence.status);
  },
  FriendPresenceChanged: (payload) => {
    const presence = readPresence(payload);
    if (!presence) return false;
    useFriendsStore.getState().updateFriendStatus(presence.userId, presence.status);
    useServerStore.getState().updateMemberStatus(presence.userId, presence.status);
  },
  UserProfileUpdated: (payload) => {
    const profile = readProfile(payload);
    if (!profile) return false;
    applyProfile(profile);
  },
  FriendshipUpdated: (payload) => {
    void reloadFriendsOverview();
    const conversationId = isRecord(payload) ? payload.directConversationId : undefined;
    if (typeof conversationId === 'string' && conversationId !== '') void reloadConversationSummary(conversationId);
  },
  FriendshipRemoved: (payload) => {
    const ids = readIds(payload, 'userId');
    if (!ids) return false;
    useFriendsStore.getState().removeFriend(ids.userId);
    void reloadFriendsOverview();
  },
  UserBlockUpdated: () => {
    void reloadFriendsOverview();
  },

  ChannelLayoutChanged: (payload) => refreshFromPayload(payload),
  ServerRolesChanged: (payload) => refreshFromPayload(payload),
  ServerMembersChanged: (payload) => refreshFromPayload(payload),
  ServerUpdated: (payload) => {
    const ids = readIds(payload, 'serverId');
    if (!ids) return false;
    refreshQuietly(ids.serverId);
    // Emoji changes arrive as a server update: lists already on screen follow them.
    void reloadLoadedEmojis(ids.serverId).catch(logFailure('[hub] emoji reload after a server update failed'));
  },
  ServerRemoved: (payload) => {
    const ids = readIds(payload, 'serverId');
    if (!ids) return false;
    removeServerEverywhere(ids.serverId);
  },
  ServerBanStateChanged: (payload) => {
    const ids = readIds(payload, 'serverId', 'userId');
    const isActive = readFlag(payload, 'isActive');
    if (!ids || isActive === null) return false;
    if (isActive && ids.userId === ownUserId()) removeServerEverywhere(ids.serverId);
  },
  ServerMuteStateChanged: (payload) => {
    const ids = readIds(payload, 'serverId');
    const isMuted = readFlag(payload, 'isMuted');
    if (!ids || isMuted === null) return false;
    const userId = ownUserId();
    if (userId) useServerStore.getState().updateMemberMute(ids.serverId, userId, isMuted);
    voiceSession.syncServerVoiceMuteState(ids.serverId, isMuted);
  },
  ServerTextMuteStateChanged: (payload) => {
    const ids = readIds(payload, 'serverId');
    const isTextMuted = readFlag(payload, 'isTextMuted');
    if (!ids || isTextMuted === null) return false;
    const userId = ownUserId();
    if (userId) useServerStore.getState().updateMemberTextMute(ids.serverId, userId, isTextMuted);
  },
  ServerTimeoutStateChanged: (payload) => {
    const timeout = readTimeout(payload);
    if (!timeout) return false;
    useServerStore.getState().updateMemberTimeout(timeout.serverId, timeout.userId, timeout.timedOutUntil);
  },
  VoiceChannelMoveRequested: (payload) => {
    const ids = readIds(payload, 'fromChannelId', 'toChannelId');
    if (!ids) return false;
    if (useVoiceStore.getState().activeChannelId !== ids.fromChannelId) return;
    void voiceSession.joinVoiceChannel(ids.toChannelId).catch(() => {
      console.warn('[signalr] forced voice move failed');
      toast.error(translate('signalr.voiceMoveFailed'));
    });
  },
  PlatformAccessRevoked: () => {
    rememberSignInNotice(PLATFORM_BANNED_NOTICE);
    void useAuthStore.getState().logout();
  },

  VoiceStateChanged: (payload) => {
    const state = readVoiceState(payload, 'channelId');
    if (!state) return false;
    applyVoiceState(state, 'channel');
  },
  ConversationVoiceStateChanged: (payload) => {
    const state = readVoiceState(payload, 'conversationId');
    if (!state) return false;
    applyVoiceState(state, 'conversation');
  },
  ConversationVoicePingReceived: (payload) => {
    const ping = readVoicePing(payload);
    if (!ping) return false;
    if (ping.actorUserId !== null && ping.actorUserId === ownUserId()) return;
    void reloadConversationSummary(ping.conversationId);
    void voiceSession
      .refreshConversationVoiceParticipants(ping.conversationId)
      .catch(logFailure('[hub] call participants reload failed'));
    toast.info(
      translate('signalr.voicePingInvite', {
        actor: ping.actorDisplayName.trim() || translate('common.unknown'),
        label: ping.conversationName.trim() || translate('signalr.voicePingDefaultLabel'),
      }),
    );
  },

  NotificationCreated: (payload) => {
    const notification = normalizeNotification(payload);
    if (!notification) return false;
    if (notification.actorId !== null && notification.actorId === ownUserId()) return;
    const notifications = useNotificationStore.getState();
    if (!notification.isRead && isChannelOnScreen(notification.channelId)) {
      notifications.markNotificationAsRead(notification.id);
      void reportNotificationRead(notification.id);
      return;
    }
    if (!notification.isRead && isConversationOpen(notification.conversationId)) {
      notifications.markConversationNotificationsAsRead(notification.conversationId!);
      void reportNotificationRead(notification.id);
      return;
    }
    notifications.upsertNotification(notification);
    if (notification.type === 'friendRequest' || notification.type === 'friendAccepted' || notification.friendshipId)
      void reloadFriendsOverview();
    void showOsNotification(notification);
  },
  NotificationCountsUpdated: (payload) => {
    if (!isRecord(payload)) return false;
    useNotificationStore.getState().applyCountsSnapshot({
      unreadCount: normalizeUnreadCount(payload),
      channelTagCounts: normalizeChannelTagCounts(payload.channelTagCounts),
    });
  },
};

function refreshFromPayload(payload: unknown): false | void {
  const ids = readIds(payload, 'serverId');
  if (!ids) return false;
  refreshQuietly(ids.serverId);
}

/** Every event the client handles, by name. */
export const HUB_EVENT_NAMES: readonly string[] = Object.keys(handlers);

/** Handles one event as it came from the hub; exposed for the tests and the benchmarks. */
export function handleHubEvent(name: string, payload: unknown): void {
  const handler = handlers[name];
  if (!handler) return;
  try {
    if (handler(payload) === false) console.warn(`[realtime] ignored a malformed ${name} event`);
  } catch (error) {
    // The payload passed its reader; the fault is ours. Its text may quote the payload, so only
    // the kind of error is logged.
    console.error(`[realtime] ${name} handler failed`, error instanceof Error ? error.name : typeof error);
  }
}

/** Registers every event on a new connection, before it starts. */
export function attachHubEvents(connection: HubConnection): void {
  watchWindowVisibility();
  for (const name of HUB_EVENT_NAMES) connection.on(name, (payload: unknown) => handleHubEvent(name, payload));
}
