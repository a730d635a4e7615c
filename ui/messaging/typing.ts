import type { Translator } from '../i18n';
import type { TypingEntry } from '../state/records';

export const TYPING_INTERVAL_MS = 2000;

/**
 * Tells the hub that the user types, at most once per interval: the first change sends at once,
 * further changes within the interval send nothing. Each composer keeps its own.
 */
export function createTypingThrottle(send: () => void, intervalMs = TYPING_INTERVAL_MS, now: () => number = Date.now) {
  let lastSent: number | null = null;
  return {
    /** Call on every change of the draft. */
    changed(draft: string): void {
      if (draft === '') return;
      const at = now();
      if (lastSent !== null && at - lastSent < intervalMs) return;
      lastSent = at;
      send();
    },
  };
}

/** Who else is typing: the user's own entries (echoed by the hub) are never listed. */
export function othersTyping(entries: readonly TypingEntry[] | undefined, selfId: string | null): TypingEntry[] {
  return (entries ?? []).filter((entry) => entry.userId !== selfId);
}

export function typingText(entries: readonly TypingEntry[], t: Translator): string {
  if (entries.length === 0) return '';
  const name = (entry: TypingEntry) => entry.displayName || entry.username;
  if (entries.length === 1) return t('typing.one', { name: name(entries[0]) });
  if (entries.length === 2) return t('typing.two', { first: name(entries[0]), second: name(entries[1]) });
  return t('typing.many', { count: entries.length });
}
