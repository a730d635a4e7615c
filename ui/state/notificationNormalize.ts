// Readers for the service's notification answers and events. They accept every shape the
// service has used and turn anything else into "nothing" rather than failing.

import type { Notification, NotificationKind } from './records';

const KIND_OF_RAW_TYPE: Readonly<Record<string, NotificationKind>> = {
  user_tagged: 'channelTag',
  role_tagged: 'channelTag',
  reply_received: 'reply',
  message_reacted: 'reaction',
  conversation_message_reacted: 'reaction',
  friend_request_received: 'friendRequest',
  friend_request_accepted: 'friendAccepted',
  conversation_message_received: 'conversation',
  conversation_member_added: 'conversation',
  conversation_voice_ping: 'conversationVoicePing',
};

export function notificationKindOf(rawType: unknown): NotificationKind {
  return typeof rawType === 'string' && Object.prototype.hasOwnProperty.call(KIND_OF_RAW_TYPE, rawType)
    ? KIND_OF_RAW_TYPE[rawType]
    : 'system';
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** One raw notification as the store keeps it; null when it has no id to be kept under. */
export function normalizeNotification(raw: unknown): Notification | null {
  if (!isRecord(raw) || typeof raw.id !== 'string') return null;
  const actor = isRecord(raw.actor) ? raw.actor : {};
  const body = text(raw.body);
  return {
    id: raw.id,
    type: notificationKindOf(raw.type),
    rawType: text(raw.type) ?? '',
    friendshipId: text(raw.friendshipId),
    serverId: text(raw.serverId),
    serverName: text(raw.serverName),
    channelId: text(raw.channelId),
    channelName: text(raw.channelName),
    messageId: text(raw.messageId),
    conversationId: text(raw.conversationId),
    conversationName: text(raw.conversationName),
    conversationMessageId: text(raw.conversationMessageId),
    actorId: text(actor.userId),
    actorDisplayName: text(actor.displayName),
    actorAvatarUrl: text(actor.avatarUrl),
    title: text(raw.title),
    body,
    preview: body,
    isRead: raw.isRead === true,
    createdAt: text(raw.createdAt) ?? '',
    readAt: text(raw.readAt),
  };
}

/** A list answer: an array of raw notifications, or an object whose `notifications` is one. */
export function normalizeNotificationList(answer: unknown): Notification[] {
  const raw = Array.isArray(answer)
    ? answer
    : isRecord(answer) && Array.isArray(answer.notifications)
      ? answer.notifications
      : [];
  const list: Notification[] = [];
  for (const entry of raw) {
    const notification = normalizeNotification(entry);
    if (notification) list.push(notification);
  }
  return list;
}

function positive(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

/**
 * A tag-count answer: an array of `channelId` and `count` entries; an object with a
 * `channelTagCounts` member of either shape; or a plain map from channel id to count. Only
 * positive counts are kept.
 */
export function normalizeChannelTagCounts(answer: unknown): Record<string, number> {
  const counts: Record<string, number> = {};
  if (Array.isArray(answer)) {
    for (const entry of answer) {
      if (isRecord(entry) && typeof entry.channelId === 'string' && positive(entry.count)) counts[entry.channelId] = entry.count;
    }
    return counts;
  }
  if (!isRecord(answer)) return counts;
  if ('channelTagCounts' in answer) return normalizeChannelTagCounts(answer.channelTagCounts);
  for (const [channelId, count] of Object.entries(answer)) if (positive(count)) counts[channelId] = count;
  return counts;
}

/** An unread-count answer: its `unreadCount` when that is a number, else 0. */
export function normalizeUnreadCount(answer: unknown): number {
  const count = isRecord(answer) ? answer.unreadCount : undefined;
  return typeof count === 'number' && Number.isFinite(count) ? count : 0;
}
