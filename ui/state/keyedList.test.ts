import { describe, expect, it } from 'vitest';
import { KeyedList } from './keyedList';

interface Item {
  id: string;
  v: number;
}

const keyOf = (item: Item) => item.id;
const items = (...ids: string[]) => ids.map((id) => ({ id, v: 0 }));

// A small deterministic generator, so a failing sequence can be replayed.
function random(seed: number) {
  let state = seed >>> 0;
  return (below: number) => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state % below;
  };
}

/** The same operations on a plain array, as the reference. */
const reference = {
  append: (list: Item[], item: Item) => (list.some((x) => x.id === item.id) ? list : [...list, item]),
  prepend: (list: Item[], older: Item[]) => {
    const seen = new Set(list.map((x) => x.id));
    const added = older.filter((x) => !seen.has(x.id) && seen.add(x.id));
    return [...added, ...list];
  },
  replace: (list: Item[], item: Item) => list.map((x) => (x.id === item.id ? item : x)),
  remove: (list: Item[], id: string) => list.filter((x) => x.id !== id),
  upsertAll: (list: Item[], page: Item[]) =>
    page.reduce((acc, item) => (acc.some((x) => x.id === item.id) ? reference.replace(acc, item) : [...acc, item]), list),
};

describe('keyed list', () => {
  it('behaves like an array with unique keys over long random sequences of changes', () => {
    for (const seed of [1, 2, 3]) {
      const next = random(seed);
      let list = KeyedList.empty(keyOf);
      let model: Item[] = [];
      const history: Array<[KeyedList<Item>, Item[]]> = [];
      // Enough operations to cross many chunk boundaries in both directions.
      for (let step = 0; step < 3000; step += 1) {
        const id = `k${next(2000)}`;
        const item = { id, v: step };
        switch (next(6)) {
          case 0:
          case 1:
            list = list.append(item);
            model = reference.append(model, item);
            break;
          case 2: {
            const page = Array.from({ length: next(300) }, () => ({ id: `k${next(2000)}`, v: step }));
            list = list.prependMissing(page);
            model = reference.prepend(model, page);
            break;
          }
          case 3:
            list = list.replace(item);
            model = reference.replace(model, item);
            break;
          case 4:
            list = list.remove(id);
            model = reference.remove(model, id);
            break;
          default: {
            const page = Array.from({ length: next(20) }, () => ({ id: `k${next(2000)}`, v: step }));
            list = list.upsertAll(page);
            model = reference.upsertAll(model, page);
          }
        }
        if (step % 100 === 0) history.push([list, model]);
        expect(list.length).toBe(model.length);
        const probe = model[next(model.length || 1)];
        if (probe) {
          expect(list.get(probe.id)).toBe(probe);
          expect(list.indexOf(probe.id)).toBe(model.indexOf(probe));
          expect(list.at(model.indexOf(probe))).toBe(probe);
        }
      }
      expect(list.toArray()).toEqual(model);
      // Earlier versions are untouched by everything derived from them.
      for (const [version, expected] of history) {
        expect(version.toArray()).toEqual(expected);
        for (const item of expected.slice(0, 50)) expect(version.get(item.id)).toBe(item);
      }
    }
    // Thousands of steps: well under a second alone, many times that on a busy machine.
  }, 60_000);

  it.each([
    ['append of a listed key', (l: KeyedList<Item>) => l.append({ id: 'b', v: 9 })],
    ['prepend of listed keys only', (l: KeyedList<Item>) => l.prependMissing(items('a', 'c'))],
    ['replace of an unlisted key', (l: KeyedList<Item>) => l.replace({ id: 'x', v: 1 })],
    ['replace by the same item', (l: KeyedList<Item>) => l.replace(l.get('a')!)],
    ['remove of an unlisted key', (l: KeyedList<Item>) => l.remove('x')],
    ['map that changes nothing', (l: KeyedList<Item>) => l.map((item) => item)],
  ])('returns the same list for %s', (_, change) => {
    const list = KeyedList.from(items('a', 'b', 'c'), keyOf);
    expect(change(list)).toBe(list);
  });

  it('keeps the first of repeated keys when built and when prepending', () => {
    const list = KeyedList.from(
      [
        { id: 'a', v: 1 },
        { id: 'b', v: 1 },
        { id: 'a', v: 2 },
      ],
      keyOf,
    );
    expect(list.toArray()).toEqual([
      { id: 'a', v: 1 },
      { id: 'b', v: 1 },
    ]);
    const older = list.prependMissing([
      { id: 'z', v: 1 },
      { id: 'z', v: 2 },
      { id: 'b', v: 3 },
    ]);
    expect(older.toArray()).toEqual([
      { id: 'z', v: 1 },
      { id: 'a', v: 1 },
      { id: 'b', v: 1 },
    ]);
  });

  it('gives the same array for the same version, so a selector may return it', () => {
    const list = KeyedList.from(items('a', 'b'), keyOf);
    expect(list.toArray()).toBe(list.toArray());
    expect(list.append({ id: 'c', v: 0 }).toArray()).not.toBe(list.toArray());
  });

  it('reads positions from the end with negative indexes, like arrays', () => {
    const list = KeyedList.from(items('a', 'b', 'c'), keyOf);
    expect([list.at(-1)?.id, list.at(0)?.id, list.at(3), list.at(-4)]).toEqual(['c', 'a', undefined, undefined]);
  });
});
