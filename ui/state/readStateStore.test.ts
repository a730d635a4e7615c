import { beforeEach, describe, expect, it } from 'vitest';
import { useReadStateStore } from './readStateStore';
import { expectNoNotification } from './testSupport';

const store = useReadStateStore;
const channel = (channelId: string) => {
  const s = store.getState();
  return {
    count: s.counts[channelId],
    firstUnreadAt: s.firstUnreadAt[channelId],
    firstUnreadMessageId: s.firstUnreadMessageId[channelId],
    lastReadAt: s.lastReadAt[channelId],
    lastReadMessageId: s.lastReadMessageId[channelId],
  };
};

beforeEach(() => store.getState().reset());

describe('read state store', () => {
  it('applies a server snapshot to the listed channels only, with none meaning zero and no markers', () => {
    store.getState().applySnapshot({ channelId: 'gone', unreadCount: 3, lastReadMessageId: 'm0' });
    store.getState().applySnapshot({ channelId: 'elsewhere', unreadCount: 2 });
    store.getState().setServerSnapshots(
      ['a', 'gone'],
      [
        {
          channelId: 'a',
          unreadCount: 4,
          firstUnreadAt: 't1',
          firstUnreadMessageId: 'm1',
          lastReadAt: '',
          lastReadMessageId: null,
        },
        { channelId: 'unlisted', unreadCount: 9 },
      ],
    );
    expect(channel('a')).toEqual({
      count: 4,
      firstUnreadAt: 't1',
      firstUnreadMessageId: 'm1',
      lastReadAt: undefined,
      lastReadMessageId: undefined,
    });
    expect(channel('gone')).toEqual({
      count: 0,
      firstUnreadAt: undefined,
      firstUnreadMessageId: undefined,
      lastReadAt: undefined,
      lastReadMessageId: undefined,
    });
    expect(channel('elsewhere').count).toBe(2);
    expect(store.getState().counts).not.toHaveProperty('unlisted');
  });

  it.each([
    [-4, 0],
    [Number.NaN, 0],
    [7, 7],
  ])('stores an unread count of %s as %s', (unreadCount, count) => {
    store.getState().applySnapshot({ channelId: 'a', unreadCount });
    expect(channel('a').count).toBe(count);
  });

  it('counts new messages, remembering only the first unread one, and clears the count alone', () => {
    const { incrementFromMessage } = store.getState();
    incrementFromMessage('a', 'm1', 't1');
    incrementFromMessage('a', 'm2', 't2');
    expect(channel('a')).toMatchObject({ count: 2, firstUnreadAt: 't1', firstUnreadMessageId: 'm1' });
    store.getState().clearCount('a');
    expect(channel('a')).toMatchObject({ count: 0, firstUnreadAt: 't1', firstUnreadMessageId: 'm1' });
  });

  it.each([
    ['the viewport it has', () => store.getState().setViewportState('a', true)],
    ['clearing a channel already at zero', () => store.getState().clearCount('a')],
    ['clearing an unknown channel', () => store.getState().clearCount('zz')],
    [
      'applying the read state it holds',
      () => store.getState().applySnapshot({ channelId: 'a', unreadCount: 0, lastReadMessageId: 'm1' }),
    ],
  ])('%s changes nothing', (_, action) => {
    store.getState().applySnapshot({ channelId: 'a', unreadCount: 0, lastReadMessageId: 'm1' });
    store.getState().setViewportState('a', true);
    expectNoNotification(store, action);
  });
});
