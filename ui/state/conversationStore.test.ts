import { beforeEach, describe, expect, it } from 'vitest';
import { selectSortedConversations, useConversationStore } from './conversationStore';
import type { ConversationMessage, ConversationSummary } from './records';
import { expectNoNotification } from './testSupport';

function message(id: string, changes: Partial<ConversationMessage> = {}): ConversationMessage {
  return {
    id,
    conversationId: 'd1',
    authorId: 'u1',
    authorUsername: 'ayla',
    authorDisplayName: 'Ayla',
    authorAvatarUrl: null,
    content: id,
    createdAt: '2026-01-01T10:00:00Z',
    editedAt: null,
    isDeleted: false,
    reactions: [],
    linkPreview: null,
    pinnedAt: null,
    ...changes,
  };
}

function summary(id: string, changes: Partial<ConversationSummary> = {}): ConversationSummary {
  return {
    id,
    type: 'direct',
    name: null,
    members: [
      { userId: 'u1', username: 'ayla', displayName: 'Ayla', avatarUrl: 'a.png', status: 'online', isOwner: false },
      { userId: 'me', username: 'me', displayName: 'Me', avatarUrl: null, status: 'online', isOwner: false },
    ],
    lastMessage: null,
    lastMessageAt: null,
    updatedAt: '2026-01-01T00:00:00Z',
    ...changes,
  };
}

const store = useConversationStore;
beforeEach(() => store.getState().reset());

describe('conversation store', () => {
  it('keys timelines by the message conversation and never doubles a message', () => {
    store.getState().appendMessage(message('m1'));
    store.getState().appendMessage(message('m2', { conversationId: 'g1' }));
    expectNoNotification(store, () => store.getState().appendMessage(message('m1')));
    expect(Object.keys(store.getState().messages).sort()).toEqual(['d1', 'g1']);
  });

  it('turns the author fields of a profile change into member fields, keeping what is not given', () => {
    store
      .getState()
      .setConversationSummaries([
        summary('d1', { lastMessage: message('m1') }),
        summary('d2', { lastMessage: message('m2', { authorId: 'me', conversationId: 'd2' }) }),
      ]);
    store.getState().setMessages('d1', [message('m1')], false, 'm1');
    store.getState().updateUserProfile('u1', { authorDisplayName: 'Ayla K', authorUsername: 'aylak' });

    const { summaries, messages } = store.getState();
    expect(summaries.d1.members[0]).toEqual({
      userId: 'u1',
      username: 'aylak',
      displayName: 'Ayla K',
      avatarUrl: 'a.png',
      status: 'online',
      isOwner: false,
    });
    expect(summaries.d1.lastMessage?.authorDisplayName).toBe('Ayla K');
    expect(summaries.d2.lastMessage?.authorDisplayName).toBe('Ayla');
    expect(messages.d1.get('m1')?.authorUsername).toBe('aylak');
  });

  it('lists summaries newest first by last message, or by update time without one', () => {
    store
      .getState()
      .setConversationSummaries([
        summary('old', { lastMessageAt: '2026-01-01T08:00:00Z', updatedAt: '2026-01-05T00:00:00Z' }),
        summary('quiet', { updatedAt: '2026-01-02T00:00:00Z' }),
        summary('new', { lastMessageAt: '2026-01-03T00:00:00Z' }),
      ]);
    const sorted = selectSortedConversations(store.getState());
    expect(sorted.map((s) => s.id)).toEqual(['new', 'quiet', 'old']);
    expect(selectSortedConversations(store.getState())).toBe(sorted);
    store.getState().upsertConversationSummary(summary('quiet', { lastMessageAt: '2026-01-04T00:00:00Z' }));
    expect(selectSortedConversations(store.getState()).map((s) => s.id)).toEqual(['quiet', 'new', 'old']);
  });
});

describe('leaving a conversation and replying in one', () => {
  beforeEach(() => useConversationStore.getState().reset());

  it('a left conversation takes its summary, timeline and reply with it; others stay', () => {
    const store = useConversationStore.getState();
    store.setConversationSummaries([summary('d1'), summary('d2')]);
    store.setMessages('d1', [message('m1')], true, 'm1');
    store.setReplyTarget('d1', message('m1'));
    store.setActiveConversation('d1');
    useConversationStore.getState().removeConversation('d1');
    const state = useConversationStore.getState();
    expect(Object.keys(state.summaries)).toEqual(['d2']);
    expect(state.messages.d1).toBeUndefined();
    expect(state.hasMore.d1).toBeUndefined();
    expect(state.replyTargets.d1).toBeUndefined();
    expect(state.activeConversationId).toBeNull();
    expectNoNotification(useConversationStore, () => useConversationStore.getState().removeConversation('d1'));
  });

  it('a reply target follows a new author name and clears without touching other conversations', () => {
    const store = useConversationStore.getState();
    store.setReplyTarget('d1', message('m1'));
    store.setReplyTarget('d2', message('m2', { conversationId: 'd2', authorId: 'u2' }));
    useConversationStore.getState().updateUserProfile('u1', { authorDisplayName: 'Ayla K.' });
    expect(useConversationStore.getState().replyTargets.d1?.authorDisplayName).toBe('Ayla K.');
    useConversationStore.getState().clearReplyTarget('d1');
    expect(useConversationStore.getState().replyTargets.d1).toBeNull();
    expect(useConversationStore.getState().replyTargets.d2?.id).toBe('m2');
    expectNoNotification(useConversationStore, () => useConversationStore.getState().clearReplyTarget('never'));
  });
});
