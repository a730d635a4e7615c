import { describe, expect, it } from 'vitest';
import {
  normalizeChannelTagCounts,
  normalizeNotification,
  normalizeNotificationList,
  normalizeUnreadCount,
  notificationKindOf,
} from './notificationNormalize';

const raw = {
  id: 'n1',
  type: 'reply_received',
  serverId: 's1',
  channelId: 'c1',
  messageId: 'm1',
  actor: { userId: 'u2', displayName: 'Bora' },
  title: 'Reply',
  body: 'hello',
  isRead: false,
  createdAt: '2026-01-01T10:00:00Z',
  readAt: null,
};

describe('notification readers', () => {
  it.each([
    ['user_tagged', 'channelTag'],
    ['role_tagged', 'channelTag'],
    ['reply_received', 'reply'],
    ['message_reacted', 'reaction'],
    ['conversation_message_reacted', 'reaction'],
    ['friend_request_received', 'friendRequest'],
    ['friend_request_accepted', 'friendAccepted'],
    ['conversation_message_received', 'conversation'],
    ['conversation_member_added', 'conversation'],
    ['conversation_voice_ping', 'conversationVoicePing'],
    ['server_maintenance', 'system'],
    ['toString', 'system'],
    [undefined, 'system'],
  ])('maps the raw type %s to the kind %s', (rawType, kind) => {
    expect(notificationKindOf(rawType)).toBe(kind);
  });

  it('flattens the actor, copies the body into the preview and fills absent fields with null', () => {
    expect(normalizeNotification(raw)).toEqual({
      id: 'n1',
      type: 'reply',
      rawType: 'reply_received',
      friendshipId: null,
      serverId: 's1',
      serverName: null,
      channelId: 'c1',
      channelName: null,
      messageId: 'm1',
      conversationId: null,
      conversationName: null,
      conversationMessageId: null,
      actorId: 'u2',
      actorDisplayName: 'Bora',
      actorAvatarUrl: null,
      title: 'Reply',
      body: 'hello',
      preview: 'hello',
      isRead: false,
      createdAt: '2026-01-01T10:00:00Z',
      readAt: null,
    });
  });

  it.each([
    ['an array', [raw, { ...raw, id: 'n2' }], ['n1', 'n2']],
    ['an object with a notifications array', { notifications: [raw] }, ['n1']],
    ['an object without one', { items: [raw] }, []],
    ['a text', 'nope', []],
    ['null', null, []],
    ['an array with entries that have no id', [raw, { type: 'x' }, 7], ['n1']],
  ])('reads a list answer given as %s', (_, answer, ids) => {
    expect(normalizeNotificationList(answer).map((n) => n.id)).toEqual(ids);
  });

  it.each([
    [
      'entries',
      [{ channelId: 'a', count: 2 }, { channelId: 'b', count: 0 }, { channelId: 'c', count: -1 }, { count: 3 }],
      { a: 2 },
    ],
    ['entries under channelTagCounts', { channelTagCounts: [{ channelId: 'a', count: 1 }] }, { a: 1 }],
    ['a map under channelTagCounts', { channelTagCounts: { a: 4, b: 0 } }, { a: 4 }],
    ['a plain map', { a: 3, b: 0, c: 'x', d: -2 }, { a: 3 }],
    ['a number', 5, {}],
    ['null', null, {}],
    ['channelTagCounts of another kind', { channelTagCounts: 'x' }, {}],
  ])('reads tag counts given as %s', (_, answer, expected) => {
    expect(normalizeChannelTagCounts(answer)).toEqual(expected);
  });

  it.each([
    [{ unreadCount: 4 }, 4],
    [{ unreadCount: '4' }, 0],
    [{}, 0],
    [null, 0],
    [{ unreadCount: Number.NaN }, 0],
  ])('reads the unread count of %j as %i', (answer, expected) => {
    expect(normalizeUnreadCount(answer)).toBe(expected);
  });
});
