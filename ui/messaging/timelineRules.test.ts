import { describe, expect, it } from 'vitest';
import { isUnreadMarked, startsGroup } from './timelineRules';
import { ANN_ID, BOB_ID, SELF_ID, message } from './testFixtures';

const at = (seconds: number) => new Date(Date.UTC(2026, 0, 1, 10, 0, 0) + seconds * 1000).toISOString();

describe('grouping rows', () => {
  it.each([
    ['the first row', undefined, message({ createdAt: at(0) }), true],
    ['same author 300 seconds later', message({ createdAt: at(0) }), message({ createdAt: at(300) }), false],
    ['same author 301 seconds later', message({ createdAt: at(0) }), message({ createdAt: at(301) }), true],
    ['same author at once', message({ createdAt: at(0) }), message({ createdAt: at(0) }), false],
    ['another author at once', message({ createdAt: at(0) }), message({ authorId: BOB_ID, createdAt: at(1) }), true],
    ['an unreadable time', message({ createdAt: at(0) }), message({ createdAt: 'soon' }), true],
  ])('%s: header %s', (_name, previous, current, header) => {
    expect(startsGroup(previous, current)).toBe(header);
  });
});

describe('the unread mark', () => {
  const marks = { selfId: SELF_ID, joinedAt: at(-1000), firstUnreadMessageId: 'first', firstUnreadAt: at(10) };
  it.each([
    ['the first unread message', message({ id: 'first', createdAt: at(5) }), marks, true],
    ['a message after the first unread time', message({ createdAt: at(11) }), marks, true],
    ['a message at or before it', message({ createdAt: at(10) }), marks, false],
    ['the user\u2019s own message', message({ authorId: SELF_ID, createdAt: at(11) }), marks, false],
    ['a message from before joining', message({ id: 'first', createdAt: at(-2000) }), marks, false],
    ['a message with no valid time', message({ id: 'first', createdAt: 'x' }), marks, false],
    [
      'without markers',
      message({ createdAt: at(11) }),
      { ...marks, firstUnreadMessageId: undefined, firstUnreadAt: undefined },
      false,
    ],
    ['unknown join time', message({ authorId: ANN_ID, createdAt: at(11) }), { ...marks, joinedAt: null }, true],
  ])('%s: %s', (_name, row, given, marked) => {
    expect(isUnreadMarked(row, given)).toBe(marked);
  });
});
