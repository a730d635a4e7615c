import { create } from 'zustand';
import type { RealtimeStatus, TypingEntry } from './records';
import { changed, withEntry, withoutEntry } from './storeUtils';
import { resetWithSession } from './sessionStores';

export interface RealtimeState {
  status: RealtimeStatus;
  latencyMs: number | null;
  /** Per channel or conversation id, who is typing; one entry per user, the latest last. */
  typing: Record<string, TypingEntry[]>;
}

export interface RealtimeActions {
  setStatus: (status: RealtimeStatus) => void;
  setLatency: (latencyMs: number | null) => void;
  setTyping: (scopeId: string, entry: TypingEntry) => void;
  clearTyping: (scopeId: string, userId: string) => void;
  reset: () => void;
}

export const initialRealtimeState: RealtimeState = {
  status: 'disconnected',
  latencyMs: null,
  typing: {},
};

/** The state of the hub connection and the typing entries it delivers. */
export const useRealtimeStore = create<RealtimeState & RealtimeActions>()((set) => ({
  ...initialRealtimeState,

  setStatus: (status) => set((state) => changed(state, { status })),
  setLatency: (latencyMs) => set((state) => changed(state, { latencyMs })),

  setTyping: (scopeId, entry) =>
    set((state) => {
      const others = (state.typing[scopeId] ?? []).filter((typing) => typing.userId !== entry.userId);
      return { typing: { ...state.typing, [scopeId]: [...others, entry] } };
    }),

  clearTyping: (scopeId, userId) =>
    set((state) => {
      const entries = state.typing[scopeId];
      if (!entries || !entries.some((typing) => typing.userId === userId)) return state;
      const rest = entries.filter((typing) => typing.userId !== userId);
      return { typing: rest.length ? withEntry(state.typing, scopeId, rest) : withoutEntry(state.typing, scopeId) };
    }),

  reset: () => set({ ...initialRealtimeState }),
}));

resetWithSession('realtime', () => useRealtimeStore.getState().reset());
