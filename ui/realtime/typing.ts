import type { TypingEntry } from '../state/records';
import { useRealtimeStore } from '../state/realtimeStore';

// Typing entries last 3 seconds after the latest event of that user in that scope. The timers
// belong to the page, not to a connection: an entry still goes away after the hub drops.

export const TYPING_EXPIRY_MS = 3000;

const typingTimers = new Map<string, ReturnType<typeof setTimeout>>();

/** Shows `entry` under `scopeId` (a channel or conversation id) and (re)starts its expiry. */
export function recordTyping(scopeId: string, entry: TypingEntry): void {
  const key = `${scopeId}:${entry.userId}`;
  const running = typingTimers.get(key);
  if (running) clearTimeout(running);
  useRealtimeStore.getState().setTyping(scopeId, entry);
  typingTimers.set(
    key,
    setTimeout(() => {
      typingTimers.delete(key);
      useRealtimeStore.getState().clearTyping(scopeId, entry.userId);
    }, TYPING_EXPIRY_MS),
  );
}
