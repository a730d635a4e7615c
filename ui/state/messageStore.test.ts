import { beforeEach, describe, expect, it } from 'vitest';
import { selectMessage, useMessageStore } from './messageStore';
import type { JumpTarget, Message } from './records';
import { expectNoNotification, notifies } from './testSupport';

function message(id: string, changes: Partial<Message> = {}): Message {
  return {
    id,
    channelId: 'c1',
    authorId: 'u1',
    authorUsername: 'ayla',
    authorDisplayName: 'Ayla',
    authorAvatarUrl: null,
    content: `text ${id}`,
    createdAt: '2026-01-01T10:00:00Z',
    editedAt: null,
    isDeleted: false,
    replyTo: null,
    reactions: [],
    attachments: [],
    linkPreview: null,
    pinnedAt: null,
    ...changes,
  };
}

const store = useMessageStore;
const timelineIds = (channelId = 'c1') =>
  store
    .getState()
    .messages[channelId]?.toArray()
    .map((m) => m.id);

beforeEach(() => store.getState().reset());

describe('message store timelines', () => {
  it('appends a message once, however often it arrives, and starts a timeline for a new channel', () => {
    const { appendMessage } = store.getState();
    appendMessage(message('m1', { channelId: 'fresh' }));
    expect(timelineIds('fresh')).toEqual(['m1']);
    expectNoNotification(store, () => appendMessage(message('m1', { channelId: 'fresh', content: 'echo' })));
    expect(store.getState().messages.fresh.get('m1')?.content).toBe('text m1');
  });

  it('prepends only the older messages not loaded yet, in the given order', () => {
    store.getState().setMessages('c1', [message('m3'), message('m4')], true, 'm3');
    store.getState().prependMessages('c1', [message('m1'), message('m2'), message('m3')], false, 'm1');
    expect(timelineIds()).toEqual(['m1', 'm2', 'm3', 'm4']);
    expect(store.getState().hasMore.c1).toBe(false);
    expect(store.getState().oldestId.c1).toBe('m1');
  });

  it.each([
    ['prependMessages to a channel never loaded', () => store.getState().prependMessages('other', [message('x')], true, 'x')],
    ['updateMessage of a message not loaded', () => store.getState().updateMessage(message('nope'))],
    ['updateMessage in a channel never loaded', () => store.getState().updateMessage(message('m1', { channelId: 'other' }))],
    ['deleteMessage of a message not loaded', () => store.getState().deleteMessage('c1', 'nope')],
    ['setMessageReactions of a message not loaded', () => store.getState().setMessageReactions('c1', 'nope', [])],
    [
      'updateAuthorProfile of someone who wrote nothing',
      () => store.getState().updateAuthorProfile('u9', { authorDisplayName: 'X' }),
    ],
    ['updateAuthorProfile with no changes given', () => store.getState().updateAuthorProfile('u1', {})],
    ['setLoading with the current flag', () => store.getState().setLoading('c1', false)],
    ['clearReplyTarget of a channel without one', () => store.getState().clearReplyTarget('c1')],
    ['clearPendingJumpTarget with none pending', () => store.getState().clearPendingJumpTarget()],
    ['setHighlightedMessageId with the current id', () => store.getState().setHighlightedMessageId(null)],
    ['setJumpLoading with the current flag', () => store.getState().setJumpLoading(false)],
  ])('%s changes nothing', (_, action) => {
    store.getState().setMessages('c1', [message('m1')], false, 'm1');
    const before = store.getState();
    expectNoNotification(store, action);
    expect(store.getState()).toBe(before);
  });

  it('replaces, re-reacts and deletes one message without touching the others', () => {
    store.getState().setMessages('c1', [message('m1'), message('m2')], false, 'm1');
    const untouched = selectMessage(store.getState(), 'c1', 'm2');
    store.getState().updateMessage(message('m1', { content: 'edited' }));
    store
      .getState()
      .setMessageReactions('c1', 'm1', [{ kind: 'unicode', unicodeEmoji: '👍', count: 1, reactedByCurrentUser: true }]);
    const edited = selectMessage(store.getState(), 'c1', 'm1')!;
    expect([edited.content, edited.reactions.length]).toEqual(['edited', 1]);
    expect(selectMessage(store.getState(), 'c1', 'm2')).toBe(untouched);
    store.getState().deleteMessage('c1', 'm1');
    expect(timelineIds()).toEqual(['m2']);
  });

  it('carries a profile change into messages, reply previews and reply targets of that author only', () => {
    const reply = {
      authorId: 'u1',
      authorDisplayName: 'Ayla',
      authorAvatarUrl: 'old.png',
      content: 'hi',
      isDeleted: false,
    };
    store
      .getState()
      .setMessages(
        'c1',
        [message('m1'), message('m2', { authorId: 'u2', authorDisplayName: 'Bora', replyTo: reply })],
        false,
        'm1',
      );
    store.getState().setMessages('c2', [message('m3', { channelId: 'c2' })], false, 'm3');
    store.getState().setReplyTarget('c1', message('m1'));
    store.getState().updateAuthorProfile('u1', { authorDisplayName: 'Ayla K', authorUsername: 'aylak' });

    const state = store.getState();
    expect(selectMessage(state, 'c1', 'm1')).toMatchObject({
      authorDisplayName: 'Ayla K',
      authorUsername: 'aylak',
      authorAvatarUrl: null,
    });
    expect(selectMessage(state, 'c2', 'm3')?.authorDisplayName).toBe('Ayla K');
    const other = selectMessage(state, 'c1', 'm2')!;
    expect([other.authorDisplayName, other.replyTo]).toEqual(['Bora', { ...reply, authorDisplayName: 'Ayla K' }]);
    expect(state.replyTargets.c1?.authorDisplayName).toBe('Ayla K');
  });
});

describe('jump targets', () => {
  const target: JumpTarget = { serverId: 's1', channelId: 'c1', messageId: 'm1', source: 'notification' };

  it('ignores the same target while it is loading, and takes any other one', () => {
    store.getState().queueJumpTarget(target);
    expect(store.getState()).toMatchObject({ pendingJumpTarget: target, jumpLoading: true });
    expectNoNotification(store, () => store.getState().queueJumpTarget({ ...target }));
    expect(notifies(store, () => store.getState().queueJumpTarget({ ...target, source: 'reply' }))).toBe(true);
    store.getState().setJumpLoading(false);
    // Once the jump is done, the same target may be queued again.
    expect(notifies(store, () => store.getState().queueJumpTarget({ ...target, source: 'reply' }))).toBe(true);
  });
});

it('reset empties every timeline and jump field', () => {
  store.getState().setMessages('c1', [message('m1')], true, 'm1');
  store.getState().setLoading('c1', true);
  store.getState().queueJumpTarget({ serverId: 's', channelId: 'c1', messageId: 'm1', source: 'reply' });
  store.getState().reset();
  const { messages, hasMore, oldestId, loading, replyTargets, pendingJumpTarget, highlightedMessageId, jumpLoading } =
    store.getState();
  expect({
    messages,
    hasMore,
    oldestId,
    loading,
    replyTargets,
    pendingJumpTarget,
    highlightedMessageId,
    jumpLoading,
  }).toEqual({
    messages: {},
    hasMore: {},
    oldestId: {},
    loading: {},
    replyTargets: {},
    pendingJumpTarget: null,
    highlightedMessageId: null,
    jumpLoading: false,
  });
});
