// Readers of the hub's event payloads. Each gives the fields its handler needs, or null when the
// payload is not what the event promises; a null payload is dropped without touching any store.
// Optional parts of a message the service may leave out read as empty, so views can rely on them.

import type { ConversationMessage, Message, Presence, ReactionSummary, ReplyPreview, TypingEntry } from '../state/records';
import { shownPresence } from '../state/records';

type Fields = Record<string, unknown>;

export function isRecord(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isId(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === 'string' ? value : fallback;
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

function readReaction(value: unknown): ReactionSummary | null {
  if (!isRecord(value) || (value.kind !== 'unicode' && value.kind !== 'custom')) return null;
  if (typeof value.count !== 'number' || !Number.isFinite(value.count)) return null;
  if (value.kind === 'custom' && !(isRecord(value.customEmoji) && isId(value.customEmoji.id))) return null;
  if (value.kind === 'unicode' && typeof value.unicodeEmoji !== 'string') return null;
  return { ...value, reactedByCurrentUser: value.reactedByCurrentUser === true } as unknown as ReactionSummary;
}

/** A reaction list; entries that are not reactions are dropped, a value that is no list is null. */
export function readReactions(value: unknown): ReactionSummary[] | null {
  if (!Array.isArray(value)) return null;
  const reactions: ReactionSummary[] = [];
  for (const entry of value) {
    const reaction = readReaction(entry);
    if (reaction) reactions.push(reaction);
  }
  return reactions;
}

function readReply(value: unknown): ReplyPreview | null {
  if (!isRecord(value) || !isId(value.authorId)) return null;
  return {
    authorId: value.authorId,
    authorDisplayName: textOr(value.authorDisplayName, ''),
    authorAvatarUrl: textOrNull(value.authorAvatarUrl),
    content: textOr(value.content, ''),
    isDeleted: value.isDeleted === true,
  };
}

/** The fields both kinds of message share, with the defaults for the optional ones. */
function messageFields(value: Fields) {
  if (!isId(value.id) || !isId(value.authorId) || typeof value.createdAt !== 'string') return null;
  if (value.content !== undefined && typeof value.content !== 'string') return null;
  return {
    ...value,
    id: value.id,
    authorId: value.authorId,
    authorUsername: textOr(value.authorUsername, ''),
    authorDisplayName: textOr(value.authorDisplayName, ''),
    authorAvatarUrl: textOrNull(value.authorAvatarUrl),
    content: textOr(value.content, ''),
    createdAt: value.createdAt,
    editedAt: textOrNull(value.editedAt),
    isDeleted: value.isDeleted === true,
    reactions: readReactions(value.reactions) ?? [],
    linkPreview: isRecord(value.linkPreview) ? (value.linkPreview as unknown as Message['linkPreview']) : null,
    pinnedAt: textOrNull(value.pinnedAt),
    replyTo: readReply(value.replyTo),
    attachments: Array.isArray(value.attachments)
      ? (value.attachments.filter((a) => isRecord(a) && isId(a.id) && typeof a.url === 'string') as Message['attachments'])
      : [],
  };
}

export function readMessage(value: unknown): Message | null {
  if (!isRecord(value) || !isId(value.channelId)) return null;
  const fields = messageFields(value);
  return fields ? { ...fields, channelId: value.channelId } : null;
}

export function readConversationMessage(value: unknown): ConversationMessage | null {
  if (!isRecord(value) || !isId(value.conversationId)) return null;
  const fields = messageFields(value);
  return fields ? { ...fields, conversationId: value.conversationId } : null;
}

/** The named id fields, all present, or null. */
export function readIds<K extends string>(value: unknown, ...names: K[]): Record<K, string> | null {
  if (!isRecord(value)) return null;
  const ids = {} as Record<K, string>;
  for (const name of names) {
    const id = value[name];
    if (!isId(id)) return null;
    ids[name] = id;
  }
  return ids;
}

/** The named flag, or null when it is not a boolean. */
export function readFlag(value: unknown, name: string): boolean | null {
  return isRecord(value) && typeof value[name] === 'boolean' ? value[name] : null;
}

export interface ReactionsPayload {
  scopeId: string;
  messageId: string;
  reactions: ReactionSummary[];
}

export function readReactionsPayload(value: unknown, scopeField: 'channelId' | 'conversationId'): ReactionsPayload | null {
  const ids = readIds(value, scopeField, 'messageId');
  const reactions = isRecord(value) ? readReactions(value.reactions) : null;
  return ids && reactions ? { scopeId: ids[scopeField], messageId: ids.messageId, reactions } : null;
}

export function readTyping(value: unknown, scopeField: 'channelId' | 'conversationId'): TypingEntry | null {
  const ids = readIds(value, scopeField, 'userId');
  if (!ids || !isRecord(value)) return null;
  const username = textOr(value.username, '');
  return {
    channelId: ids[scopeField],
    userId: ids.userId,
    username,
    displayName: textOr(value.displayName, '') || username,
  };
}

export interface PresencePayload {
  userId: string;
  status: Presence;
}

/** A status outside the four presence values reads as "offline", as it is shown. */
export function readPresence(value: unknown): PresencePayload | null {
  const ids = readIds(value, 'userId');
  if (!ids || !isRecord(value) || typeof value.status !== 'string') return null;
  return { userId: ids.userId, status: shownPresence(value.status) };
}

export interface ProfilePayload {
  userId: string;
  displayName?: string;
  avatarUrl?: string | null;
  username?: string;
}

export function readProfile(value: unknown): ProfilePayload | null {
  const ids = readIds(value, 'userId');
  if (!ids || !isRecord(value)) return null;
  const { displayName, avatarUrl, username } = value;
  if (displayName !== undefined && typeof displayName !== 'string') return null;
  if (avatarUrl !== undefined && avatarUrl !== null && typeof avatarUrl !== 'string') return null;
  if (username !== undefined && username !== null && typeof username !== 'string') return null;
  const profile: ProfilePayload = { userId: ids.userId };
  if (displayName !== undefined) profile.displayName = displayName;
  if (avatarUrl !== undefined) profile.avatarUrl = avatarUrl;
  if (typeof username === 'string') profile.username = username;
  return profile;
}

export interface VoiceStatePayload {
  joined: boolean;
  scopeId: string;
  userId: string;
  displayName: string | null;
  avatarUrl: string | null;
}

export function readVoiceState(value: unknown, scopeField: 'channelId' | 'conversationId'): VoiceStatePayload | null {
  const ids = readIds(value, scopeField, 'userId');
  if (!ids || !isRecord(value) || typeof value.action !== 'string') return null;
  return {
    joined: value.action === 'joined',
    scopeId: ids[scopeField],
    userId: ids.userId,
    displayName: textOrNull(value.displayName),
    avatarUrl: textOrNull(value.avatarUrl),
  };
}

export interface VoicePingPayload {
  conversationId: string;
  conversationName: string;
  actorUserId: string | null;
  actorDisplayName: string;
}

export function readVoicePing(value: unknown): VoicePingPayload | null {
  const ids = readIds(value, 'conversationId');
  if (!ids || !isRecord(value)) return null;
  return {
    conversationId: ids.conversationId,
    conversationName: textOr(value.conversationName, ''),
    actorUserId: isId(value.actorUserId) ? value.actorUserId : null,
    actorDisplayName: textOr(value.actorDisplayName, ''),
  };
}

/** `timedOutUntil` is a time, or null when the timeout ended. */
export function readTimeout(value: unknown): { serverId: string; userId: string; timedOutUntil: string | null } | null {
  const ids = readIds(value, 'serverId', 'userId');
  if (!ids || !isRecord(value)) return null;
  const until = value.timedOutUntil;
  if (until !== null && until !== undefined && typeof until !== 'string') return null;
  return { ...ids, timedOutUntil: typeof until === 'string' && until !== '' ? until : null };
}
