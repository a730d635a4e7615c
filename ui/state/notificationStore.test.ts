import { beforeEach, describe, expect, it } from 'vitest';
import { useNotificationStore } from './notificationStore';
import type { Notification, NotificationKind } from './records';
import { expectNoNotification } from './testSupport';

function notification(id: string, changes: Partial<Notification> = {}): Notification {
  return {
    id,
    type: 'channelTag',
    rawType: 'user_tagged',
    friendshipId: null,
    serverId: 's1',
    serverName: 'Server',
    channelId: 'c1',
    channelName: 'general',
    messageId: 'm1',
    conversationId: null,
    conversationName: null,
    conversationMessageId: null,
    actorId: 'u2',
    actorDisplayName: 'Bora',
    actorAvatarUrl: null,
    title: null,
    body: 'hi',
    preview: 'hi',
    isRead: false,
    createdAt: '2026-01-01T10:00:00Z',
    readAt: null,
    ...changes,
  };
}

const store = useNotificationStore;
const listed = () => store.getState().notifications.map((n) => n.id);

beforeEach(() => store.getState().reset());

describe('notification store', () => {
  it('keeps the list newest first and counts and tag counts within bounds when a snapshot arrives', () => {
    store.getState().applyCenterSnapshot({
      notifications: [
        notification('old', { createdAt: '2026-01-01T08:00:00Z' }),
        notification('new', { createdAt: '2026-01-01T12:00:00Z' }),
      ],
      channelTagCounts: { c1: 2, c2: 0, c3: -1 },
      unreadCount: -3,
    });
    expect(listed()).toEqual(['new', 'old']);
    expect(store.getState()).toMatchObject({ channelTagCounts: { c1: 2 }, unreadCount: 0, hydrated: true });
  });

  // Start: one stored item (or none), unread count 5.
  it.each([
    ['a new unread one', null, false, 6],
    ['a new read one', null, true, 5],
    ['an unread one over a stored read one', true, false, 6],
    ['a read one over a stored unread one', false, true, 4],
    ['an unread one over a stored unread one', false, false, 5],
    ['a read one over a stored read one', true, true, 5],
  ])('upserting %s sets the unread count from 5', (_, storedRead, incomingRead, expected) => {
    const stored = storedRead === null ? [] : [notification('n1', { isRead: storedRead })];
    store.getState().applyCenterSnapshot({ notifications: stored, channelTagCounts: {}, unreadCount: 5 });
    store.getState().upsertNotification(notification('n1', { isRead: incomingRead, body: 'changed' }));
    expect(store.getState().unreadCount).toBe(expected);
    expect(store.getState().notifications).toHaveLength(1);
    expect(store.getState().notifications[0].body).toBe('changed');
  });

  it('never lets the unread count fall below 0 when a read copy replaces an unread one', () => {
    store.getState().applyCenterSnapshot({ notifications: [notification('n1')], channelTagCounts: {}, unreadCount: 0 });
    store.getState().upsertNotification(notification('n1', { isRead: true }));
    expect(store.getState().unreadCount).toBe(0);
  });

  it('puts a new notification in front, and an older late one where its time belongs', () => {
    store.getState().setNotifications([notification('a', { createdAt: '2026-01-02T00:00:00Z' })]);
    store.getState().upsertNotification(notification('b', { createdAt: '2026-01-03T00:00:00Z' }));
    store.getState().upsertNotification(notification('late', { createdAt: '2026-01-01T00:00:00Z' }));
    expect(listed()).toEqual(['b', 'a', 'late']);
  });

  it.each<[NotificationKind, number | undefined]>([
    ['channelTag', 1],
    ['reply', 2],
    ['reaction', 2],
    ['system', 2],
  ])('reading one unread %s notification leaves its channel tag count at %s', (type, tagCount) => {
    store.getState().applyCenterSnapshot({
      notifications: [notification('n1', { type })],
      channelTagCounts: { c1: 2 },
      unreadCount: 3,
    });
    store.getState().markNotificationAsRead('n1');
    const state = store.getState();
    expect(state.channelTagCounts.c1).toBe(tagCount);
    expect(state.unreadCount).toBe(2);
    expect(state.notifications[0].isRead).toBe(true);
    expect(state.notifications[0].readAt).not.toBeNull();
  });

  it('removes the tag count of a channel when its last mention is read', () => {
    store.getState().applyCenterSnapshot({ notifications: [notification('n1')], channelTagCounts: { c1: 1 }, unreadCount: 1 });
    store.getState().markNotificationAsRead('n1');
    expect(store.getState().channelTagCounts).toEqual({});
  });

  it('marks a channel read: its unread items, its tag count, and the unread count by the number changed', () => {
    store.getState().applyCenterSnapshot({
      notifications: [
        notification('a'),
        notification('b', { type: 'reply' }),
        notification('c', { isRead: true, readAt: '2026-01-01T11:00:00Z' }),
        notification('d', { channelId: 'c2' }),
      ],
      channelTagCounts: { c1: 4, c2: 1 },
      unreadCount: 7,
    });
    store.getState().markChannelNotificationsAsRead('c1');
    const state = store.getState();
    expect(state.notifications.map((n) => [n.id, n.isRead])).toEqual([
      ['a', true],
      ['b', true],
      ['c', true],
      ['d', false],
    ]);
    expect(state.notifications[2].readAt).toBe('2026-01-01T11:00:00Z');
    expect(state).toMatchObject({ unreadCount: 5, channelTagCounts: { c2: 1 } });
  });

  it('marks a conversation read without touching tag counts, and everything read with none left', () => {
    store.getState().applyCenterSnapshot({
      notifications: [notification('a', { type: 'conversation', channelId: null, conversationId: 'd1' }), notification('b')],
      channelTagCounts: { c1: 1 },
      unreadCount: 2,
    });
    store.getState().markConversationNotificationsAsRead('d1');
    expect(store.getState()).toMatchObject({ unreadCount: 1, channelTagCounts: { c1: 1 } });
    store.getState().markAllNotificationsAsRead();
    expect(store.getState()).toMatchObject({ unreadCount: 0, channelTagCounts: {} });
    expect(store.getState().notifications.every((n) => n.isRead)).toBe(true);
  });

  it.each([
    ['set to 0 removes', (s: typeof store) => s.getState().setChannelTagCount('c1', 0), {}],
    ['set below 0 removes', (s: typeof store) => s.getState().setChannelTagCount('c1', -2), {}],
    ['set to 5', (s: typeof store) => s.getState().setChannelTagCount('c1', 5), { c1: 5 }],
    ['increment by 1', (s: typeof store) => s.getState().incrementChannelTagCount('c1'), { c1: 3 }],
    ['increment a new channel', (s: typeof store) => s.getState().incrementChannelTagCount('c2', 2), { c1: 2, c2: 2 }],
    ['increment by −5 floors and removes', (s: typeof store) => s.getState().incrementChannelTagCount('c1', -5), {}],
    ['decrement by 1', (s: typeof store) => s.getState().decrementChannelTagCount('c1'), { c1: 1 }],
    ['decrement to 0 removes', (s: typeof store) => s.getState().decrementChannelTagCount('c1', 2), {}],
    ['decrement of an absent channel', (s: typeof store) => s.getState().decrementChannelTagCount('c2'), { c1: 2 }],
    ['replace keeps positives only', (s: typeof store) => s.getState().setChannelTagCounts({ c3: 1, c4: 0 }), { c3: 1 }],
  ])('tag count: %s', (_, change, expected) => {
    store.getState().setChannelTagCounts({ c1: 2 });
    change(store);
    expect(store.getState().channelTagCounts).toEqual(expected);
  });

  it.each([
    ['reading an unknown notification', () => store.getState().markNotificationAsRead('nope')],
    ['reading a read notification', () => store.getState().markNotificationAsRead('read')],
    ['removing an unknown notification', () => store.getState().removeNotification('nope')],
    ['reading a channel with nothing unread', () => store.getState().markChannelNotificationsAsRead('c9')],
    ['reading a conversation with nothing unread', () => store.getState().markConversationNotificationsAsRead('d9')],
    ['lowering an absent tag count', () => store.getState().decrementChannelTagCount('c9')],
    ['setting the unread count it has', () => store.getState().setUnreadCount(1)],
  ])('%s changes nothing', (_, action) => {
    store.getState().applyCenterSnapshot({
      notifications: [notification('unread'), notification('read', { isRead: true })],
      channelTagCounts: { c1: 1 },
      unreadCount: 1,
    });
    expectNoNotification(store, action);
  });

  it('recounts unread items on setNotifications, keeps counts on removal, and empties on reset', () => {
    store.getState().setNotifications([notification('a'), notification('b', { isRead: true }), notification('c')]);
    expect(store.getState()).toMatchObject({ unreadCount: 2, hydrated: true });
    store.getState().removeNotification('a');
    expect(store.getState().unreadCount).toBe(2);
    store.getState().reset();
    expect(store.getState()).toMatchObject({
      notifications: [],
      channelTagCounts: {},
      unreadCount: 0,
      hydrated: false,
    });
  });
});
