import { create } from 'zustand';
import type { KeyedList } from './keyedList';
import type { AuthorProfileChanges, JumpTarget, Message, ReactionSummary } from './records';
import { changed, mapEntries, withEntry } from './storeUtils';
import {
  appendToTimeline,
  authorChanges,
  changeInTimeline,
  prependToTimeline,
  setReactionsIn,
  setTimeline,
  setTimelineLoading,
  timelinesWithAuthorProfile,
  withAuthorProfile,
  type TimelineState,
} from './timelines';
import { resetWithSession } from './sessionStores';

export interface MessageState extends TimelineState<Message> {
  /** Per channel, the message being replied to. */
  replyTargets: Record<string, Message | null>;
  pendingJumpTarget: JumpTarget | null;
  highlightedMessageId: string | null;
  jumpLoading: boolean;
}

export interface MessageActions {
  setMessages: (channelId: string, messages: readonly Message[], hasMore: boolean, oldestId: string | null) => void;
  prependMessages: (channelId: string, older: readonly Message[], hasMore: boolean, oldestId: string | null) => void;
  appendMessage: (message: Message) => void;
  updateMessage: (message: Message) => void;
  setMessageReactions: (channelId: string, messageId: string, reactions: ReactionSummary[]) => void;
  updateAuthorProfile: (userId: string, changes: AuthorProfileChanges) => void;
  deleteMessage: (channelId: string, messageId: string) => void;
  setLoading: (channelId: string, loading: boolean) => void;
  setReplyTarget: (channelId: string, message: Message | null) => void;
  clearReplyTarget: (channelId: string) => void;
  queueJumpTarget: (target: JumpTarget) => void;
  clearPendingJumpTarget: () => void;
  setHighlightedMessageId: (messageId: string | null) => void;
  setJumpLoading: (loading: boolean) => void;
  reset: () => void;
}

export const initialMessageState: MessageState = {
  messages: {},
  hasMore: {},
  oldestId: {},
  loading: {},
  replyTargets: {},
  pendingJumpTarget: null,
  highlightedMessageId: null,
  jumpLoading: false,
};

function sameJumpTarget(a: JumpTarget, b: JumpTarget): boolean {
  return a.serverId === b.serverId && a.channelId === b.channelId && a.messageId === b.messageId && a.source === b.source;
}

/** Channel timelines, reply targets and the pending jump to a message. */
export const useMessageStore = create<MessageState & MessageActions>()((set) => ({
  ...initialMessageState,

  setMessages: (channelId, messages, hasMore, oldestId) =>
    set((state) => setTimeline(state, channelId, messages, hasMore, oldestId)),

  prependMessages: (channelId, older, hasMore, oldestId) =>
    set((state) => prependToTimeline(state, channelId, older, hasMore, oldestId) ?? state),

  appendMessage: (message) => set((state) => appendToTimeline(state, message.channelId, message) ?? state),

  updateMessage: (message) =>
    set((state) => changeInTimeline(state, message.channelId, (list) => list.replace(message)) ?? state),

  setMessageReactions: (channelId, messageId, reactions) =>
    set((state) => changeInTimeline(state, channelId, (list) => setReactionsIn(list, messageId, reactions)) ?? state),

  updateAuthorProfile: (userId, changes) =>
    set((state) => {
      const given = authorChanges(changes);
      if (Object.keys(given).length === 0) return state;
      const messages = timelinesWithAuthorProfile(state.messages, userId, given);
      const replyTargets = mapEntries(state.replyTargets, (target) =>
        target ? withAuthorProfile(target, userId, given) : target,
      );
      return changed(state, { messages, replyTargets });
    }),

  deleteMessage: (channelId, messageId) =>
    set((state) => changeInTimeline(state, channelId, (list) => list.remove(messageId)) ?? state),

  setLoading: (channelId, loading) => set((state) => setTimelineLoading(state, channelId, loading) ?? state),

  setReplyTarget: (channelId, message) =>
    set((state) => changed(state, { replyTargets: withEntry(state.replyTargets, channelId, message) })),

  clearReplyTarget: (channelId) =>
    set((state) =>
      // A channel that never had a reply target has nothing to clear.
      channelId in state.replyTargets
        ? changed(state, { replyTargets: withEntry<Message | null>(state.replyTargets, channelId, null) })
        : state,
    ),

  queueJumpTarget: (target) =>
    set((state) => {
      const pending = state.pendingJumpTarget;
      if (state.jumpLoading && pending && sameJumpTarget(pending, target)) return state;
      return { pendingJumpTarget: target, jumpLoading: true };
    }),

  clearPendingJumpTarget: () => set((state) => changed(state, { pendingJumpTarget: null })),
  setHighlightedMessageId: (highlightedMessageId) => set((state) => changed(state, { highlightedMessageId })),
  setJumpLoading: (jumpLoading) => set((state) => changed(state, { jumpLoading })),
  reset: () => set({ ...initialMessageState }),
}));

/** One loaded message, for selectors that show a single row. */
export function selectMessage(state: MessageState, channelId: string, messageId: string): Message | undefined {
  return state.messages[channelId]?.get(messageId);
}

export type ChannelTimeline = KeyedList<Message>;

resetWithSession('messages', () => useMessageStore.getState().reset());
