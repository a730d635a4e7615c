import { describe, expect, it } from 'vitest';
import {
  NEW_ITEM_POSITION,
  channelMarks,
  channelsOfCategory,
  dropTargetOf,
  moveLayoutItem,
  passedDragThreshold,
  serverInitials,
  topLevelEntries,
  type DropTarget,
  type Layout,
  type LayoutItem,
} from './channelLayout';
import { category, channel } from './testRecords';

// Top level: lobby (channel), A (category: a1 a2 a3), rules (channel), B (category: b1).
function layout(): Layout {
  return {
    categories: [category('B', 3), category('A', 1)],
    channels: [
      channel('a3', 'A', 2),
      channel('rules', null, 2),
      channel('a1', 'A', 0),
      channel('lobby', null, 0),
      channel('a2', 'A', 1),
      channel('b1', 'B', 0),
    ],
  };
}

function describeLayout(result: Layout | null): string {
  if (!result) return 'nothing';
  return topLevelEntries(result.categories, result.channels)
    .map((entry) =>
      entry.kind === 'channel'
        ? entry.item.id
        : `${entry.item.id}[${channelsOfCategory(result.channels, entry.item.id)
            .map((c) => c.id)
            .join(' ')}]`,
    )
    .join(' ');
}

describe('the tree order', () => {
  it('mixes categories and top-level channels by position, ties by id', () => {
    expect(describeLayout(layout())).toBe('lobby A[a1 a2 a3] rules B[b1]');
    const tied = { categories: [category('z', 1)], channels: [channel('c10', null, 1), channel('c9', null, 1)] };
    expect(describeLayout(tied)).toBe('c9 c10 z[]');
  });
});

describe('moving a layout item', () => {
  const cases: Array<{ name: string; item: LayoutItem; target: DropTarget; result: string }> = [
    {
      name: 'first top-level item onto the last slot',
      item: { kind: 'channel', id: 'lobby' },
      target: { scope: 'top-level', index: 4 },
      result: 'A[a1 a2 a3] rules B[b1] lobby',
    },
    {
      name: 'first top-level item between the second and third',
      item: { kind: 'channel', id: 'lobby' },
      target: { scope: 'top-level', index: 2 },
      result: 'A[a1 a2 a3] lobby rules B[b1]',
    },
    {
      name: 'first channel of a category onto its last slot',
      item: { kind: 'channel', id: 'a1' },
      target: { scope: 'category', categoryId: 'A', index: 3 },
      result: 'lobby A[a2 a3 a1] rules B[b1]',
    },
    {
      name: 'first channel of a category between its second and third',
      item: { kind: 'channel', id: 'a1' },
      target: { scope: 'category', categoryId: 'A', index: 2 },
      result: 'lobby A[a2 a1 a3] rules B[b1]',
    },
    {
      name: 'a channel onto its own slot',
      item: { kind: 'channel', id: 'a2' },
      target: { scope: 'category', categoryId: 'A', index: 1 },
      result: 'lobby A[a1 a2 a3] rules B[b1]',
    },
    {
      name: 'across categories, between the first and second',
      item: { kind: 'channel', id: 'b1' },
      target: { scope: 'category', categoryId: 'A', index: 1 },
      result: 'lobby A[a1 b1 a2 a3] rules B[]',
    },
    {
      name: 'a top-level channel into a category',
      item: { kind: 'channel', id: 'rules' },
      target: { scope: 'category', categoryId: 'B', index: 0 },
      result: 'lobby A[a1 a2 a3] B[rules b1]',
    },
    {
      name: 'out of a category to the top level',
      item: { kind: 'channel', id: 'a3' },
      target: { scope: 'top-level', index: 0 },
      result: 'a3 lobby A[a1 a2] rules B[b1]',
    },
    {
      name: 'a category up',
      item: { kind: 'category', id: 'B' },
      target: { scope: 'top-level', index: 0 },
      result: 'B[b1] lobby A[a1 a2 a3] rules',
    },
    {
      name: 'a category down, indexes beyond the end clamped',
      item: { kind: 'category', id: 'A' },
      target: { scope: 'top-level', index: 99 },
      result: 'lobby rules B[b1] A[a1 a2 a3]',
    },
    {
      name: 'a category into a category',
      item: { kind: 'category', id: 'A' },
      target: { scope: 'category', categoryId: 'B', index: 0 },
      result: 'nothing',
    },
    {
      name: 'into a category that does not exist',
      item: { kind: 'channel', id: 'lobby' },
      target: { scope: 'category', categoryId: 'gone', index: 0 },
      result: 'nothing',
    },
    {
      name: 'an unknown item',
      item: { kind: 'channel', id: 'gone' },
      target: { scope: 'top-level', index: 0 },
      result: 'nothing',
    },
  ];

  it.each(cases)('$name', ({ item, target, result }) => {
    expect(describeLayout(moveLayoutItem(layout(), item, target))).toBe(result);
  });

  it('renumbers both lists and keeps every category and channel', () => {
    const moved = moveLayoutItem(layout(), { kind: 'channel', id: 'a1' }, { scope: 'top-level', index: 1 })!;
    expect(moved.categories.map((c) => [c.id, c.position])).toEqual([
      ['B', 4],
      ['A', 2],
    ]);
    const places = Object.fromEntries(moved.channels.map((c) => [c.id, [c.categoryId, c.position]]));
    expect(places).toEqual({ lobby: [null, 0], a1: [null, 1], a2: ['A', 0], a3: ['A', 1], rules: [null, 3], b1: ['B', 0] });
  });

  it('places a new item, added with the largest position, at its target slot', () => {
    const start = layout();
    start.channels.push(channel('fresh', null, NEW_ITEM_POSITION));
    const placed = moveLayoutItem(start, { kind: 'channel', id: 'fresh' }, { scope: 'top-level', index: 1 });
    expect(describeLayout(placed)).toBe('lobby fresh A[a1 a2 a3] rules B[b1]');
  });
});

describe('drag helpers', () => {
  it('turns a press into a drag after 6 pixels in a straight line', () => {
    expect(passedDragThreshold({ x: 0, y: 0 }, { x: 4, y: 4 })).toBe(false);
    expect(passedDragThreshold({ x: 0, y: 0 }, { x: 5, y: 4 })).toBe(true);
    expect(passedDragThreshold({ x: 10, y: 10 }, { x: 10, y: 16 })).toBe(true);
  });

  it('takes the innermost target under the pointer; a category only takes top-level places', () => {
    document.body.innerHTML = `
      <div data-drop-scope="top-level" data-drop-index="2" id="slot"></div>
      <div data-drop-scope="category" data-drop-index="3" data-drop-category="A" id="area">
        <div data-drop-scope="category" data-drop-index="1" data-drop-category="A"><span id="row">#a2</span></div>
        <p id="empty"></p>
      </div>`;
    const at = (id: string) => document.getElementById(id);
    expect(dropTargetOf(at('row'), 'channel')).toEqual({ scope: 'category', index: 1, categoryId: 'A' });
    expect(dropTargetOf(at('empty'), 'channel')).toEqual({ scope: 'category', index: 3, categoryId: 'A' });
    expect(dropTargetOf(at('row'), 'category')).toBeNull();
    expect(dropTargetOf(at('slot'), 'category')).toEqual({ scope: 'top-level', index: 2 });
    expect(dropTargetOf(document.body, 'channel')).toBeNull();
  });
});

describe('channel row marks', () => {
  const base = {
    activeChannelId: 'other',
    voiceChannelId: null,
    unreadCount: 0,
    mentionCount: 0,
    peopleCount: 0,
    connectedLabel: 'Connected',
  };
  const text = { id: 't', type: 'text' as const };
  const voice = { id: 'v', type: 'voice' as const };

  it.each([
    { name: 'unread text channel', ch: text, input: { unreadCount: 3 }, unread: true, badge: null },
    {
      name: 'selected text channel is never unread',
      ch: text,
      input: { unreadCount: 3, activeChannelId: 't' },
      unread: false,
      badge: null,
    },
    { name: 'mentions shown as a count', ch: text, input: { mentionCount: 7 }, unread: false, badge: '7' },
    { name: '99 mentions', ch: text, input: { mentionCount: 99 }, unread: false, badge: '99' },
    { name: '150 mentions', ch: text, input: { mentionCount: 150 }, unread: false, badge: '99+' },
    { name: 'voice channel with people', ch: voice, input: { peopleCount: 2 }, unread: false, badge: '2' },
    {
      name: 'connected voice channel while another is selected',
      ch: voice,
      input: { peopleCount: 2, voiceChannelId: 'v' },
      unread: false,
      badge: 'Connected',
    },
    {
      name: 'connected voice channel on screen',
      ch: voice,
      input: { peopleCount: 2, voiceChannelId: 'v', activeChannelId: 'v' },
      unread: false,
      badge: '2',
    },
    { name: 'voice channels carry no unread mark', ch: voice, input: { unreadCount: 4 }, unread: false, badge: null },
  ])('$name', ({ ch, input, unread, badge }) => {
    const marks = channelMarks(ch, { ...base, ...input });
    expect(marks.unread).toBe(unread);
    expect(marks.badge).toBe(badge);
  });

  it('makes initials from the first two words', () => {
    expect(serverInitials('Mirvest Lounge of Friends')).toBe('ML');
    expect(serverInitials('  solo ')).toBe('S');
  });
});
