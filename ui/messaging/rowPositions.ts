/**
 * Where each row of a long list starts, kept as a Fenwick tree of row heights: changing one
 * height, the start of a row and the row at an offset all cost O(log n), so measuring the rows
 * that come into view does not lay out the tens of thousands of rows after them again.
 */
export class RowPositions {
  private sizes: Float64Array;
  private tree: Float64Array;
  private length = 0;

  constructor(sizes: ArrayLike<number> = []) {
    this.sizes = new Float64Array(Math.max(16, sizes.length));
    this.tree = new Float64Array(this.sizes.length + 1);
    this.reset(sizes);
  }

  get count(): number {
    return this.length;
  }

  /** Replaces every height at once, in O(n). */
  reset(sizes: ArrayLike<number>): void {
    const n = sizes.length;
    if (n > this.sizes.length) {
      this.sizes = new Float64Array(n);
      this.tree = new Float64Array(n + 1);
    }
    this.length = n;
    const tree = this.tree;
    tree.fill(0, 0, n + 1);
    for (let i = 0; i < n; i++) {
      const size = sizes[i];
      this.sizes[i] = size;
      tree[i + 1] = tree[i + 1] + size;
    }
    for (let i = 1; i <= n; i++) {
      const parent = i + (i & -i);
      if (parent <= n) tree[parent] = tree[parent] + tree[i];
    }
  }

  size(index: number): number {
    return this.sizes[index];
  }

  /** Sets the height of one row; answers whether it changed. */
  set(index: number, size: number): boolean {
    const delta = size - this.sizes[index];
    if (delta === 0) return false;
    this.sizes[index] = size;
    for (let i = index + 1; i <= this.length; i += i & -i) this.tree[i] = this.tree[i] + delta;
    return true;
  }

  /** The sum of the heights of the rows before `index`. */
  start(index: number): number {
    let sum = 0;
    for (let i = Math.min(index, this.length); i > 0; i -= i & -i) sum += this.tree[i];
    return sum;
  }

  total(): number {
    return this.start(this.length);
  }

  /** The row that covers `offset` (the first or last row for offsets outside the list). */
  indexAt(offset: number): number {
    if (this.length === 0) return 0;
    let index = 0;
    let rest = offset;
    let step = 1;
    while (step * 2 <= this.length) step *= 2;
    for (; step > 0; step >>= 1) {
      const next = index + step;
      if (next <= this.length && this.tree[next] <= rest) {
        index = next;
        rest -= this.tree[next];
      }
    }
    return Math.min(index, this.length - 1);
  }
}
