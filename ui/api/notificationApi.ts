import { normalizeChannelTagCounts, normalizeNotificationList, normalizeUnreadCount } from '../state/notificationNormalize';
import type { Notification } from '../state/records';
import { api } from './http';
import type { MarkReadTarget, NotificationCenter } from './wire';

/** Exactly one member goes out, whatever else the object carries. */
function markReadBody(target: MarkReadTarget): MarkReadTarget {
  if ('notificationIds' in target) return { notificationIds: target.notificationIds };
  if ('channelId' in target) return { channelId: target.channelId };
  if ('conversationId' in target) return { conversationId: target.conversationId };
  return { markAll: true };
}

const getNotifications = async (): Promise<Notification[]> => normalizeNotificationList(await api.get('/notifications'));
const getChannelTagCounts = async (): Promise<Record<string, number>> =>
  normalizeChannelTagCounts(await api.get('/notifications/channel-tag-counts'));
const getUnreadCount = async (): Promise<number> => normalizeUnreadCount(await api.get('/notifications/unread-count'));
const markRead = (target: MarkReadTarget) => api.post<void>('/notifications/read', markReadBody(target));

export const notificationApi = {
  getNotifications,
  getChannelTagCounts,
  getUnreadCount,
  /** The three reads together; one failure fails the whole centre, so it is never half-filled. */
  getCenter: async (): Promise<NotificationCenter> => {
    const [notifications, channelTagCounts, unreadCount] = await Promise.all([
      getNotifications(),
      getChannelTagCounts(),
      getUnreadCount(),
    ]);
    return { notifications, channelTagCounts, unreadCount };
  },
  markRead,
  markAsRead: (notificationId: string) => markRead({ notificationIds: [notificationId] }),
  markChannelAsRead: (channelId: string) => markRead({ channelId }),
  markConversationAsRead: (conversationId: string) => markRead({ conversationId }),
  markAllAsRead: () => markRead({ markAll: true }),
};
