import { create } from 'zustand';
import type { CustomEmoji } from './records';
import { changed, withEntry, withoutEntry } from './storeUtils';
import { resetWithSession } from './sessionStores';

export interface EmojiState {
  /** Per server, its catalogue as the service lists it (its own emojis and external ones). */
  serverEmojis: Record<string, CustomEmoji[]>;
  /** Every custom emoji the user may use outside servers; null until loaded. */
  userEmojis: CustomEmoji[] | null;
  /** Bumped by every reset, so a load started before a sign-out knows it is stale. */
  generation: number;
}

export interface EmojiActions {
  setServerEmojis: (serverId: string, emojis: readonly CustomEmoji[]) => void;
  setUserEmojis: (emojis: readonly CustomEmoji[]) => void;
  forgetServer: (serverId: string) => void;
  reset: () => void;
}

/** Custom emojis: the catalogue of each loaded server and the user's whole set. */
export const useEmojiStore = create<EmojiState & EmojiActions>()((set) => ({
  serverEmojis: {},
  userEmojis: null,
  generation: 0,
  setServerEmojis: (serverId, emojis) =>
    set((state) => changed(state, { serverEmojis: withEntry(state.serverEmojis, serverId, emojis.slice()) })),
  setUserEmojis: (emojis) => set({ userEmojis: emojis.slice() }),
  forgetServer: (serverId) =>
    set((state) => changed(state, { serverEmojis: withoutEntry(state.serverEmojis, serverId), userEmojis: null })),
  reset: () => set((state) => ({ serverEmojis: {}, userEmojis: null, generation: state.generation + 1 })),
}));

/** The server's own emojis (not external), in catalogue order. */
export function ownEmojis(emojis: readonly CustomEmoji[] | undefined): CustomEmoji[] {
  return (emojis ?? []).filter((emoji) => !emoji.isExternal);
}

resetWithSession('emojis', () => useEmojiStore.getState().reset());
