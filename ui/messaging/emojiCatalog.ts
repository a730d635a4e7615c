import groups from 'unicode-emoji-json/data-by-group.json';

/** The reaction picker's fixed first grid, in this order. */
export const QUICK_REACTIONS = [
  '😀',
  '😁',
  '😂',
  '🤣',
  '😅',
  '😊',
  '😍',
  '😘',
  '😎',
  '🤩',
  '😏',
  '🤔',
  '😴',
  '😭',
  '😡',
  '🥳',
  '🎉',
  '✨',
  '🔥',
  '💯',
  '👍',
  '👎',
  '🙏',
  '👏',
  '💖',
  '💙',
  '💚',
  '💜',
  '🤍',
  '💔',
  '👀',
  '🫡',
  '🤝',
  '✅',
  '❌',
  '⚡',
  '🌈',
  '☕',
  '🍯',
  '🎮',
  '🧠',
  '🚀',
  '🫶',
  '🤯',
  '😬',
  '😄',
  '😷',
  '🤖',
];

export interface UnicodeEmoji {
  emoji: string;
  name: string;
}

export interface EmojiGroup {
  name: string;
  emojis: UnicodeEmoji[];
}

// The window's engine draws emojis up to this version; newer ones would show as empty boxes.
const NEWEST_DRAWN = 13.1;

interface RawGroup {
  name: string;
  emojis: { emoji: string; name: string; emoji_version: string }[];
}

export const EMOJI_GROUPS: EmojiGroup[] = (groups as RawGroup[]).map((group) => ({
  name: group.name,
  emojis: group.emojis
    .filter((entry) => Number(entry.emoji_version) <= NEWEST_DRAWN)
    .map((entry) => ({ emoji: entry.emoji, name: entry.name })),
}));

/** Emojis whose name holds every word of the query, in catalogue order. */
export function searchEmojis(query: string, limit = 200): UnicodeEmoji[] {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [];
  const found: UnicodeEmoji[] = [];
  for (const group of EMOJI_GROUPS) {
    for (const entry of group.emojis) {
      if (words.every((word) => entry.name.includes(word) || entry.emoji === word)) {
        found.push(entry);
        if (found.length >= limit) return found;
      }
    }
  }
  return found;
}
