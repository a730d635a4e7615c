/**
 * An ordered, immutable list of records with unique keys.
 *
 * Timelines and member lists grow without a cap, and the stores must never change a value in
 * place, so copying a plain array on every appended message costs more the longer the timeline
 * gets (milliseconds per message at 100,000 messages). This list keeps its items in chunks: a
 * change copies one chunk and the short array of chunk references, and shares everything else
 * with the version it came from. Lookups by key go through an index of ordinals (an ordinal is a
 * number that rises along the list and never changes while the item stays), so `get`, `has` and
 * `indexOf` stay logarithmic and views can select one record by its key.
 *
 * Every operation returns a new list, or the same list when nothing changes, so a store can tell
 * "no change" by identity.
 */

const CHUNK_SIZE = 256;

interface Chunk<T> {
  readonly items: readonly T[];
  readonly ords: readonly number[];
}

export type KeyOf<T> = (item: T) => string;

export class KeyedList<T> implements Iterable<T> {
  readonly length: number;
  private readonly keyOf: KeyOf<T>;
  private readonly chunks: readonly Chunk<T>[];
  /** Position in the list of each chunk's first item. */
  private readonly starts: readonly number[];
  private readonly lowOrd: number;
  private readonly highOrd: number;
  /**
   * Key → ordinal. Only one version holds a given index at a time: a derived version takes it
   * over and brings it up to date, and the version it came from rebuilds its own when asked.
   * Stores always derive from their current version, so the rebuild is rare.
   */
  private ordIndex: Map<string, number> | null;
  private flat: readonly T[] | null = null;

  private constructor(
    keyOf: KeyOf<T>,
    chunks: readonly Chunk<T>[],
    starts: readonly number[],
    length: number,
    lowOrd: number,
    highOrd: number,
    ordIndex: Map<string, number> | null,
  ) {
    this.keyOf = keyOf;
    this.chunks = chunks;
    this.starts = starts;
    this.length = length;
    this.lowOrd = lowOrd;
    this.highOrd = highOrd;
    this.ordIndex = ordIndex;
  }

  static empty<T>(keyOf: KeyOf<T>): KeyedList<T> {
    return new KeyedList<T>(keyOf, [], [], 0, 0, -1, new Map());
  }

  /** Builds a list in the given order; a key seen again later is dropped (the first one stays). */
  static from<T>(items: Iterable<T>, keyOf: KeyOf<T>): KeyedList<T> {
    const index = new Map<string, number>();
    const unique: T[] = [];
    for (const item of items) {
      const key = keyOf(item);
      if (index.has(key)) continue;
      index.set(key, unique.length);
      unique.push(item);
    }
    const chunks = chunkedWithOrds(
      unique,
      unique.map((_, i) => i),
    );
    return new KeyedList<T>(keyOf, chunks, startsOf(chunks), unique.length, 0, unique.length - 1, index);
  }

  get(key: string): T | undefined {
    const at = this.locate(key);
    return at ? this.chunks[at.chunk].items[at.offset] : undefined;
  }

  has(key: string): boolean {
    return this.index().has(key);
  }

  indexOf(key: string): number {
    const at = this.locate(key);
    return at ? this.starts[at.chunk] + at.offset : -1;
  }

  /** The item at a position; negative positions count from the end, as with arrays. */
  at(position: number): T | undefined {
    const i = position < 0 ? this.length + position : position;
    if (!Number.isInteger(i) || i < 0 || i >= this.length) return undefined;
    let lo = 0;
    let hi = this.starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= i) lo = mid;
      else hi = mid - 1;
    }
    return this.chunks[lo].items[i - this.starts[lo]];
  }

  *[Symbol.iterator](): Iterator<T> {
    for (const chunk of this.chunks) yield* chunk.items;
  }

  /**
   * The items as one array, built once per version: selectors may return it, since the same
   * version always gives the same array. Not to be changed by the caller.
   */
  toArray(): readonly T[] {
    if (!this.flat) {
      const out: T[] = [];
      for (const chunk of this.chunks) for (const item of chunk.items) out.push(item);
      this.flat = out;
    }
    return this.flat;
  }

  find(predicate: (item: T) => boolean): T | undefined {
    for (const chunk of this.chunks) for (const item of chunk.items) if (predicate(item)) return item;
    return undefined;
  }

  /** Adds the item at the end unless its key is already listed. */
  append(item: T): KeyedList<T> {
    const key = this.keyOf(item);
    if (this.has(key)) return this;
    const index = this.takeIndex();
    const ord = this.highOrd + 1;
    index.set(key, ord);
    const last = this.chunks[this.chunks.length - 1];
    let chunks: Chunk<T>[];
    let starts = this.starts;
    if (last && last.items.length < CHUNK_SIZE) {
      chunks = this.chunks.slice();
      chunks[chunks.length - 1] = { items: [...last.items, item], ords: [...last.ords, ord] };
    } else {
      chunks = [...this.chunks, { items: [item], ords: [ord] }];
      starts = [...this.starts, this.length];
    }
    const lowOrd = this.length === 0 ? ord : this.lowOrd;
    return new KeyedList(this.keyOf, chunks, starts, this.length + 1, lowOrd, ord, index);
  }

  /** Puts the items whose keys are not listed yet before the listed ones, in the given order. */
  prependMissing(items: Iterable<T>): KeyedList<T> {
    const seen = new Set<string>();
    const added: T[] = [];
    for (const item of items) {
      const key = this.keyOf(item);
      if (seen.has(key) || this.has(key)) continue;
      seen.add(key);
      added.push(item);
    }
    if (added.length === 0) return this;
    const index = this.takeIndex();
    const firstOrd = (this.length === 0 ? this.highOrd + 1 : this.lowOrd) - added.length;
    added.forEach((item, i) => index.set(this.keyOf(item), firstOrd + i));
    // Merging into the first chunk keeps repeated small pages from fragmenting the list.
    const first = this.chunks[0];
    const mergeFirst = first !== undefined && first.items.length + added.length <= CHUNK_SIZE;
    const headItems = mergeFirst ? [...added, ...first.items] : added;
    const headOrds = added.map((_, i) => firstOrd + i);
    if (mergeFirst) headOrds.push(...first.ords);
    const head = chunkedWithOrds(headItems, headOrds);
    const rest = this.chunks.slice(mergeFirst ? 1 : 0);
    const chunks = [...head, ...rest];
    const length = this.length + added.length;
    const highOrd = this.length === 0 ? firstOrd + added.length - 1 : this.highOrd;
    return new KeyedList(this.keyOf, chunks, startsOf(chunks), length, firstOrd, highOrd, index);
  }

  /** Replaces the item with the same key; a key that is not listed changes nothing. */
  replace(item: T): KeyedList<T> {
    return this.update(this.keyOf(item), () => item);
  }

  /** Replaces the item with that key by `change(item)`, which must keep the key. */
  update(key: string, change: (item: T) => T): KeyedList<T> {
    const at = this.locate(key);
    if (!at) return this;
    const chunk = this.chunks[at.chunk];
    const current = chunk.items[at.offset];
    const next = change(current);
    if (next === current) return this;
    const items = chunk.items.slice();
    items[at.offset] = next;
    const chunks = this.chunks.slice();
    chunks[at.chunk] = { items, ords: chunk.ords };
    return this.derive(chunks, this.starts, this.length, this.takeIndex());
  }

  /** Replaces listed items in place and appends the others in the given order. */
  upsertAll(items: Iterable<T>): KeyedList<T> {
    let list: KeyedList<T> = this;
    for (const item of items) list = list.has(list.keyOf(item)) ? list.replace(item) : list.append(item);
    return list;
  }

  remove(key: string): KeyedList<T> {
    const at = this.locate(key);
    if (!at) return this;
    const index = this.takeIndex();
    index.delete(key);
    const chunk = this.chunks[at.chunk];
    const chunks = this.chunks.slice();
    if (chunk.items.length === 1) {
      chunks.splice(at.chunk, 1);
    } else {
      const items = chunk.items.slice();
      const ords = chunk.ords.slice();
      items.splice(at.offset, 1);
      ords.splice(at.offset, 1);
      chunks[at.chunk] = { items, ords };
    }
    return this.derive(chunks, startsOf(chunks), this.length - 1, index);
  }

  /** Applies `change` to every item; it must keep keys. Unchanged chunks are shared. */
  map(change: (item: T) => T): KeyedList<T> {
    let chunks: Chunk<T>[] | null = null;
    for (let c = 0; c < this.chunks.length; c++) {
      const chunk = this.chunks[c];
      let items: T[] | null = null;
      for (let i = 0; i < chunk.items.length; i++) {
        const next = change(chunk.items[i]);
        if (next === chunk.items[i]) continue;
        items ??= chunk.items.slice();
        items[i] = next;
      }
      if (!items) continue;
      chunks ??= this.chunks.slice();
      chunks[c] = { items, ords: chunk.ords };
    }
    if (!chunks) return this;
    return this.derive(chunks, this.starts, this.length, this.takeIndex());
  }

  private derive(chunks: readonly Chunk<T>[], starts: readonly number[], length: number, index: Map<string, number>) {
    if (length === 0) return new KeyedList<T>(this.keyOf, [], [], 0, 0, -1, index);
    return new KeyedList(this.keyOf, chunks, starts, length, this.lowOrd, this.highOrd, index);
  }

  private index(): Map<string, number> {
    if (!this.ordIndex) {
      const index = new Map<string, number>();
      for (const chunk of this.chunks) chunk.items.forEach((item, i) => index.set(this.keyOf(item), chunk.ords[i]));
      this.ordIndex = index;
    }
    return this.ordIndex;
  }

  private takeIndex(): Map<string, number> {
    const index = this.index();
    this.ordIndex = null;
    return index;
  }

  private locate(key: string): { chunk: number; offset: number } | null {
    const ord = this.index().get(key);
    if (ord === undefined) return null;
    let lo = 0;
    let hi = this.chunks.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      const ords = this.chunks[mid].ords;
      if (ords[ords.length - 1] < ord) lo = mid + 1;
      else hi = mid;
    }
    const ords = this.chunks[lo].ords;
    let a = 0;
    let b = ords.length - 1;
    while (a < b) {
      const mid = (a + b) >> 1;
      if (ords[mid] < ord) a = mid + 1;
      else b = mid;
    }
    return { chunk: lo, offset: a };
  }
}

function chunkedWithOrds<T>(items: readonly T[], ords: readonly number[]): Chunk<T>[] {
  const chunks: Chunk<T>[] = [];
  for (let i = 0; i < items.length; i += CHUNK_SIZE) {
    chunks.push({ items: items.slice(i, i + CHUNK_SIZE), ords: ords.slice(i, i + CHUNK_SIZE) });
  }
  return chunks;
}

function startsOf<T>(chunks: readonly Chunk<T>[]): number[] {
  const starts: number[] = [];
  let position = 0;
  for (const chunk of chunks) {
    starts.push(position);
    position += chunk.items.length;
  }
  return starts;
}
