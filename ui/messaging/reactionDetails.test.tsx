import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { messageApi } from '../api/messageApi';
import type { ReactionDetails, ReactionUser } from '../api/wire';
import { useSettingsStore } from '../state/settingsStore';
import type { ConversationSummary, ReactionSummary } from '../state/records';
import { mayClearConversationReactions } from './channelRights';
import { ReactionDetailsWindow, groupOf } from './ReactionDetails';
import { ANN_ID, BOB_ID, SELF_ID, message } from './testFixtures';

const party: ReactionSummary = { kind: 'unicode', unicodeEmoji: '🎉', customEmoji: null, count: 1, reactedByCurrentUser: false };
const custom: ReactionSummary = {
  kind: 'custom',
  unicodeEmoji: null,
  customEmoji: { id: '🎉', name: 'party', imageUrl: '/party.png' } as ReactionSummary['customEmoji'],
  count: 1,
  reactedByCurrentUser: false,
};
const person = (userId: string, displayName: string): ReactionUser => ({
  userId,
  displayName,
  username: displayName.toLowerCase(),
  avatarUrl: null,
  isCurrentUser: userId === SELF_ID,
});

describe('which group of a details answer belongs to the emoji', () => {
  it.each([
    ['the unicode one', { unicodeEmoji: '🎉' } as const, 'unicode'],
    ['a custom one whose id reads like the character', { customEmojiId: '🎉' } as const, 'custom'],
  ])('%s', (_, request, kind) => {
    const answer = { reactions: [custom, party].map((group) => ({ ...group, users: [] })) };
    expect(groupOf(answer, request)?.kind).toBe(kind);
  });

  it('nothing when the emoji is gone or the answer carries no list', () => {
    expect(groupOf({ reactions: [] }, { unicodeEmoji: '🎉' })).toBeNull();
    expect(groupOf({} as ReactionDetails, { unicodeEmoji: '🎉' })).toBeNull();
  });
});

describe('who may clear a conversation message’s reactions', () => {
  const summary = (ownerId: string | null) =>
    ({
      id: 'c1',
      members: [SELF_ID, ANN_ID, BOB_ID].map((userId) => ({ userId, isOwner: userId === ownerId })),
    }) as unknown as ConversationSummary;
  it.each([
    ['the author', summary(null), SELF_ID, SELF_ID, true],
    ['the group’s owner', summary(SELF_ID), SELF_ID, ANN_ID, true],
    ['another member', summary(BOB_ID), SELF_ID, ANN_ID, false],
    ['someone signed out', summary(null), null, ANN_ID, false],
    ['with the conversation not loaded', undefined, SELF_ID, ANN_ID, false],
  ])('%s', (_, conversation, selfId, authorId, may) => {
    expect(mayClearConversationReactions(conversation, selfId, authorId)).toBe(may);
  });
});

describe('the list follows the message', () => {
  beforeEach(() => useSettingsStore.setState({ localePreference: 'en' }));
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it('an earlier load answering after a later one is dropped', async () => {
    const answers: ((details: ReactionDetails) => void)[] = [];
    vi.spyOn(messageApi, 'getReactionDetails').mockImplementation(
      () => new Promise<ReactionDetails>((resolve) => answers.push(resolve)),
    );
    const first = message({ reactions: [party] });
    const request = { unicodeEmoji: '🎉' };
    const view = render(<ReactionDetailsWindow message={first} reaction={request} mayManage={false} onClose={() => {}} />);
    expect(screen.getByText('Loading people who reacted...')).toBeTruthy();
    // A change of the message's reactions (the hub's) asks again.
    view.rerender(
      <ReactionDetailsWindow
        message={{ ...first, reactions: [{ ...party, count: 2 }] }}
        reaction={request}
        mayManage={false}
        onClose={() => {}}
      />,
    );
    expect(answers).toHaveLength(2);
    const group = (users: ReactionUser[]) => ({ reactions: [{ ...party, count: users.length, users }] });
    await act(async () => answers[1](group([person(ANN_ID, 'Ann'), person(BOB_ID, 'Bob')])));
    await act(async () => answers[0](group([person(ANN_ID, 'Ann')])));
    expect(screen.getByText('Bob')).toBeTruthy();
    expect(screen.getByText('2 tepki')).toBeTruthy();
    // Without the right to manage, others' rows have no remove button, and no clear all is offered.
    expect(screen.queryByRole('button', { name: 'Remove' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Clear all reactions' })).toBeNull();
  });
});
