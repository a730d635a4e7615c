import { type RefObject, useCallback, useLayoutEffect, useReducer, useRef } from 'react';
import { flushSync } from 'react-dom';
import { RowPositions } from './rowPositions';

export interface RowWindowOptions {
  scroller: RefObject<HTMLElement | null>;
  /** One per row, oldest first; a key stays with its message for as long as the list is shown. */
  keys: readonly number[];
  /** Height assumed for a row not measured yet. */
  estimate: number;
  /** Room above the first row. */
  leadPx: number;
  /** Rows this far outside the viewport are in the page too. */
  overscanPx: number;
  /** Closer to the end than this counts as being at the end. */
  endThresholdPx: number;
  /** While the reader is at the end, new rows and late measurements keep it there. */
  follow: boolean;
  /** The list opens at its end instead of its start. */
  startAtEnd: boolean;
}

export interface WindowRow {
  index: number;
  key: number;
  /** Offset of the row from the top of the list. */
  start: number;
}

export type RowAlign = 'start' | 'center' | 'end';

export interface RowWindow {
  rows: WindowRow[];
  totalSize: number;
  /** Ref for each row's element, which carries `data-index` and `data-key`. */
  measure: (element: HTMLElement | null) => void;
  scrollToIndex: (index: number, align: RowAlign) => void;
}

/** A row the reader is looking at, and where in the viewport its top is. */
interface Anchor {
  key: number;
  index: number;
  offset: number;
}

interface Pin {
  key: number;
  index: number;
  align: RowAlign;
}

interface WindowState {
  options: RowWindowOptions;
  keys: readonly number[] | null;
  positions: RowPositions;
  /** Measured heights by row key; NaN for rows never measured. */
  sizes: Float64Array;
  top: number;
  viewport: number;
  /** The scroll position last set here, to tell the reader's own scrolling from ours. */
  setTop: number | null;
  /** That position was set to keep the anchor's row in place (not for the end or a pin). */
  setForAnchor: boolean;
  atEnd: boolean;
  anchor: Anchor | null;
  pin: Pin | null;
  first: number;
  last: number;
  /** The last scroll went further than a viewport (a drag of the scrollbar, a jump). */
  leapt: boolean;
  /** Rows were added, removed or measured, or the viewport changed, since the place was kept. */
  moved: boolean;
  observer: ResizeObserver | null;
  observed: Set<Element>;
  rerender: () => void;
}

function knownSize(w: WindowState, key: number): number {
  const size = key < w.sizes.length ? w.sizes[key] : Number.NaN;
  return Number.isNaN(size) ? w.options.estimate : size;
}

function rememberSize(w: WindowState, key: number, size: number): void {
  if (key >= w.sizes.length) {
    const grown = new Float64Array(Math.max(key + 1, w.sizes.length * 2)).fill(Number.NaN);
    grown.set(w.sizes);
    w.sizes = grown;
  }
  w.sizes[key] = size;
}

function layOut(w: WindowState): void {
  const keys = w.options.keys;
  if (w.keys === keys) return;
  const sizes = new Float64Array(keys.length);
  for (let i = 0; i < keys.length; i++) sizes[i] = knownSize(w, keys[i]);
  w.positions.reset(sizes);
  w.keys = keys;
  w.moved = true;
}

const maxTop = (w: WindowState) => Math.max(0, w.options.leadPx + w.positions.total() - w.viewport);

/** The index of a remembered row in the current list, or -1 when it left the list. */
function indexOfKey(w: WindowState, key: number, index: number): number {
  const keys = w.options.keys;
  return keys[index] === key ? index : keys.indexOf(key);
}

function range(w: WindowState): [number, number] {
  const { leadPx } = w.options;
  // Rows beyond the viewport only help a reader moving row by row; one leaping through the list
  // would pay for drawing them in every frame and never see them.
  const overscanPx = w.leapt ? 0 : w.options.overscanPx;
  const top = Math.min(w.top, maxTop(w));
  return [w.positions.indexAt(top - leadPx - overscanPx), w.positions.indexAt(top + w.viewport - leadPx + overscanPx)];
}

function capture(w: WindowState): void {
  const count = w.positions.count;
  w.atEnd = maxTop(w) - w.top < w.options.endThresholdPx;
  if (count === 0) {
    w.anchor = null;
    return;
  }
  const index = w.positions.indexAt(w.top - w.options.leadPx);
  w.anchor = { key: w.options.keys[index], index, offset: w.options.leadPx + w.positions.start(index) - w.top };
}

/** The scroll position that keeps the reader's place after rows changed or were measured. */
function wantedTop(w: WindowState): number | null {
  const { leadPx, follow } = w.options;
  if (w.positions.count === 0) return null;
  if (w.atEnd && follow) return maxTop(w);
  if (w.pin) {
    const index = indexOfKey(w, w.pin.key, w.pin.index);
    if (index >= 0) {
      w.pin.index = index;
      const start = leadPx + w.positions.start(index);
      const size = w.positions.size(index);
      if (w.pin.align === 'start') return start;
      if (w.pin.align === 'end') return start + size - w.viewport;
      return start + size / 2 - w.viewport / 2;
    }
    w.pin = null;
  }
  if (w.anchor) {
    let index = indexOfKey(w, w.anchor.key, w.anchor.index);
    if (index > 0 && w.anchor.index === 0 && index + 1 < w.positions.count) {
      // Rows were put in front of the list's first row, which may now lose its header and shrink:
      // the reader's place is kept by the row below it, where it stands now.
      const size = w.positions.size(index);
      index += 1;
      w.anchor = { key: w.options.keys[index], index, offset: w.anchor.offset + size };
    }
    if (index >= 0) {
      w.anchor.index = index;
      w.setForAnchor = true;
      return leadPx + w.positions.start(index) - w.anchor.offset;
    }
  }
  return null;
}

/** Puts the reader back in place; answers whether the rows in the page must change. */
function restore(w: WindowState): boolean {
  const element = w.options.scroller.current;
  // Only a change of the rows moves the reader: their own scrolling is left alone.
  const setForAnchor = w.setForAnchor;
  w.setForAnchor = false;
  const wanted = w.moved ? wantedTop(w) : null;
  const byAnchor = w.setForAnchor;
  w.setForAnchor = setForAnchor;
  w.moved = false;
  if (element && wanted !== null) {
    const top = Math.max(0, Math.min(wanted, maxTop(w)));
    if (Math.abs(top - w.top) >= 1) {
      element.scrollTop = top;
      w.top = element.scrollTop;
      w.setTop = w.top;
      w.setForAnchor = byAnchor;
      const { pin, atEnd, anchor } = w;
      capture(w);
      // Our own move keeps what the reader asked for (the end, a centred row) and the row they
      // were reading: re-anchoring on the row now at the top, often one not measured yet, would
      // let its measurement move everything below it.
      w.pin = pin;
      if (w.setForAnchor) w.anchor = anchor;
      w.atEnd = w.atEnd || (atEnd && w.options.follow);
    }
  }
  const [first, last] = range(w);
  return first !== w.first || last !== w.last;
}

/**
 * A virtual list of our own: rows are placed from a Fenwick tree of their heights, measured by one
 * ResizeObserver whose batch arrives after layout (no forced layout reads), and the reader's place
 * (the end, a row being read, a row asked for) is kept when rows are added above or measured.
 */
export function useRowWindow(options: RowWindowOptions): RowWindow {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const state = useRef<WindowState | null>(null);
  if (!state.current) {
    state.current = {
      options,
      keys: null,
      positions: new RowPositions(),
      sizes: new Float64Array(0),
      // Opening at the end: the first page already holds the last rows, not the first ones.
      top: options.startAtEnd ? Number.MAX_SAFE_INTEGER : 0,
      // Until the viewport is measured, the window's height: the first render then already holds
      // the rows that will be seen, instead of a second pass adding them before the first paint.
      viewport: typeof window === 'undefined' ? 0 : window.innerHeight,
      setTop: null,
      setForAnchor: false,
      atEnd: options.startAtEnd,
      anchor: null,
      pin: null,
      first: 0,
      last: -1,
      leapt: false,
      moved: true,
      observer: null,
      observed: new Set(),
      rerender,
    };
  }
  const w = state.current;
  w.options = options;
  layOut(w);

  const measure = useCallback((element: HTMLElement | null) => {
    const current = state.current as WindowState;
    if (!element || typeof ResizeObserver === 'undefined') return;
    if (!current.observer) current.observer = new ResizeObserver((entries) => onResize(current, entries));
    if (!current.observed.has(element)) {
      current.observed.add(element);
      current.observer.observe(element);
    }
  }, []);

  const scrollToIndex = useCallback((index: number, align: RowAlign) => {
    const current = state.current as WindowState;
    layOut(current);
    const key = current.options.keys[index];
    if (key === undefined) return;
    current.atEnd = align === 'end' && index === current.options.keys.length - 1;
    current.pin = { key, index, align };
    current.moved = true;
    if (restore(current)) current.rerender();
  }, []);

  useLayoutEffect(() => {
    const element = options.scroller.current;
    if (!element) return;
    w.viewport = element.clientHeight;
    const onScroll = () => {
      const top = element.scrollTop;
      const ours = w.setTop !== null && Math.abs(top - w.setTop) < 1;
      w.leapt = !ours && Math.abs(top - Math.min(w.top, maxTop(w))) > w.viewport;
      w.setTop = null;
      w.top = top;
      const { pin, anchor } = w;
      capture(w);
      w.pin = ours ? pin : null;
      if (ours && w.setForAnchor) w.anchor = anchor;
      const [first, last] = range(w);
      // Drawn in this frame: rows coming into view are in the page before it is painted.
      if (first !== w.first || last !== w.last) flushSync(rerender);
    };
    element.addEventListener('scroll', onScroll, { passive: true });
    const viewportObserver =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver(() => {
            if (element.clientHeight === w.viewport) return;
            w.viewport = element.clientHeight;
            w.moved = true;
            if (restore(w)) rerender();
          });
    viewportObserver?.observe(element);
    if (restore(w)) rerender();
    return () => {
      element.removeEventListener('scroll', onScroll);
      viewportObserver?.disconnect();
      w.observer?.disconnect();
      w.observer = null;
      w.observed.clear();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // After every commit: forget rows that left the page, and keep the reader's place.
  useLayoutEffect(() => {
    for (const element of w.observed) {
      if (!element.isConnected) {
        w.observed.delete(element);
        w.observer?.unobserve(element);
      }
    }
    if (restore(w)) rerender();
  });

  const [first, last] = range(w);
  w.first = first;
  w.last = last;
  const rows: WindowRow[] = [];
  const count = w.positions.count;
  if (count > 0) {
    let start = options.leadPx + w.positions.start(first);
    for (let index = first; index <= last && index < count; index++) {
      rows.push({ index, key: options.keys[index], start });
      start += w.positions.size(index);
    }
  }
  return { rows, totalSize: options.leadPx + w.positions.total(), measure, scrollToIndex };
}

function onResize(w: WindowState, entries: ResizeObserverEntry[]): void {
  let changed = false;
  const keys = w.options.keys;
  for (const entry of entries) {
    const element = entry.target as HTMLElement;
    if (!element.isConnected) continue;
    const key = Number(element.dataset.key);
    const index = Number(element.dataset.index);
    const size = entry.borderBoxSize?.[0]?.blockSize ?? entry.contentRect.height;
    if (Number.isNaN(key) || size === 0) continue;
    rememberSize(w, key, size);
    if (w.keys === keys && keys[index] === key) {
      if (w.positions.set(index, size)) {
        changed = true;
        w.moved = true;
      }
    } else {
      // The list changed since this row was drawn: lay it out again from the remembered sizes.
      w.keys = null;
      changed = true;
    }
  }
  if (!changed) return;
  if (w.keys === keys) placeNow(w);
  w.rerender();
}

/**
 * Moves the rows in the page to their measured places before this frame is painted (the batch
 * arrives after layout), so no frame shows rows overlapping; the render that follows writes the
 * same values.
 */
function placeNow(w: WindowState): void {
  const { keys, leadPx } = w.options;
  let container: HTMLElement | null = null;
  for (const element of w.observed) {
    const row = element as HTMLElement;
    const index = Number(row.dataset.index);
    if (!row.isConnected || keys[index] !== Number(row.dataset.key)) continue;
    row.style.transform = `translateY(${leadPx + w.positions.start(index)}px)`;
    container ??= row.parentElement;
  }
  if (container) container.style.height = `${leadPx + w.positions.total()}px`;
  restore(w);
}
