import { create } from 'zustand';
import type { Notification } from './records';
import { changed, mapList, withEntry, withoutEntry } from './storeUtils';

export interface NotificationState {
  /** Newest first by `createdAt`. */
  notifications: Notification[];
  /** Per channel, the number of unread mentions; only positive counts are kept. */
  channelTagCounts: Record<string, number>;
  unreadCount: number;
  /** A snapshot from the service has been applied. */
  hydrated: boolean;
}

export interface CenterSnapshot {
  notifications: readonly Notification[];
  channelTagCounts: Readonly<Record<string, number>>;
  unreadCount: number;
}

export interface CountsSnapshot {
  unreadCount: number;
  channelTagCounts: Readonly<Record<string, number>>;
}

export interface NotificationActions {
  applyCenterSnapshot: (snapshot: CenterSnapshot) => void;
  setNotifications: (notifications: readonly Notification[]) => void;
  setUnreadCount: (count: number) => void;
  applyCountsSnapshot: (snapshot: CountsSnapshot) => void;
  upsertNotification: (notification: Notification) => void;
  removeNotification: (id: string) => void;
  setChannelTagCounts: (counts: Readonly<Record<string, number>>) => void;
  setChannelTagCount: (channelId: string, count: number) => void;
  incrementChannelTagCount: (channelId: string, by?: number) => void;
  decrementChannelTagCount: (channelId: string, by?: number) => void;
  markNotificationAsRead: (id: string) => void;
  markChannelNotificationsAsRead: (channelId: string) => void;
  markConversationNotificationsAsRead: (conversationId: string) => void;
  markAllNotificationsAsRead: () => void;
  reset: () => void;
}

export const initialNotificationState: NotificationState = {
  notifications: [],
  channelTagCounts: {},
  unreadCount: 0,
  hydrated: false,
};

/** A count as the store keeps it: a finite number, never below 0. */
export function flooredCount(count: unknown): number {
  return typeof count === 'number' && Number.isFinite(count) ? Math.max(0, count) : 0;
}

export function positiveCounts(counts: Readonly<Record<string, number>>): Record<string, number> {
  const kept: Record<string, number> = {};
  for (const [channelId, count] of Object.entries(counts)) {
    if (typeof count === 'number' && Number.isFinite(count) && count > 0) kept[channelId] = count;
  }
  return kept;
}

function timeOf(notification: Notification): number {
  const time = Date.parse(notification.createdAt);
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

function newestFirst(list: readonly Notification[]): Notification[] {
  return list.slice().sort((a, b) => timeOf(b) - timeOf(a) || 0);
}

/** Inserts before every item that is not newer, so a fresh notification goes in front. */
function insertByTime(list: readonly Notification[], notification: Notification): Notification[] {
  const time = timeOf(notification);
  let at = 0;
  while (at < list.length && timeOf(list[at]) > time) at += 1;
  return [...list.slice(0, at), notification, ...list.slice(at)];
}

function tagCountWith(counts: Record<string, number>, channelId: string, count: number): Record<string, number> {
  return count > 0 ? withEntry(counts, channelId, count) : withoutEntry(counts, channelId);
}

function asRead(notification: Notification, now: string): Notification {
  return { ...notification, isRead: true, readAt: notification.readAt ?? now };
}

/** Marks read every unread item `pick` chooses; returns the list and how many changed. */
function markRead(list: Notification[], pick: (notification: Notification) => boolean) {
  const now = new Date().toISOString();
  let marked = 0;
  const notifications = mapList(list, (notification) => {
    if (notification.isRead || !pick(notification)) return notification;
    marked += 1;
    return asRead(notification, now);
  });
  return { notifications, marked };
}

/** The notification centre: the list, the unread count and the per-channel mention counts. */
export const useNotificationStore = create<NotificationState & NotificationActions>()((set) => ({
  ...initialNotificationState,

  applyCenterSnapshot: (snapshot) =>
    set({
      notifications: newestFirst(snapshot.notifications),
      channelTagCounts: positiveCounts(snapshot.channelTagCounts),
      unreadCount: flooredCount(snapshot.unreadCount),
      hydrated: true,
    }),

  setNotifications: (list) =>
    set({
      notifications: newestFirst(list),
      unreadCount: list.filter((notification) => !notification.isRead).length,
      hydrated: true,
    }),

  setUnreadCount: (count) => set((state) => changed(state, { unreadCount: flooredCount(count), hydrated: true })),

  applyCountsSnapshot: (snapshot) =>
    set({
      unreadCount: flooredCount(snapshot.unreadCount),
      channelTagCounts: positiveCounts(snapshot.channelTagCounts),
      hydrated: true,
    }),

  upsertNotification: (notification) =>
    set((state) => {
      const at = state.notifications.findIndex((entry) => entry.id === notification.id);
      if (at < 0) {
        return {
          notifications: insertByTime(state.notifications, notification),
          unreadCount: state.unreadCount + (notification.isRead ? 0 : 1),
          hydrated: true,
        };
      }
      const stored = state.notifications[at];
      let notifications: Notification[];
      if (stored === notification) notifications = state.notifications;
      else if (stored.createdAt === notification.createdAt) {
        notifications = state.notifications.slice();
        notifications[at] = notification;
      } else {
        notifications = insertByTime(
          state.notifications.filter((entry) => entry !== stored),
          notification,
        );
      }
      let unreadCount = state.unreadCount;
      if (stored.isRead && !notification.isRead) unreadCount += 1;
      else if (!stored.isRead && notification.isRead) unreadCount = Math.max(0, unreadCount - 1);
      return changed(state, { notifications, unreadCount, hydrated: true });
    }),

  removeNotification: (id) =>
    set((state) =>
      state.notifications.some((entry) => entry.id === id)
        ? { notifications: state.notifications.filter((entry) => entry.id !== id) }
        : state,
    ),

  setChannelTagCounts: (counts) => set({ channelTagCounts: positiveCounts(counts), hydrated: true }),

  setChannelTagCount: (channelId, count) =>
    set((state) => changed(state, { channelTagCounts: tagCountWith(state.channelTagCounts, channelId, flooredCount(count)) })),

  incrementChannelTagCount: (channelId, by = 1) =>
    set((state) => {
      const count = flooredCount((state.channelTagCounts[channelId] ?? 0) + by);
      return changed(state, { channelTagCounts: tagCountWith(state.channelTagCounts, channelId, count) });
    }),

  decrementChannelTagCount: (channelId, by = 1) =>
    set((state) => {
      const current = state.channelTagCounts[channelId];
      if (current === undefined) return state;
      return changed(state, { channelTagCounts: tagCountWith(state.channelTagCounts, channelId, current - by) });
    }),

  markNotificationAsRead: (id) =>
    set((state) => {
      const at = state.notifications.findIndex((entry) => entry.id === id);
      const stored = state.notifications[at];
      if (!stored || stored.isRead) return state;
      const notifications = state.notifications.slice();
      notifications[at] = asRead(stored, new Date().toISOString());
      // Tag counts count unread mentions, so only reading a mention lowers one.
      const channelId = stored.type === 'channelTag' ? stored.channelId : null;
      const current = channelId === null ? undefined : state.channelTagCounts[channelId];
      return {
        notifications,
        unreadCount: Math.max(0, state.unreadCount - 1),
        channelTagCounts:
          channelId === null || current === undefined
            ? state.channelTagCounts
            : tagCountWith(state.channelTagCounts, channelId, current - 1),
      };
    }),

  markChannelNotificationsAsRead: (channelId) =>
    set((state) => {
      const { notifications, marked } = markRead(state.notifications, (entry) => entry.channelId === channelId);
      return changed(state, {
        notifications,
        unreadCount: Math.max(0, state.unreadCount - marked),
        channelTagCounts: withoutEntry(state.channelTagCounts, channelId),
      });
    }),

  markConversationNotificationsAsRead: (conversationId) =>
    set((state) => {
      const { notifications, marked } = markRead(state.notifications, (entry) => entry.conversationId === conversationId);
      return changed(state, { notifications, unreadCount: Math.max(0, state.unreadCount - marked) });
    }),

  markAllNotificationsAsRead: () =>
    set((state) => {
      const { notifications } = markRead(state.notifications, () => true);
      return changed(state, {
        notifications,
        unreadCount: 0,
        channelTagCounts: Object.keys(state.channelTagCounts).length ? {} : state.channelTagCounts,
      });
    }),

  reset: () => set({ ...initialNotificationState }),
}));
