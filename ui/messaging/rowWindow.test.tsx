import { act, cleanup, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type RowAlign, type RowWindow, useRowWindow } from './useRowWindow';

// happy-dom lays nothing out: the viewport's height is given, and row heights arrive through a
// ResizeObserver the test delivers, as the browser would after laying the rows out.

const VIEWPORT = 500;
const ESTIMATE = 50;
const LEAD = 40;

let observers: Set<HeldObserver>;

class HeldObserver {
  readonly targets = new Set<Element>();
  constructor(private readonly callback: ResizeObserverCallback) {
    observers.add(this);
  }
  observe(target: Element) {
    this.targets.add(target);
  }
  unobserve(target: Element) {
    this.targets.delete(target);
  }
  disconnect() {
    this.targets.clear();
    observers.delete(this);
  }
  deliver(heightOf: (key: number) => number) {
    const entries = [...this.targets]
      .filter((target) => (target as HTMLElement).dataset.key !== undefined)
      .map((target) => {
        const blockSize = heightOf(Number((target as HTMLElement).dataset.key));
        return {
          target,
          borderBoxSize: [{ blockSize, inlineSize: 600 }],
          contentRect: { height: blockSize },
        } as unknown as ResizeObserverEntry;
      });
    if (entries.length > 0) this.callback(entries, this);
  }
}

/** The browser lays out the rows now in the page; rows are `heightOf(key)` tall. */
function layOutRows(heightOf: (key: number) => number) {
  act(() => {
    for (const observer of [...observers]) observer.deliver(heightOf);
  });
}

beforeEach(() => {
  observers = new Set();
  vi.stubGlobal('ResizeObserver', HeldObserver);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === 'scroller' ? VIEWPORT : 0;
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const range = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => from + i);

let view: RowWindow;
let scroller: HTMLElement;

function List({ keys, follow = true, startAtEnd = true }: { keys: readonly number[]; follow?: boolean; startAtEnd?: boolean }) {
  const element = useRef<HTMLDivElement>(null);
  view = useRowWindow({
    scroller: element,
    keys,
    estimate: ESTIMATE,
    leadPx: LEAD,
    overscanPx: 100,
    endThresholdPx: 120,
    follow,
    startAtEnd,
  });
  return (
    <div ref={element} data-testid="scroller">
      <div style={{ height: view.totalSize }}>
        {view.rows.map((row) => (
          <div key={row.key} ref={view.measure} data-index={row.index} data-key={row.key} data-start={row.start} />
        ))}
      </div>
    </div>
  );
}

function show(keys: readonly number[], options: { follow?: boolean; startAtEnd?: boolean } = {}) {
  const result = render(<List keys={keys} {...options} />);
  scroller = result.getByTestId('scroller');
  return (next: readonly number[], nextOptions = options) => result.rerender(<List keys={next} {...nextOptions} />);
}

function scrollBy(px: number) {
  act(() => {
    scroller.scrollTop += px;
    scroller.dispatchEvent(new Event('scroll'));
  });
}

/** Where the row of `key` stands in the viewport. */
function placeOf(key: number): number {
  const row = view.rows.find((r) => r.key === key);
  if (!row) throw new Error(`row ${key} is not in the page`);
  return row.start - scroller.scrollTop;
}

const rowAtTop = () => (view.rows.find((r) => r.start + ESTIMATE > scroller.scrollTop) ?? view.rows[0]).key;

describe('the virtual row window', () => {
  it('opens at the end of a long list with only the last rows in the page, and stays there as they are measured', () => {
    show(range(0, 50_000));
    expect(scroller.scrollTop).toBe(LEAD + 50_000 * ESTIMATE - VIEWPORT);
    expect(view.rows.at(-1)?.index).toBe(49_999);
    expect(view.rows.length).toBeLessThan(20);
    layOutRows((key) => 80 + (key % 3) * 10);
    expect(scroller.scrollTop).toBe(view.totalSize - VIEWPORT);
    expect(view.rows.at(-1)?.index).toBe(49_999);
  });

  it('keeps the row being read in place while rows above it are measured and older rows are put in front', () => {
    const rerender = show(range(1000, 1300));
    scrollBy(-3000);
    const read = rowAtTop();
    const place = placeOf(read);
    // Reading upwards: the rows coming in above were shorter than assumed.
    layOutRows(() => 30);
    expect(placeOf(read)).toBe(place);
    scrollBy(-200);
    const next = rowAtTop();
    const nextPlace = placeOf(next);
    rerender(range(950, 1300));
    expect(placeOf(next)).toBe(nextPlace);
  });

  it('at the top, keeps the second row in place when older rows come in front and the first row shrinks', () => {
    const rerender = show(range(100, 200));
    scrollBy(-scroller.scrollTop);
    layOutRows(() => 60);
    const place = placeOf(101);
    // The first row had a header; with older rows of its author in front of it, it has none.
    rerender(range(50, 200));
    layOutRows((key) => (key === 100 ? 30 : 60));
    layOutRows((key) => (key === 100 ? 30 : 60));
    expect(placeOf(101)).toBe(place);
  });

  it('draws only the rows in view while the reader leaps through the list, and the rows around them again once it reads on', () => {
    show(range(0, 10_000), { startAtEnd: false });
    scrollBy(200_000);
    const inView = (row: { start: number }) =>
      row.start + ESTIMATE > scroller.scrollTop && row.start < scroller.scrollTop + VIEWPORT;
    expect(view.rows.length).toBeGreaterThan(0);
    expect(view.rows.every(inView)).toBe(true);
    scrollBy(60);
    expect(view.rows.some((row) => row.start + ESTIMATE <= scroller.scrollTop)).toBe(true);
    expect(view.rows.some((row) => row.start >= scroller.scrollTop + VIEWPORT)).toBe(true);
  });

  it.each([
    { name: 'at the end it follows new rows', from: 0, follows: true },
    { name: 'scrolled up it stays on the row being read', from: -1000, follows: false },
    { name: 'at the end it stays put while following is off', from: 0, follows: false, follow: false },
  ])('$name', ({ from, follows, follow = true }) => {
    const rerender = show(range(0, 100), { follow });
    scrollBy(from);
    const read = rowAtTop();
    const place = placeOf(read);
    rerender(range(0, 103), { follow });
    layOutRows(() => 70);
    if (follows) expect(scroller.scrollTop).toBe(view.totalSize - VIEWPORT);
    else expect(placeOf(read)).toBe(place);
  });

  it.each<[RowAlign, (start: number, size: number) => number]>([
    ['center', (start, size) => start + size / 2 - VIEWPORT / 2],
    ['start', (start) => start],
  ])('brings a row asked for to the %s of the viewport, also after the rows around it are measured', (align, expected) => {
    show(range(0, 2000), { startAtEnd: false, follow: false });
    act(() => view.scrollToIndex(700, align));
    layOutRows((key) => (key < 700 ? 90 : 60));
    const row = view.rows.find((r) => r.index === 700);
    expect(row).toBeDefined();
    expect(scroller.scrollTop).toBe(expected(row!.start, 60));
  });
});
