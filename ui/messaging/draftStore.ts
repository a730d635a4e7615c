import { create } from 'zustand';
import { useAuthStore } from '../state/authStore';
import { withEntry, withoutEntry } from '../state/storeUtils';
import { EMPTY_DRAFT, type Draft, type MentionSpan } from './mentions';

// Unsent text belongs to its channel: leaving a channel keeps what was typed there, and a send
// that fails puts its text back into the channel it was meant for, wherever the user is by then.

export interface ChannelDraft {
  draft: Draft;
  /** The command picked from the suggestions, while the text still names it. */
  commandId: string | null;
}

interface DraftState {
  drafts: Record<string, ChannelDraft>;
  setDraft: (channelId: string, draft: Draft) => void;
  setCommandId: (channelId: string, commandId: string | null) => void;
  clearDraft: (channelId: string) => void;
  /** Puts the text of a failed send back; text typed there since then stays after it. */
  restoreDraft: (channelId: string, draft: Draft) => void;
  reset: () => void;
}

export const EMPTY_CHANNEL_DRAFT: ChannelDraft = { draft: EMPTY_DRAFT, commandId: null };

function isEmpty(entry: ChannelDraft): boolean {
  return entry.draft.text === '' && entry.commandId === null;
}

function put(drafts: Record<string, ChannelDraft>, channelId: string, entry: ChannelDraft): Record<string, ChannelDraft> {
  return isEmpty(entry) ? withoutEntry(drafts, channelId) : withEntry(drafts, channelId, entry);
}

/** Two drafts one after the other, on separate lines, with the mentions of both. */
export function joinDrafts(first: Draft, second: Draft): Draft {
  if (second.text === '') return first;
  if (first.text === '') return second;
  const offset = first.text.length + 1;
  const moved: MentionSpan[] = second.spans.map((span) => ({ ...span, start: span.start + offset, end: span.end + offset }));
  return { text: `${first.text}\n${second.text}`, spans: [...first.spans, ...moved] };
}

export const useDraftStore = create<DraftState>()((set) => ({
  drafts: {},
  setDraft: (channelId, draft) =>
    set((state) => ({ drafts: put(state.drafts, channelId, { ...(state.drafts[channelId] ?? EMPTY_CHANNEL_DRAFT), draft }) })),
  setCommandId: (channelId, commandId) =>
    set((state) => {
      const entry = state.drafts[channelId] ?? EMPTY_CHANNEL_DRAFT;
      return entry.commandId === commandId ? state : { drafts: put(state.drafts, channelId, { ...entry, commandId }) };
    }),
  clearDraft: (channelId) =>
    set((state) => (channelId in state.drafts ? { drafts: withoutEntry(state.drafts, channelId) } : state)),
  restoreDraft: (channelId, draft) =>
    set((state) => {
      const entry = state.drafts[channelId] ?? EMPTY_CHANNEL_DRAFT;
      return { drafts: put(state.drafts, channelId, { draft: joinDrafts(draft, entry.draft), commandId: null }) };
    }),
  reset: () => set({ drafts: {} }),
}));

// Unsent text is the signed-in user's own: it goes with the session.
useAuthStore.subscribe((state, previous) => {
  if (previous.user && !state.user) useDraftStore.getState().reset();
});
