import { loadServerEmojis, loadUserEmojis } from '../api/emojiLoader';
import type { CustomEmoji } from '../api/wire';
import { useEmojiStore } from '../state/emojiStore';

/** Where a picker's custom emojis come from: a server's set in a channel, the user's whole set in a conversation. */
export type EmojiSource = { kind: 'server'; serverId: string } | { kind: 'user' };

/** The source's emojis: from the emoji store when already loaded (live updates keep it current), else read into it. */
export function loadCustomEmojis(source: EmojiSource): Promise<CustomEmoji[]> {
  const { serverEmojis, userEmojis } = useEmojiStore.getState();
  if (source.kind === 'server') {
    const known = serverEmojis[source.serverId];
    return known ? Promise.resolve(known) : loadServerEmojis(source.serverId);
  }
  return userEmojis ? Promise.resolve(userEmojis) : loadUserEmojis();
}
