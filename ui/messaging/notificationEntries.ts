import { formatRelativeTime, type Translator } from '../i18n';
import type { Notification } from '../state/records';

// How an entry of the notification centre reads: its initial, kind label, headline, preview and
// context line. Pure, so that the centre and its tests read the same rules.

export function notificationInitial(notification: Notification): string {
  const source = [notification.actorDisplayName, notification.serverName, notification.channelName]
    .map((text) => (text ?? '').trim())
    .find((text) => text.length > 0);
  const letter = Array.from(source ?? 'Mirvest')[0] ?? '';
  return letter.toUpperCase() || 'N';
}

const KIND_LABELS: Record<string, string> = {
  channelTag: 'notifications.kind.tag',
  reply: 'notifications.kind.reply',
  reaction: 'notifications.kind.reaction',
  friendRequest: 'notifications.kind.friend',
  friendAccepted: 'notifications.kind.friend',
  conversation: 'notifications.kind.conversation',
  conversationVoicePing: 'notifications.kind.call',
};

export function notificationKindLabel(notification: Notification, t: Translator): string {
  return t(KIND_LABELS[notification.type] ?? 'notifications.kind.default');
}

const ACTOR_HEADLINES: Record<string, string> = {
  channelTag: 'notifications.headline.tag',
  reply: 'notifications.headline.reply',
  reaction: 'notifications.headline.reaction',
  friendRequest: 'notifications.headline.friendRequest',
  friendAccepted: 'notifications.headline.friendAccepted',
};

export function notificationHeadline(notification: Notification, t: Translator): string {
  const title = (notification.title ?? '').trim();
  if (title) return title;
  const actorName = (notification.actorDisplayName ?? '').trim();
  const conversation = (notification.conversationName ?? '').trim();
  const key = ACTOR_HEADLINES[notification.type];
  if (key) return t(key, { actor: actorName || t('notifications.actor.someone') });
  if (notification.type === 'conversation') return conversation || t('notifications.headline.conversationDefault');
  if (notification.type === 'conversationVoicePing') return conversation || t('notifications.headline.callDefault');
  return actorName || t('notifications.headline.default');
}

export function notificationPreview(notification: Notification, t: Translator): string {
  const text = (notification.preview ?? '').trim() || (notification.body ?? '').trim();
  if (text) return text;
  return t(notification.type === 'channelTag' ? 'notifications.preview.tag' : 'notifications.preview.default');
}

/** The conversation, else the server (as sent, else as known), then the channel when known. */
export function notificationContext(
  notification: Notification,
  known: { serverName: string | null; channelName: string | null },
): string {
  const place =
    (notification.conversationName ?? '').trim() ||
    (notification.serverName ?? '').trim() ||
    (known.serverName ?? '').trim() ||
    'Bilinmeyen sunucu';
  const channel = (notification.channelName ?? '').trim() || (known.channelName ?? '').trim();
  return channel ? `${place} • #${channel}` : place;
}

export function notificationTime(notification: Notification, now: number = Date.now()): string {
  return formatRelativeTime(notification.createdAt, now);
}

export function countBadge(count: number): string {
  return count > 99 ? '99+' : String(count);
}
