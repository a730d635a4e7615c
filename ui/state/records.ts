// The shared records, as the service sends them and as the stores keep them.
// Identifiers are UUID strings; times are ISO 8601 strings exactly as the service sent them.

import type { TranslationKey } from '../i18n';
import {
  isPresence,
  type ChannelType,
  type ConversationType,
  type NotificationKind,
  type Presence,
  type RealtimeStatus,
  type ReactionKind,
  type RelationshipState,
} from './valueSets';

export * from './valueSets';
export type { ToastType, Toast } from './toastStore';
export type { CurrentUser } from './authStore';

// ---- Presence presentation ----

export const PRESENCE_LABEL_KEYS: Readonly<Record<Presence, TranslationKey>> = {
  online: 'presence.online',
  idle: 'presence.idle',
  dnd: 'presence.dnd',
  offline: 'presence.offline',
};

export const PRESENCE_COLORS: Readonly<Record<Presence, string>> = {
  online: '#7bd3ff',
  idle: '#f6c760',
  dnd: '#ff8f8f',
  offline: '#8e97ab',
};

/** Another user's presence as shown: anything outside the four values reads as offline. */
export function shownPresence(value: unknown): Presence {
  return isPresence(value) ? value : 'offline';
}

/** The user's own presence as shown: offline while the hub is down, else the chosen one. */
export function ownShownPresence(preference: Presence, status: RealtimeStatus): Presence {
  return status === 'disconnected' || status === 'error' ? 'offline' : preference;
}

// ---- Servers ----

export interface Server {
  id: string;
  name: string;
  ownerId: string;
  iconUrl: string | null;
  backgroundUrl: string | null;
  memberCount: number;
  createdAt: string;
  /** Permission names the signed-in user holds here. */
  currentUserPermissions: string[];
}

export interface Channel {
  id: string;
  serverId: string;
  name: string;
  type: ChannelType;
  topic: string | null;
  /** null for a channel outside any category. */
  categoryId: string | null;
  /** Order within its category. */
  position: number;
  currentUserPermissions?: string[];
  effectivePermissions?: string[];
}

export interface ChannelCategory {
  id: string;
  serverId: string;
  name: string;
  position: number;
}

export interface ServerMember {
  userId: string;
  username: string;
  displayName: string;
  nickname: string | null;
  avatarUrl: string | null;
  status: Presence;
  roleIds: string[];
  /** Server voice mute. */
  isMuted: boolean;
  /** Server text mute. */
  isTextMuted: boolean;
  timedOutUntil: string | null;
  mentionsEnabled: boolean;
  joinedAt: string;
  isBot: boolean;
}

/** The name a member goes by in a server. */
export function memberLabel(member: Pick<ServerMember, 'nickname' | 'displayName'>): string {
  return member.nickname ? member.nickname : member.displayName;
}

export interface Role {
  id: string;
  name: string;
  /** "#" and six hexadecimal digits, or null. */
  colorHex: string | null;
  /** Higher is more senior. */
  position: number;
  isSystemDefault: boolean;
  mentionable: boolean;
  displaySeparately: boolean;
  permissions: string[];
  memberCount: number;
}

export interface ServerCommandOption {
  name: string;
  required: boolean;
}

export interface ServerCommand {
  id: string;
  name: string;
  description: string;
  botDisplayName: string;
  botAvatarUrl: string | null;
  options: ServerCommandOption[];
}

export interface MemberDirectoryPage {
  members: ServerMember[];
  /** null on the last page. */
  nextCursor: string | null;
}

export interface MemberDirectoryState {
  nextCursor: string | null;
  loading: boolean;
}

// ---- Messages ----

export interface ReplyPreview {
  authorId: string;
  authorDisplayName: string;
  authorAvatarUrl: string | null;
  content: string;
  isDeleted: boolean;
}

/** A custom emoji of a server's catalogue, or of the set the user may use anywhere. */
export interface CustomEmoji {
  id: string;
  name: string;
  imageUrl: string;
  isAnimated: boolean;
  /** Comes from another server: read-only in this server's emoji settings. */
  isExternal: boolean;
  sourceServerName?: string | null;
}

export interface ReactionCustomEmoji {
  id: string;
  name: string;
  imageUrl: string;
  isAnimated: boolean;
}

export interface ReactionSummary {
  kind: ReactionKind;
  /** Set for "unicode". */
  unicodeEmoji?: string | null;
  /** Set for "custom". */
  customEmoji?: ReactionCustomEmoji | null;
  count: number;
  reactedByCurrentUser: boolean;
}

export interface Attachment {
  id: string;
  fileName: string;
  contentType: string;
  sizeBytes: number;
  url: string;
  isImage: boolean;
}

export interface LinkPreview {
  url: string;
  siteName: string | null;
  title: string | null;
  description: string | null;
  imageUrl: string | null;
}

interface MessageFields {
  id: string;
  authorId: string;
  authorUsername: string;
  authorDisplayName: string;
  authorAvatarUrl: string | null;
  /** Mentions appear as tokens in the text. */
  content: string;
  createdAt: string;
  editedAt: string | null;
  isDeleted: boolean;
  reactions: ReactionSummary[];
  linkPreview: LinkPreview | null;
  pinnedAt: string | null;
}

export interface Message extends MessageFields {
  channelId: string;
  replyTo: ReplyPreview | null;
  attachments: Attachment[];
}

/** Conversation messages come without reply and attachments on the wire. */
export interface ConversationMessage extends MessageFields {
  conversationId: string;
  replyTo?: ReplyPreview | null;
  attachments?: Attachment[];
}

/** The author fields a profile change can carry into messages. */
export interface AuthorProfileChanges {
  authorDisplayName?: string;
  authorAvatarUrl?: string | null;
  authorUsername?: string;
}

export interface MessagePage<M = Message> {
  /** Oldest first. */
  messages: M[];
  hasMore: boolean;
  oldestId: string | null;
}

export interface JumpTarget {
  serverId: string;
  channelId: string;
  messageId: string;
  source: 'notification' | 'reply' | (string & {});
}

// ---- Conversations ----

export interface ConversationMember {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
  isOwner: boolean;
}

export interface ConversationSummary {
  id: string;
  type: ConversationType;
  /** The group's name, or null. */
  name: string | null;
  members: ConversationMember[];
  lastMessage: ConversationMessage | null;
  lastMessageAt: string | null;
  updatedAt: string;
}

// ---- Friends ----

/** The profile fields a profile change can carry to people records. */
export interface UserProfileChanges {
  displayName?: string;
  avatarUrl?: string | null;
  username?: string;
}

export interface Friend {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
  directConversationId: string | null;
  friendsSince: string;
}

export interface FriendRequestUser {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
}

export interface FriendRequest {
  /** Identifies the request when it is accepted, rejected or cancelled. */
  friendshipId: string;
  user: FriendRequestUser;
  createdAt: string;
}

export interface BlockedUser {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  blockedAt: string;
}

export interface UserSearchResult {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
  relationshipState: RelationshipState;
  /** Set for a pending request in either direction. */
  friendshipId: string | null;
}

export interface FriendsOverview {
  friends: Friend[];
  incomingRequests: FriendRequest[];
  outgoingRequests: FriendRequest[];
  blockedUsers: BlockedUser[];
  blockedByUsers: BlockedUser[];
}

// ---- Read state ----

export interface ChannelReadState {
  channelId: string;
  unreadCount: number;
  firstUnreadAt?: string | null;
  firstUnreadMessageId?: string | null;
  lastReadAt?: string | null;
  lastReadMessageId?: string | null;
}

// ---- Notifications ----

export interface Notification {
  id: string;
  type: NotificationKind;
  /** The service's own type. */
  rawType: string;
  friendshipId: string | null;
  serverId: string | null;
  serverName: string | null;
  channelId: string | null;
  channelName: string | null;
  messageId: string | null;
  conversationId: string | null;
  conversationName: string | null;
  conversationMessageId: string | null;
  actorId: string | null;
  actorDisplayName: string | null;
  actorAvatarUrl: string | null;
  title: string | null;
  body: string | null;
  /** Equal to `body`. */
  preview: string | null;
  isRead: boolean;
  createdAt: string;
  readAt: string | null;
}

/** A notification as the service sends it: the actor is an object. */
export interface RawNotification {
  id: string;
  type: string;
  friendshipId?: string | null;
  serverId?: string | null;
  serverName?: string | null;
  channelId?: string | null;
  channelName?: string | null;
  messageId?: string | null;
  conversationId?: string | null;
  conversationName?: string | null;
  conversationMessageId?: string | null;
  actor?: { userId?: string | null; displayName?: string | null; avatarUrl?: string | null } | null;
  title?: string | null;
  body?: string | null;
  isRead?: boolean;
  createdAt: string;
  readAt?: string | null;
}

// ---- Voice ----

export interface VoiceParticipant {
  userId: string;
  displayName: string;
  avatarUrl: string | null;
  isMuted: boolean;
  isSpeaking: boolean;
  isScreenSharing: boolean;
  screenShareLabel: string | null;
}

/** A participant known from a REST answer or a hub event: every flag off. */
export function voiceParticipant(
  userId: string,
  displayName: string | null | undefined,
  avatarUrl: string | null | undefined,
): VoiceParticipant {
  return {
    userId,
    displayName: displayName || userId,
    avatarUrl: avatarUrl ?? null,
    isMuted: false,
    isSpeaking: false,
    isScreenSharing: false,
    screenShareLabel: null,
  };
}

// ---- Real-time ----

export interface TypingEntry {
  /** The channel, or for a conversation the conversation id. */
  channelId: string;
  userId: string;
  username: string;
  displayName: string;
}
