// The closed value sets of the data model, each as a list and as its union type.

export type Presence = 'online' | 'idle' | 'dnd' | 'offline';
export const PRESENCE_VALUES: readonly Presence[] = ['online', 'idle', 'dnd', 'offline'];

export function isPresence(value: unknown): value is Presence {
  return typeof value === 'string' && (PRESENCE_VALUES as readonly string[]).includes(value);
}

export const CHANNEL_TYPES = ['text', 'voice'] as const;
export type ChannelType = (typeof CHANNEL_TYPES)[number];

export const CONVERSATION_TYPES = ['direct', 'group'] as const;
export type ConversationType = (typeof CONVERSATION_TYPES)[number];

export const VOICE_SCOPES = ['channel', 'conversation'] as const;
export type VoiceScope = (typeof VOICE_SCOPES)[number];

export const REALTIME_STATUSES = ['disconnected', 'connecting', 'connected', 'error'] as const;
export type RealtimeStatus = (typeof REALTIME_STATUSES)[number];

export const NOTIFICATION_KINDS = [
  'channelTag',
  'reply',
  'reaction',
  'friendRequest',
  'friendAccepted',
  'conversation',
  'conversationVoicePing',
  'system',
] as const;
export type NotificationKind = (typeof NOTIFICATION_KINDS)[number];

export const RELATIONSHIP_STATES = ['friends', 'incoming', 'outgoing', 'blocked', 'rejected', 'none'] as const;
export type RelationshipState = (typeof RELATIONSHIP_STATES)[number];

export const REACTION_KINDS = ['unicode', 'custom'] as const;
export type ReactionKind = (typeof REACTION_KINDS)[number];

export const WORKSPACES = ['server', 'friends'] as const;
export type Workspace = (typeof WORKSPACES)[number];

export const CONNECTION_QUALITIES = ['excellent', 'good', 'poor', 'lost', 'unknown'] as const;
export type ConnectionQuality = (typeof CONNECTION_QUALITIES)[number];

export const SCREEN_SHARE_RESOLUTIONS = ['720p', '900p', '1080p'] as const;
export type ScreenShareResolution = (typeof SCREEN_SHARE_RESOLUTIONS)[number];

export const SCREEN_SHARE_FRAME_RATES = [30, 60] as const;
export type ScreenShareFrameRate = (typeof SCREEN_SHARE_FRAME_RATES)[number];

export const SCREEN_SHARE_CONTENT_HINTS = ['motion', 'detail', 'text'] as const;
export type ScreenShareContentHint = (typeof SCREEN_SHARE_CONTENT_HINTS)[number];
