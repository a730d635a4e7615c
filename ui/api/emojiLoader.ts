import { useEmojiStore } from '../state/emojiStore';
import type { CustomEmoji } from '../state/records';
import { serverApi } from './serverApi';
import { userApi } from './userApi';

// A load answered after a newer one for the same list, or after sign-out, must not overwrite it.
const serverLoads = new Map<string, number>();
let userLoad = 0;
const generation = () => useEmojiStore.getState().generation;

/** Reads a server's emoji catalogue into the emoji store and returns it. */
export async function loadServerEmojis(serverId: string): Promise<CustomEmoji[]> {
  const ticket = (serverLoads.get(serverId) ?? 0) + 1;
  serverLoads.set(serverId, ticket);
  const startedIn = generation();
  const emojis = await serverApi.getEmojis(serverId);
  const list = Array.isArray(emojis) ? emojis : [];
  if (serverLoads.get(serverId) === ticket && startedIn === generation()) {
    useEmojiStore.getState().setServerEmojis(serverId, list);
  }
  return list;
}

/** Reads every emoji the user may use (conversations) into the emoji store and returns it. */
export async function loadUserEmojis(): Promise<CustomEmoji[]> {
  const ticket = ++userLoad;
  const startedIn = generation();
  const emojis = await userApi.getEmojis();
  const list = Array.isArray(emojis) ? emojis : [];
  if (ticket === userLoad && startedIn === generation()) useEmojiStore.getState().setUserEmojis(list);
  return list;
}

/** After a server's emojis changed: reads again whatever of it was already loaded. */
export async function reloadLoadedEmojis(serverId: string): Promise<void> {
  const { serverEmojis, userEmojis } = useEmojiStore.getState();
  await Promise.all([
    serverId in serverEmojis ? loadServerEmojis(serverId) : null,
    userEmojis !== null ? loadUserEmojis() : null,
  ]);
}
