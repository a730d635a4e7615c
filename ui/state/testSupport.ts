// Helpers for the store tests.

import { expect, vi } from 'vitest';

interface Subscribable {
  subscribe: (listener: () => void) => () => void;
}

/** Runs `action` and tells whether the store notified its subscribers. */
export function notifies(store: Subscribable, action: () => void): boolean {
  const listener = vi.fn();
  const unsubscribe = store.subscribe(listener);
  try {
    action();
  } finally {
    unsubscribe();
  }
  return listener.mock.calls.length > 0;
}

export function expectNoNotification(store: Subscribable, action: () => void): void {
  expect(notifies(store, action)).toBe(false);
}
