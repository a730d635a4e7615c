// The stores that hold one signed-in session's data register here when their module is evaluated,
// and a sign-out empties every one of them, always in this order. A store whose module was never
// loaded has never held anything, so the auth store need not import (and the first screen need not
// carry) the stores only the workspace fills.

const ORDER = [
  'messages',
  'realtime',
  'servers',
  'read state',
  'voice',
  'friends',
  'conversations',
  'workspace',
  'emojis',
] as const;

export type SessionStore = (typeof ORDER)[number];

const resets = new Map<SessionStore, () => void>();

export function resetWithSession(store: SessionStore, reset: () => void): void {
  resets.set(store, reset);
}

export function resetSessionStores(): void {
  for (const store of ORDER) resets.get(store)?.();
}
