import { describe, expect, it } from 'vitest';
import type { Message } from '../state/records';
import { readOptionalMessage, readPins, readReactions, readSearchPage } from './readers';

const msg = (id: string, content = `text ${id}`) => ({ id, content }) as unknown as Message;
const a = msg('a');
const b = msg('b');

describe('pins answers', () => {
  it.each<[string, unknown, Message[]]>([
    ['a plain list', [a, b], [a, b]],
    ['an object with messages', { messages: [a] }, [a]],
    ['an object with items', { items: [b] }, [b]],
    ['messages preferred over items', { messages: [a], items: [b] }, [a]],
    ['a non-list messages falls back to items', { messages: 'a', items: [b] }, [b]],
    ['elements without a string id dropped', [a, { id: 7 }, null, 'b', { content: 'x' }], [a]],
    ['an object with neither', { pins: [a] }, []],
    ['null', null, []],
    ['text', 'oops', []],
    ['undefined (empty body)', undefined, []],
  ])('%s', (_shape, answer, pins) => {
    expect(readPins(answer)).toEqual(pins);
  });
});

describe('search answers', () => {
  it.each<[string, unknown, Array<[string, string]>, string | null]>([
    [
      'messages with beforeMessageId',
      { messages: [a, b], beforeMessageId: 'a' },
      [
        ['a', 'text a'],
        ['b', 'text b'],
      ],
      'a',
    ],
    ['a plain list has no cursor', [a], [['a', 'text a']], null],
    ['results with nextCursor', { results: [a], nextCursor: 'n1' }, [['a', 'text a']], 'n1'],
    ['items with cursor', { items: [b], cursor: 'c1' }, [['b', 'text b']], 'c1'],
    ['the first text cursor wins', { results: [a], nextCursor: 5, beforeMessageId: 'x', cursor: 'y' }, [['a', 'text a']], 'x'],
    ['nextCursor beats beforeMessageId', { messages: [a], nextCursor: 'n', beforeMessageId: 'x' }, [['a', 'text a']], 'n'],
    ['a blank cursor means no more', { messages: [a], beforeMessageId: '' }, [['a', 'text a']], null],
    ['results preferred over messages', { results: [a], messages: [b] }, [['a', 'text a']], null],
    ['wrapped elements with an excerpt', { results: [{ message: a, excerpt: '…hit…' }] }, [['a', '…hit…']], null],
    [
      'a blank excerpt is derived from the content',
      [{ message: msg('c', '  found it  '), excerpt: '   ' }],
      [['c', 'found it']],
      null,
    ],
    ['no content gives an empty excerpt', [msg('d', '   ')], [['d', '']], null],
    [
      'elements without a message id dropped',
      [{ message: { content: 'x' } }, { excerpt: 'x' }, { id: 1 }, null, 3, b],
      [['b', 'text b']],
      null,
    ],
    ['an element whose message is not an object is read as a message itself', [{ id: 'w', message: 'a' }], [['w', '']], null],
    ['an object with no list', { total: 3, nextCursor: 'n' }, [], 'n'],
    ['null', null, [], null],
    ['text', 'nope', [], null],
  ])('%s', (_shape, answer, results, cursor) => {
    const page = readSearchPage(answer);
    expect(page.results.map((r) => [r.message.id, r.excerpt])).toEqual(results);
    expect(page.nextCursor).toBe(cursor);
  });

  it('cuts a long content to 177 characters plus an ellipsis, never splitting an emoji', () => {
    const long = '🔥'.repeat(200);
    const [result] = readSearchPage([msg('e', long)]).results;
    expect(Array.from(result.excerpt)).toHaveLength(180);
    expect(result.excerpt).toBe('🔥'.repeat(177) + '...');
    expect(readSearchPage([msg('f', 'x'.repeat(180))]).results[0].excerpt).toBe('x'.repeat(180));
  });
});

describe('reaction and pin answers', () => {
  it.each<[string, unknown, unknown]>([
    ['a list', { reactions: [] }, []],
    ['no reactions member', {}, null],
    ['a non-list reactions', { reactions: {} }, null],
    ['empty body', undefined, null],
    ['a bare list', [], null],
  ])('reactions from %s', (_shape, answer, reactions) => {
    expect(readReactions(answer)).toEqual(reactions);
  });

  it.each<[string, unknown, unknown]>([
    ['a message', a, a],
    ['empty body', undefined, null],
    ['an empty object', {}, null],
    ['a list', [a], null],
  ])('pinned message from %s', (_shape, answer, message) => {
    expect(readOptionalMessage(answer)).toEqual(message);
  });
});
