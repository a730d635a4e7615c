// Small helpers that let store operations hand back the very same state when nothing changes,
// which is how zustand knows not to notify anyone.

/** `state` itself when every given field already holds its value, else the changes. */
export function changed<S extends object>(state: S, changes: Partial<S>): S | Partial<S> {
  for (const key of Object.keys(changes) as Array<keyof S>) {
    if (!Object.is(state[key], changes[key])) return changes;
  }
  return state;
}

export function withEntry<V>(map: Readonly<Record<string, V>>, key: string, value: V): Record<string, V> {
  if (key in map && Object.is(map[key], value)) return map;
  return { ...map, [key]: value };
}

export function withoutEntry<V>(map: Readonly<Record<string, V>>, key: string): Record<string, V> {
  if (!(key in map)) return map;
  const next = { ...map };
  delete next[key];
  return next;
}

/** Replaces every entry for which `change` returns a different value; the same map otherwise. */
export function mapEntries<V>(map: Readonly<Record<string, V>>, change: (value: V, key: string) => V): Record<string, V> {
  let next: Record<string, V> | null = null;
  for (const key of Object.keys(map)) {
    const value = change(map[key], key);
    if (Object.is(value, map[key])) continue;
    next ??= { ...map };
    next[key] = value;
  }
  return next ?? map;
}

/** Maps a list, keeping the same array when no element changes. */
export function mapList<T>(list: readonly T[], change: (item: T) => T): T[] {
  let next: T[] | null = null;
  for (let i = 0; i < list.length; i++) {
    const item = change(list[i]);
    if (item === list[i]) continue;
    next ??= list.slice();
    next[i] = item;
  }
  return next ?? (list as T[]);
}

/** Drops the elements `drop` picks, keeping the same array when it picks none. */
export function removeFromList<T>(list: readonly T[], drop: (item: T) => boolean): T[] {
  return list.some(drop) ? list.filter((item) => !drop(item)) : (list as T[]);
}

/** Merges only the given (not undefined) fields; the same object when none of them differs. */
export function mergeGiven<T extends object>(target: T, changes: Partial<T>): T {
  let next: T | null = null;
  for (const key of Object.keys(changes) as Array<keyof T>) {
    const value = changes[key];
    if (value === undefined || Object.is(target[key], value)) continue;
    next ??= { ...target };
    next[key] = value;
  }
  return next ?? target;
}
