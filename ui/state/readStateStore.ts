import { create } from 'zustand';
import type { ChannelReadState } from './records';
import { changed, withEntry, withoutEntry } from './storeUtils';
import { resetWithSession } from './sessionStores';

export interface ReadState {
  /** Per text channel, its unread count (0 or more). */
  counts: Record<string, number>;
  firstUnreadAt: Record<string, string>;
  firstUnreadMessageId: Record<string, string>;
  lastReadAt: Record<string, string>;
  lastReadMessageId: Record<string, string>;
  /** The channel whose timeline is on screen. */
  viewportChannelId: string | null;
  viewportAtBottom: boolean;
}

export interface ReadStateActions {
  setServerSnapshots: (channelIds: readonly string[], readStates: readonly ChannelReadState[]) => void;
  applySnapshot: (readState: ChannelReadState) => void;
  incrementFromMessage: (channelId: string, messageId: string, createdAt: string) => void;
  clearCount: (channelId: string) => void;
  setViewportState: (channelId: string | null, atBottom: boolean) => void;
  reset: () => void;
}

export const initialReadState: ReadState = {
  counts: {},
  firstUnreadAt: {},
  firstUnreadMessageId: {},
  lastReadAt: {},
  lastReadMessageId: {},
  viewportChannelId: null,
  viewportAtBottom: false,
};

type Markers = Pick<ReadState, 'firstUnreadAt' | 'firstUnreadMessageId' | 'lastReadAt' | 'lastReadMessageId'>;
const MARKERS: ReadonlyArray<keyof Markers> = ['firstUnreadAt', 'firstUnreadMessageId', 'lastReadAt', 'lastReadMessageId'];

function unreadCountOf(readState: ChannelReadState | undefined): number {
  const count = readState?.unreadCount;
  return typeof count === 'number' && Number.isFinite(count) ? Math.max(0, count) : 0;
}

/**
 * Writes one channel's read state into `draft` (copying maps on first change). Without a read
 * state the channel counts 0 and has no markers.
 */
function applyTo(draft: Pick<ReadState, 'counts'> & Markers, channelId: string, readState: ChannelReadState | undefined) {
  draft.counts = withEntry(draft.counts, channelId, unreadCountOf(readState));
  for (const marker of MARKERS) {
    const value = readState?.[marker];
    draft[marker] =
      typeof value === 'string' && value !== ''
        ? withEntry(draft[marker], channelId, value)
        : withoutEntry(draft[marker], channelId);
  }
}

function draftOf(state: ReadState): Pick<ReadState, 'counts'> & Markers {
  return {
    counts: state.counts,
    firstUnreadAt: state.firstUnreadAt,
    firstUnreadMessageId: state.firstUnreadMessageId,
    lastReadAt: state.lastReadAt,
    lastReadMessageId: state.lastReadMessageId,
  };
}

/** Unread counts and read markers of text channels, and where the reader is looking. */
export const useReadStateStore = create<ReadState & ReadStateActions>()((set) => ({
  ...initialReadState,

  setServerSnapshots: (channelIds, readStates) =>
    set((state) => {
      const byChannel = new Map<string, ChannelReadState>();
      for (const readState of readStates) if (!byChannel.has(readState.channelId)) byChannel.set(readState.channelId, readState);
      const draft = draftOf(state);
      for (const channelId of channelIds) applyTo(draft, channelId, byChannel.get(channelId));
      return changed(state, draft);
    }),

  applySnapshot: (readState) =>
    set((state) => {
      const draft = draftOf(state);
      applyTo(draft, readState.channelId, readState);
      return changed(state, draft);
    }),

  incrementFromMessage: (channelId, messageId, createdAt) =>
    set((state) => ({
      counts: { ...state.counts, [channelId]: (state.counts[channelId] ?? 0) + 1 },
      firstUnreadAt: channelId in state.firstUnreadAt ? state.firstUnreadAt : { ...state.firstUnreadAt, [channelId]: createdAt },
      firstUnreadMessageId:
        channelId in state.firstUnreadMessageId
          ? state.firstUnreadMessageId
          : { ...state.firstUnreadMessageId, [channelId]: messageId },
    })),

  clearCount: (channelId) => set((state) => (state.counts[channelId] ? { counts: { ...state.counts, [channelId]: 0 } } : state)),

  setViewportState: (viewportChannelId, viewportAtBottom) =>
    set((state) => changed(state, { viewportChannelId, viewportAtBottom })),

  reset: () => set({ ...initialReadState }),
}));

resetWithSession('read state', () => useReadStateStore.getState().reset());
