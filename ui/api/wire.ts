// Shapes that exist only on the wire: request bodies and the answers of single calls. The
// records the stores keep live in state/records.ts.

import type { ChannelType, CurrentUser, LinkPreview, Message, Notification, Presence, ReactionSummary } from '../state/records';

// ---- Uploads ----

/** The chosen file as the upload-session calls describe it. */
export interface UploadFileInfo {
  fileName: string;
  contentType: string;
  /** Bytes. */
  size: number;
}

export interface UploadSession {
  /** Address of the storage service's form upload. */
  uploadUrl: string;
  /** Form fields to send unchanged, in order, before the file part. */
  fields: Record<string, string>;
  /** The storage key the finishing call or the message refers to. */
  objectKey: string;
  /** Address of the stored file, for attachments. */
  publicUrl: string;
}

// ---- Users ----

/** Exactly one setting per call. */
export type UpdateMeInput =
  | { displayName: string; status?: never; allowDirectMessagesFromNonFriends?: never }
  | { status: Presence; displayName?: never; allowDirectMessagesFromNonFriends?: never }
  | { allowDirectMessagesFromNonFriends: boolean; displayName?: never; status?: never };

export type ProfileFields = Pick<CurrentUser, 'displayName' | 'avatarUrl'>;
export type UpdatedMe = Pick<CurrentUser, 'displayName' | 'avatarUrl' | 'allowDirectMessagesFromNonFriends'>;

export interface MutualServer {
  serverId: string;
  name: string;
  iconUrl: string | null;
  memberCount: number;
}

export interface MutualFriend {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
}

export interface ProfileSummary {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
  isBot: boolean;
  isCurrentUser: boolean;
  isFriend?: boolean;
  /** When the friendship began, for a friend. */
  friendsSince?: string | null;
  directConversationId: string | null;
  /** For the own profile: every server of the user. */
  mutualServers: MutualServer[];
  /** For the own profile: every friend of the user. */
  mutualFriends: MutualFriend[];
}

export interface UserNote {
  content: string | null;
}

// ---- Emojis and reactions ----

export type { CustomEmoji } from '../state/records';

/** Identifies one reaction: a custom emoji or a unicode one, never both. */
export type ReactionRequest = { customEmojiId: string; unicodeEmoji?: never } | { unicodeEmoji: string; customEmojiId?: never };

export interface ReactionUser {
  userId: string;
  username?: string;
  displayName: string;
  avatarUrl: string | null;
  isCurrentUser: boolean;
}

export interface ReactionDetailsGroup extends ReactionSummary {
  users: ReactionUser[];
}

export interface ReactionDetails {
  reactions: ReactionDetailsGroup[];
}

// ---- Voice ----

export interface VoiceJoinParticipant {
  userId: string;
  displayName: string;
  avatarUrl: string | null;
}

export interface VoiceJoin {
  token: string;
  url: string;
  participants: VoiceJoinParticipant[];
  /** Absent means true. */
  canPublishMicrophone?: boolean;
  /** Absent means true for a channel and false for a conversation. */
  canShareScreen?: boolean;
}

export type ConversationVoiceParticipant = VoiceJoinParticipant;

export interface ChannelVoiceState {
  channelId: string;
  participants: VoiceJoinParticipant[];
}

// ---- Conversations ----

export interface ConversationMessageInput {
  /** Trimmed on the way out. */
  content: string;
  linkPreview?: LinkPreview | null;
  /** Sent only when true: the user dismissed the preview. */
  suppressLinkPreview?: boolean;
  replyToMessageId?: string | null;
}

// ---- Notifications ----

export interface NotificationCenter {
  notifications: Notification[];
  channelTagCounts: Record<string, number>;
  unreadCount: number;
}

/** What a mark-read call covers: exactly one of the four. */
export type MarkReadTarget =
  { notificationIds: string[] } | { channelId: string } | { conversationId: string } | { markAll: true };

// ---- Servers, channels, roles ----

export interface MentionPreference {
  userId: string;
  mentionsEnabled: boolean;
}

export interface ChannelInput {
  name: string;
  /** Blank means no topic. */
  topic?: string | null;
}

export interface CreateChannelInput extends ChannelInput {
  type: ChannelType;
  categoryId?: string | null;
}

export interface ChannelLayout {
  categories: Array<{ id: string; position: number }>;
  channels: Array<{ id: string; categoryId: string | null; position: number }>;
}

export type PermissionTargetType = 'Everyone' | 'Role' | 'Member';

export interface PermissionOverride {
  id: string;
  targetType: PermissionTargetType;
  targetRoleId: string | null;
  targetUserId: string | null;
  allowPermissions: string[];
  denyPermissions: string[];
}

export type PermissionOverrideInput = Omit<PermissionOverride, 'id'>;

export interface RoleInput {
  name: string;
  colorHex: string | null;
  permissions: string[];
  displaySeparately: boolean;
  mentionable: boolean;
}

/** Exactly one of a duration and an end time. */
export type TimeoutInput = ({ durationMinutes: number; untilUtc?: never } | { untilUtc: string; durationMinutes?: never }) & {
  reason?: string | null;
};

export interface ServerBan {
  id: string;
  userId: string;
  username: string;
  displayName: string;
  actorDisplayName: string;
  reason: string | null;
  isActive: boolean;
  createdAt: string;
  liftedAt: string | null;
}

export interface ModerationLogEntry {
  id: string;
  /** "timeout", "timeout_cleared", "ban", "ban_lifted", "kick", "mute", or anything newer. */
  actionType: string;
  actorDisplayName: string;
  targetDisplayName: string;
  reason: string | null;
  createdAt: string;
}

// ---- Invites ----

export interface ServerInvite {
  id: string;
  code: string;
  creatorDisplayName: string;
  /** null for an invite that does not expire. */
  expiresAt: string | null;
  maxUses: number | null;
  useCount: number;
  createdAt: string;
}

export interface InvitePreview {
  serverId: string;
  serverName: string;
  serverIconUrl: string | null;
  memberCount: number;
  expiresAt: string | null;
  maxUses: number | null;
  useCount: number;
}

export interface DirectInviteResult {
  invite: ServerInvite;
  /** The direct conversation that received the invite message. */
  conversationId: string;
}

export interface CreateEmojiInput {
  name: string;
  objectKey: string;
  isAnimated: boolean;
}

// ---- Channel messages ----

export interface PageRequest {
  /** Id of the oldest loaded message; absent for the newest page. */
  before?: string | null;
  limit?: number;
}

export interface ContextRequest {
  before?: number;
  after?: number;
}

export interface MessageContext<M = Message> {
  /** Around the target, oldest first. */
  messages: M[];
  hasOlder: boolean;
  messageId: string;
}

export interface AttachmentRef {
  objectKey: string;
  fileName: string;
}

export interface SendMessageInput {
  /** Mentions already encoded as tokens; trimmed on the way out. */
  content: string;
  replyToMessageId?: string | null;
  attachments?: AttachmentRef[];
  linkPreview?: LinkPreview | null;
  /** Sent only when true: the user dismissed the preview. */
  suppressLinkPreview?: boolean;
}

export interface SearchRequest {
  /** Trimmed on the way out. */
  q: string;
  authorId?: string | null;
  /** The paging cursor of the previous page. */
  beforeMessageId?: string | null;
  limit?: number | null;
}

export interface SearchResult {
  message: Message;
  /** Empty when neither the answer nor the content gives one: the view shows its own fallback text. */
  excerpt: string;
}

export interface SearchPage {
  results: SearchResult[];
  /** Cursor of the next page, or null on the last one. */
  nextCursor: string | null;
}

export interface AttachmentAccess {
  /** A short-lived address for viewing or downloading. */
  url: string;
}
