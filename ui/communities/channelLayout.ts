import { collateText } from '../i18n';
import type { Channel, ChannelCategory } from '../state/records';

/** Sorts after everything the service has placed, until the layout save numbers it. */
export const NEW_ITEM_POSITION = Number.MAX_SAFE_INTEGER;

export type LayoutKind = 'category' | 'channel';

export interface LayoutItem {
  kind: LayoutKind;
  id: string;
}

export type DropTarget = { scope: 'top-level'; index: number } | { scope: 'category'; index: number; categoryId: string };

export interface Layout {
  categories: ChannelCategory[];
  channels: Channel[];
}

const byPosition = (a: { position: number; id: string }, b: { position: number; id: string }) =>
  a.position - b.position || collateText(a.id, b.id);

export type TopLevelEntry = { kind: 'category'; item: ChannelCategory } | { kind: 'channel'; item: Channel };

/** Categories and uncategorised channels together, in one order. */
export function topLevelEntries(categories: readonly ChannelCategory[], channels: readonly Channel[]): TopLevelEntry[] {
  const entries: TopLevelEntry[] = [
    ...categories.map((item) => ({ kind: 'category' as const, item })),
    ...channels.filter((channel) => channel.categoryId === null).map((item) => ({ kind: 'channel' as const, item })),
  ];
  return entries.sort((a, b) => byPosition(a.item, b.item));
}

export function channelsOfCategory(channels: readonly Channel[], categoryId: string): Channel[] {
  return channels.filter((channel) => channel.categoryId === categoryId).sort(byPosition);
}

/**
 * The layout after moving one item to a drop target, every position renumbered; null when the
 * move is not possible (unknown item, a category dropped into a category, unknown category).
 * Slot indexes count the list as it stands before the item is taken out.
 */
export function moveLayoutItem(layout: Layout, moved: LayoutItem, target: DropTarget): Layout | null {
  const categoryIds = new Set(layout.categories.map((category) => category.id));
  const top: LayoutItem[] = topLevelEntries(layout.categories, layout.channels).map(({ kind, item }) => ({ kind, id: item.id }));
  const inside = new Map<string, string[]>();
  for (const category of layout.categories) {
    inside.set(
      category.id,
      channelsOfCategory(layout.channels, category.id).map((channel) => channel.id),
    );
  }

  let from: { list: 'top' | string; index: number } | null = null;
  if (moved.kind === 'category') {
    const index = top.findIndex((item) => item.kind === 'category' && item.id === moved.id);
    if (index >= 0) from = { list: 'top', index };
  } else {
    const channel = layout.channels.find((item) => item.id === moved.id);
    if (channel?.categoryId !== null && channel?.categoryId !== undefined) {
      const index = inside.get(channel.categoryId)?.indexOf(channel.id) ?? -1;
      if (index >= 0) from = { list: channel.categoryId, index };
    } else if (channel) {
      const index = top.findIndex((item) => item.kind === 'channel' && item.id === moved.id);
      if (index >= 0) from = { list: 'top', index };
    }
  }
  if (!from) return null;

  if (target.scope === 'category' && (moved.kind === 'category' || !categoryIds.has(target.categoryId))) return null;

  if (from.list === 'top') top.splice(from.index, 1);
  else inside.get(from.list)?.splice(from.index, 1);

  const clamp = (value: number, max: number) => Math.min(Math.max(value, 0), max);
  if (target.scope === 'top-level') {
    let index = target.index;
    if (from.list === 'top' && from.index < index) index -= 1;
    top.splice(clamp(index, top.length), 0, moved);
  } else {
    const list = inside.get(target.categoryId) ?? [];
    let index = target.index;
    if (from.list === target.categoryId && from.index < index) index -= 1;
    list.splice(clamp(index, list.length), 0, moved.id);
  }

  const categoryPositions = new Map<string, number>();
  const channelPlaces = new Map<string, { categoryId: string | null; position: number }>();
  top.forEach((item, position) => {
    if (item.kind === 'category') categoryPositions.set(item.id, position);
    else channelPlaces.set(item.id, { categoryId: null, position });
  });
  for (const [categoryId, ids] of inside) ids.forEach((id, position) => channelPlaces.set(id, { categoryId, position }));

  return {
    categories: layout.categories.map((category) => ({
      ...category,
      position: categoryPositions.get(category.id) ?? category.position,
    })),
    channels: layout.channels.map((channel) => ({ ...channel, ...(channelPlaces.get(channel.id) ?? {}) })),
  };
}

// ---- Marks of a channel row ----

export interface ChannelMarks {
  selected: boolean;
  connected: boolean;
  unread: boolean;
  /** The text shown in the row's badge, or null for none. */
  badge: string | null;
  badgeKind: 'mentions' | 'people' | 'connected' | null;
}

export interface ChannelMarkInputs {
  activeChannelId: string | null;
  voiceChannelId: string | null;
  unreadCount: number;
  mentionCount: number;
  peopleCount: number;
  connectedLabel: string;
}

export const MAX_SHOWN_MENTIONS = 99;

export function mentionBadge(count: number): string | null {
  if (!(count > 0)) return null;
  return count > MAX_SHOWN_MENTIONS ? `${MAX_SHOWN_MENTIONS}+` : String(count);
}

export function channelMarks(channel: Pick<Channel, 'id' | 'type'>, input: ChannelMarkInputs): ChannelMarks {
  const selected = channel.id === input.activeChannelId;
  const connected = channel.type === 'voice' && channel.id === input.voiceChannelId;
  const unread = channel.type === 'text' && !selected && input.unreadCount > 0;
  if (channel.type === 'voice') {
    if (connected && input.activeChannelId !== null && !selected) {
      return { selected, connected, unread, badge: input.connectedLabel, badgeKind: 'connected' };
    }
    if (input.peopleCount > 0) return { selected, connected, unread, badge: String(input.peopleCount), badgeKind: 'people' };
    return { selected, connected, unread, badge: null, badgeKind: null };
  }
  const badge = mentionBadge(input.mentionCount);
  return { selected, connected, unread, badge, badgeKind: badge ? 'mentions' : null };
}

/** Initials of a server without an icon: first letters of its first two words. */
export function serverInitials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => word.charAt(0))
    .join('')
    .toLocaleUpperCase();
}

export const MAX_TOPIC_LENGTH = 120;

/** Keeps a menu of the given reach inside the window. */
export function placeMenu(
  x: number,
  y: number,
  reach: { right: number; bottom: number },
  view: { width: number; height: number },
) {
  return { x: Math.max(0, Math.min(x, view.width - reach.right)), y: Math.max(0, Math.min(y, view.height - reach.bottom)) };
}

export const DRAG_START_DISTANCE = 6;

export function passedDragThreshold(start: { x: number; y: number }, now: { x: number; y: number }): boolean {
  return Math.hypot(now.x - start.x, now.y - start.y) >= DRAG_START_DISTANCE;
}

/** The drop target an element under the pointer stands for, read from its data attributes. */
export function dropTargetOf(element: Element | null, dragged: LayoutKind): DropTarget | null {
  let node: Element | null = element;
  while (node) {
    const scope = node.getAttribute('data-drop-scope');
    if (scope === 'top-level' || scope === 'category') {
      const index = Number(node.getAttribute('data-drop-index'));
      const categoryId = node.getAttribute('data-drop-category');
      if (scope === 'top-level') return { scope, index };
      // Only top-level places take a category.
      return dragged === 'channel' && categoryId ? { scope, index, categoryId } : null;
    }
    node = node.parentElement;
  }
  return null;
}

export function sameTarget(a: DropTarget | null, b: DropTarget | null): boolean {
  if (!a || !b) return a === b;
  return (
    a.scope === b.scope &&
    a.index === b.index &&
    (a.scope === 'top-level' || (b.scope === 'category' && a.categoryId === b.categoryId))
  );
}
