import { describe, expect, it } from 'vitest';
import { KeyedList } from '../state/keyedList';
import type { ConversationSummary, Notification, Server, ServerMember } from '../state/records';
import {
  compareContacts,
  conversationTitle,
  lastMessagePreview,
  matchesInbox,
  sharedServerLabel,
  sharedServersOf,
  unreadByConversation,
} from './contacts';
import { nextSelection } from './selection';

function summary(id: string, changes: Partial<ConversationSummary> = {}): ConversationSummary {
  return {
    id,
    type: 'direct',
    name: null,
    members: [
      { userId: 'me', username: 'me', displayName: 'Me', avatarUrl: null, status: 'online', isOwner: false },
      { userId: 'u2', username: 'cem', displayName: 'Cem', avatarUrl: null, status: 'online', isOwner: false },
    ],
    lastMessage: null,
    lastMessageAt: null,
    updatedAt: '2026-01-01T00:00:00Z',
    ...changes,
  };
}

const member = (userId: string, displayName: string) => ({
  userId,
  username: userId,
  displayName,
  avatarUrl: null,
  status: 'online' as const,
  isOwner: false,
});

describe('people and conversation labels', () => {
  it.each([
    [[], 'Ortak sunucu yok'],
    [['Lounge'], 'Lounge'],
    [['Lab', 'Lounge'], 'Lab ve Lounge'],
    [['A', 'B', 'C', 'D', 'E'], 'A, B +3'],
  ])('shared servers %j read %s', (names, label) => {
    expect(sharedServerLabel(names)).toBe(label);
  });

  it('shared servers are the loaded member lists holding the person, by name', () => {
    const server = (id: string, name: string) => ({ id, name }) as Server;
    const list = (...ids: string[]) =>
      KeyedList.from(
        ids.map((userId) => ({ userId }) as ServerMember),
        (m) => m.userId,
      );
    const servers = [server('s1', 'Zeta'), server('s2', 'alpha'), server('s3', 'Mid')];
    const members = { s1: list('u2'), s2: list('u2', 'u3'), s3: list('u3') };
    expect(sharedServersOf('u2', servers, members).map((s) => s.name)).toEqual(['alpha', 'Zeta']);
    expect(sharedServersOf('nobody', servers, members)).toEqual([]);
  });

  it.each([
    ['a trimmed name wins', summary('c', { name: '  Study circle ' }), 'Study circle'],
    ['a direct line is the other person', summary('c'), 'Cem'],
    ['a direct line with only oneself falls to the first member', summary('c', { members: [member('me', 'Me')] }), 'Me'],
    [
      'a group is its first three names',
      summary('c', {
        type: 'group',
        members: [member('a', 'Ada'), member('b', 'Bora'), member('c', 'Cem'), member('d', 'Deniz')],
      }),
      'Ada, Bora, Cem',
    ],
    ['nothing to name it by', summary('c', { type: 'group', members: [] }), null],
  ])('title: %s', (_case, conversation, title) => {
    expect(conversationTitle(conversation, 'me')).toBe(title);
  });

  it('the last message is collapsed and cut to 55 characters and an ellipsis beyond 56', () => {
    const last = (content: string) =>
      summary('c', { lastMessage: { authorDisplayName: 'Ada', content } as ConversationSummary['lastMessage'] });
    const sixty = 'x'.repeat(55); // "Ada: " + 55 = 60 characters
    expect(lastMessagePreview(last(sixty))).toBe(`Ada: ${'x'.repeat(50)}…`);
    expect(lastMessagePreview(last(sixty))).toHaveLength(56);
    expect(lastMessagePreview(last('x'.repeat(51)))).toBe(`Ada: ${'x'.repeat(51)}`);
    expect(lastMessagePreview(last('  hello \n\n  there  '))).toBe('Ada: hello there');
    expect(lastMessagePreview(summary('c'))).toBeNull();
  });

  it('the inbox matches title and last message, under its filter', () => {
    const group = summary('g', {
      type: 'group',
      lastMessage: { content: 'Pizza on Friday' } as ConversationSummary['lastMessage'],
    });
    expect(matchesInbox(group, 'Weekend', '  PIZZA ', 'all')).toBe(true);
    expect(matchesInbox(group, 'Weekend', 'week', 'group')).toBe(true);
    expect(matchesInbox(group, 'Weekend', '', 'direct')).toBe(false);
    expect(matchesInbox(group, 'Weekend', 'tuesday', 'all')).toBe(false);
  });

  it('contacts go online, idle, do not disturb, offline, then by name; unknown presence is offline', () => {
    const people = [
      { status: 'offline', displayName: 'Ada' },
      { status: 'dnd', displayName: 'Bora' },
      { status: 'weird', displayName: 'Aaron' },
      { status: 'online', displayName: 'Zed' },
      { status: 'idle', displayName: 'Cem' },
      { status: 'online', displayName: 'deniz' },
    ] as Parameters<typeof compareContacts>[0][];
    expect(people.sort(compareContacts).map((p) => p.displayName)).toEqual(['deniz', 'Zed', 'Cem', 'Bora', 'Aaron', 'Ada']);
  });

  it('badges count the unread notifications of each conversation', () => {
    const n = (conversationId: string | null, isRead: boolean) => ({ conversationId, isRead }) as Notification;
    expect(
      unreadByConversation([n('c1', false), n('c1', false), n('c1', false), n('c1', true), n('c2', false), n(null, false)]),
    ).toEqual({
      c1: 3,
      c2: 1,
    });
  });
});

describe('which conversation the friends workspace shows', () => {
  const sorted = [summary('newest'), summary('older')];
  const none = () => null;
  it.each([
    [
      'nothing chosen: the newest',
      { conversationId: null, contact: null },
      sorted,
      none,
      { conversationId: 'newest', contact: null },
    ],
    ['a valid choice stays', { conversationId: 'older', contact: null }, sorted, none, null],
    [
      'a conversation gone: the newest',
      { conversationId: 'left', contact: null },
      sorted,
      none,
      { conversationId: 'newest', contact: null },
    ],
    ['no conversations: nothing', { conversationId: 'left', contact: null }, [], none, { conversationId: null, contact: null }],
    [
      'a draft contact without a conversation stays',
      { conversationId: null, contact: { userId: 'u9', directConversationId: null } },
      sorted,
      none,
      null,
    ],
    [
      'a draft contact whose conversation is known opens it',
      { conversationId: null, contact: { userId: 'u9', directConversationId: null } },
      sorted,
      (userId: string) => (userId === 'u9' ? 'dm9' : null),
      { conversationId: 'dm9', contact: null },
    ],
  ])('%s', (_case, selection, list, lookup, expected) => {
    expect(nextSelection(selection, list, lookup)).toEqual(expected);
  });
});
