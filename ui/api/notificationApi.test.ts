import { afterEach, describe, expect, it, vi } from 'vitest';
import { notificationApi } from './notificationApi';
import { describeRequests, stubFetch, type WireCase } from './testFetch';
import type { MarkReadTarget } from './wire';

describeRequests('notificationApi', [
  { name: 'getNotifications', call: () => notificationApi.getNotifications(), method: 'GET', path: '/notifications' },
  {
    name: 'getChannelTagCounts',
    call: () => notificationApi.getChannelTagCounts(),
    method: 'GET',
    path: '/notifications/channel-tag-counts',
  },
  { name: 'getUnreadCount', call: () => notificationApi.getUnreadCount(), method: 'GET', path: '/notifications/unread-count' },
  {
    name: 'markAsRead',
    call: () => notificationApi.markAsRead('n1'),
    method: 'POST',
    path: '/notifications/read',
    body: { notificationIds: ['n1'] },
  },
  {
    name: 'markChannelAsRead',
    call: () => notificationApi.markChannelAsRead('c1'),
    method: 'POST',
    path: '/notifications/read',
    body: { channelId: 'c1' },
  },
  {
    name: 'markConversationAsRead',
    call: () => notificationApi.markConversationAsRead('d1'),
    method: 'POST',
    path: '/notifications/read',
    body: { conversationId: 'd1' },
  },
  {
    name: 'markAllAsRead',
    call: () => notificationApi.markAllAsRead(),
    method: 'POST',
    path: '/notifications/read',
    body: { markAll: true },
  },
  {
    name: 'markRead sends exactly one member even when handed more',
    call: () => notificationApi.markRead({ channelId: 'c1', markAll: true } as unknown as MarkReadTarget),
    method: 'POST',
    path: '/notifications/read',
    body: { channelId: 'c1' },
  },
] satisfies WireCase[]);

describe('notification centre', () => {
  afterEach(() => vi.unstubAllGlobals());

  const answers: Record<string, unknown> = {
    '/notifications': { notifications: [{ id: 'n1', type: 'user_tagged', channelId: 'c1', createdAt: 't' }, { type: 'no id' }] },
    '/notifications/channel-tag-counts': [
      { channelId: 'c1', count: 2 },
      { channelId: 'c2', count: 0 },
    ],
    '/notifications/unread-count': { unreadCount: 'many' },
  };

  it('reads the three answers in parallel and normalises each', async () => {
    const seen = stubFetch((request) => ({ body: answers[request.path] }));
    const center = await notificationApi.getCenter();
    expect(seen.map((request) => request.path).sort()).toEqual(Object.keys(answers).sort());
    expect(center.notifications.map((n) => [n.id, n.type])).toEqual([['n1', 'channelTag']]);
    expect(center.channelTagCounts).toEqual({ c1: 2 });
    expect(center.unreadCount).toBe(0);
  });

  it('fails as a whole when only the tag counts fail', async () => {
    stubFetch((request) =>
      request.path === '/notifications/channel-tag-counts' ? { status: 500 } : { body: answers[request.path] },
    );
    await expect(notificationApi.getCenter()).rejects.toMatchObject({ status: 500 });
  });
});
