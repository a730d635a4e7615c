// notificationApi against the local service (the demo seed leaves ada three unread
// notifications; a mention from bora adds a fourth and a tag count).
import { afterAll, beforeAll, describe, expect } from 'vitest';
import type { MarkReadTarget } from '../../ui/api/wire';
import { liveTable, startLive, type Live } from './live';

let live: Live;
const ids = { general: '', group: '', firstId: '' };
const centerReads = [
  { method: 'GET', path: '/notifications' },
  { method: 'GET', path: '/notifications/channel-tag-counts' },
  { method: 'GET', path: '/notifications/unread-count' },
];

beforeAll(async () => {
  live = await startLive();
  live.as('bora');
  const [lounge] = await live.client.serverApi.getAll();
  const channels = await live.client.serverApi.getChannels(lounge.id);
  ids.general = channels.find((channel) => channel.name === 'general')!.id;
  await live.client.messageApi.send(ids.general, { content: `<@${live.users.ada}> the notes are up` });
  ids.group = (await live.client.conversationApi.getAll()).find((summary) => summary.name === 'Weekend plans')!.id;
});
afterAll(() => live?.stop());

async function unreadCount(): Promise<number> {
  return live.client.notificationApi.getUnreadCount();
}

describe('notificationApi', () => {
  liveTable('reads', () => live, [
    {
      name: 'getCenter reads all three in parallel',
      as: 'ada',
      call: (c) => c.notificationApi.getCenter(),
      sends: () => centerReads,
      reads: (center) => {
        expect(center.unreadCount).toBe(4);
        expect(center.channelTagCounts).toEqual({ [ids.general]: 1 });
        expect(center.notifications.map((notification: { type: string }) => notification.type).sort()).toEqual([
          'channelTag',
          'conversation',
          'conversation',
          'friendRequest',
        ]);
        const tag = center.notifications.find((notification: { type: string }) => notification.type === 'channelTag');
        expect(tag).toMatchObject({ rawType: 'user_tagged', channelId: ids.general, channelName: 'general', actorDisplayName: 'Bora Aksoy', isRead: false });
        ids.firstId = center.notifications.find((notification: { type: string }) => notification.type === 'friendRequest').id;
      },
    },
    {
      name: 'getUnreadCount',
      as: 'deniz',
      call: (c) => c.notificationApi.getUnreadCount(),
      sends: () => ({ method: 'GET', path: '/notifications/unread-count' }),
      reads: (count) => expect(count).toBe(1),
    },
  ]);

  liveTable('marking read', () => live, [
    {
      name: 'markAsRead',
      as: 'ada',
      call: (c) => c.notificationApi.markAsRead(ids.firstId),
      sends: () => ({ method: 'POST', path: '/notifications/read', body: { notificationIds: [ids.firstId] } }),
      reads: async () => expect(await unreadCount()).toBe(3),
    },
    {
      name: 'markRead sends exactly one member whatever the object carries',
      as: 'ada',
      call: (c) => c.notificationApi.markRead({ channelId: ids.general, markAll: true } as unknown as MarkReadTarget),
      sends: () => ({ method: 'POST', path: '/notifications/read', body: { channelId: ids.general } }),
      reads: async () => {
        expect(await unreadCount()).toBe(2);
        expect(await live.client.notificationApi.getChannelTagCounts()).toEqual({});
      },
    },
    {
      name: 'markConversationAsRead',
      as: 'ada',
      call: (c) => c.notificationApi.markConversationAsRead(ids.group),
      sends: () => ({ method: 'POST', path: '/notifications/read', body: { conversationId: ids.group } }),
      reads: async () => expect(await unreadCount()).toBe(1),
    },
    {
      name: 'markChannelAsRead',
      as: 'deniz',
      call: (c) => c.notificationApi.markChannelAsRead(ids.general),
      sends: () => ({ method: 'POST', path: '/notifications/read', body: { channelId: ids.general } }),
    },
    {
      name: 'markAllAsRead',
      as: 'ada',
      call: (c) => c.notificationApi.markAllAsRead(),
      sends: () => ({ method: 'POST', path: '/notifications/read', body: { markAll: true } }),
      reads: async () => {
        expect(await unreadCount()).toBe(0);
        expect((await live.client.notificationApi.getNotifications()).every((notification) => notification.isRead)).toBe(true);
      },
    },
  ]);
});
