import { describe, expect, it } from 'vitest';
import { RowPositions } from './rowPositions';

/** The same answers worked out the slow way, row by row. */
function naive(sizes: number[]) {
  const start = (index: number) => sizes.slice(0, index).reduce((a, b) => a + b, 0);
  const indexAt = (offset: number) => {
    let sum = 0;
    for (let i = 0; i < sizes.length; i++) {
      sum += sizes[i];
      if (offset < sum) return i;
    }
    return sizes.length - 1;
  };
  return { start, indexAt };
}

describe('row positions', () => {
  it('answers starts and the row at an offset like a walk over every row, through changes of heights', () => {
    // A length that is not a power of two, so that the top of the tree is only partly filled.
    const sizes = Array.from({ length: 37 }, (_, i) => 20 + ((i * 17) % 50));
    const positions = new RowPositions(sizes);
    for (const [index, size] of [
      [0, 90],
      [36, 5],
      [17, 44],
      [31, 120],
      [17, 44],
    ] as const) {
      sizes[index] = size;
      positions.set(index, size);
      const slow = naive(sizes);
      expect(positions.total()).toBe(slow.start(sizes.length));
      for (let i = 0; i <= sizes.length; i++) expect(positions.start(i)).toBe(slow.start(i));
      for (let offset = -10; offset < slow.start(sizes.length) + 10; offset += 7)
        expect(positions.indexAt(offset)).toBe(slow.indexAt(offset));
    }
  });

  it('finds the row at the exact border of two rows, and answers whether a height changed', () => {
    const positions = new RowPositions([10, 20, 30]);
    expect([positions.indexAt(9.5), positions.indexAt(10), positions.indexAt(29.9), positions.indexAt(30)]).toEqual([0, 1, 1, 2]);
    expect(positions.set(1, 20)).toBe(false);
    expect(positions.set(1, 25)).toBe(true);
    expect(positions.start(2)).toBe(35);
  });

  it('is laid out again whole when the list grows past its room, and stays usable when empty', () => {
    const positions = new RowPositions();
    expect([positions.count, positions.total(), positions.indexAt(100)]).toEqual([0, 0, 0]);
    const sizes = Array.from({ length: 1000 }, (_, i) => (i % 2 ? 40 : 60));
    positions.reset(sizes);
    expect(positions.count).toBe(1000);
    expect(positions.total()).toBe(50_000);
    expect(positions.start(501)).toBe(25_060);
    expect(positions.indexAt(25_059)).toBe(500);
    positions.reset([5, 5]);
    expect([positions.count, positions.total(), positions.indexAt(1_000)]).toEqual([2, 10, 1]);
  });
});
