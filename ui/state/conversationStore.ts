import { create } from 'zustand';
import type { KeyedList } from './keyedList';
import type { AuthorProfileChanges, ConversationMessage, ConversationSummary, ReactionSummary } from './records';
import { changed, mapEntries, mapList, mergeGiven, withEntry, withoutEntry } from './storeUtils';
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

export interface ConversationState extends TimelineState<ConversationMessage> {
  activeConversationId: string | null;
  summaries: Record<string, ConversationSummary>;
  /** Per conversation, the message being replied to. */
  replyTargets: Record<string, ConversationMessage | null>;
}

export interface ConversationActions {
  setActiveConversation: (conversationId: string | null) => void;
  setConversationSummaries: (summaries: readonly ConversationSummary[]) => void;
  upsertConversationSummary: (summary: ConversationSummary) => void;
  /** The user left it: its summary and timeline go. */
  removeConversation: (conversationId: string) => void;
  setMessages: (
    conversationId: string,
    messages: readonly ConversationMessage[],
    hasMore: boolean,
    oldestId: string | null,
  ) => void;
  prependMessages: (
    conversationId: string,
    older: readonly ConversationMessage[],
    hasMore: boolean,
    oldestId: string | null,
  ) => void;
  setLoading: (conversationId: string, loading: boolean) => void;
  appendMessage: (message: ConversationMessage) => void;
  updateMessage: (message: ConversationMessage) => void;
  setConversationMessageReactions: (conversationId: string, messageId: string, reactions: ReactionSummary[]) => void;
  deleteMessage: (conversationId: string, messageId: string) => void;
  setReplyTarget: (conversationId: string, message: ConversationMessage | null) => void;
  clearReplyTarget: (conversationId: string) => void;
  updateUserProfile: (userId: string, changes: AuthorProfileChanges) => void;
  reset: () => void;
}

export const initialConversationState: ConversationState = {
  activeConversationId: null,
  summaries: {},
  replyTargets: {},
  messages: {},
  hasMore: {},
  oldestId: {},
  loading: {},
};

function summaryWithProfile(summary: ConversationSummary, userId: string, changes: AuthorProfileChanges) {
  const members = mapList(summary.members, (member) =>
    member.userId === userId
      ? mergeGiven(member, {
          displayName: changes.authorDisplayName,
          avatarUrl: changes.authorAvatarUrl,
          username: changes.authorUsername,
        })
      : member,
  );
  const last = summary.lastMessage;
  const lastMessage = last && last.authorId === userId ? mergeGiven(last, changes) : last;
  if (members === summary.members && lastMessage === last) return summary;
  return { ...summary, members, lastMessage };
}

/** Direct and group conversations: their summaries and their timelines. */
export const useConversationStore = create<ConversationState & ConversationActions>()((set) => ({
  ...initialConversationState,

  setActiveConversation: (activeConversationId) => set((state) => changed(state, { activeConversationId })),

  setConversationSummaries: (list) =>
    set(() => {
      const summaries: Record<string, ConversationSummary> = {};
      for (const summary of list) summaries[summary.id] = summary;
      return { summaries };
    }),

  upsertConversationSummary: (summary) =>
    set((state) => changed(state, { summaries: withEntry(state.summaries, summary.id, summary) })),

  removeConversation: (conversationId) =>
    set((state) =>
      conversationId in state.summaries || conversationId in state.messages
        ? {
            summaries: withoutEntry(state.summaries, conversationId),
            messages: withoutEntry(state.messages, conversationId),
            hasMore: withoutEntry(state.hasMore, conversationId),
            oldestId: withoutEntry(state.oldestId, conversationId),
            replyTargets: withoutEntry(state.replyTargets, conversationId),
            activeConversationId: state.activeConversationId === conversationId ? null : state.activeConversationId,
          }
        : state,
    ),

  setMessages: (conversationId, messages, hasMore, oldestId) =>
    set((state) => setTimeline(state, conversationId, messages, hasMore, oldestId)),

  prependMessages: (conversationId, older, hasMore, oldestId) =>
    set((state) => prependToTimeline(state, conversationId, older, hasMore, oldestId) ?? state),

  setLoading: (conversationId, loading) => set((state) => setTimelineLoading(state, conversationId, loading) ?? state),

  appendMessage: (message) => set((state) => appendToTimeline(state, message.conversationId, message) ?? state),

  updateMessage: (message) =>
    set((state) => changeInTimeline(state, message.conversationId, (list) => list.replace(message)) ?? state),

  setConversationMessageReactions: (conversationId, messageId, reactions) =>
    set((state) => changeInTimeline(state, conversationId, (list) => setReactionsIn(list, messageId, reactions)) ?? state),

  deleteMessage: (conversationId, messageId) =>
    set((state) => changeInTimeline(state, conversationId, (list) => list.remove(messageId)) ?? state),

  setReplyTarget: (conversationId, message) =>
    set((state) => changed(state, { replyTargets: withEntry(state.replyTargets, conversationId, message) })),

  clearReplyTarget: (conversationId) =>
    set((state) =>
      conversationId in state.replyTargets
        ? changed(state, { replyTargets: withEntry<ConversationMessage | null>(state.replyTargets, conversationId, null) })
        : state,
    ),

  updateUserProfile: (userId, changes) =>
    set((state) => {
      const given = authorChanges(changes);
      if (Object.keys(given).length === 0) return state;
      const summaries = mapEntries(state.summaries, (summary) => summaryWithProfile(summary, userId, given));
      const messages = timelinesWithAuthorProfile(state.messages, userId, given);
      const replyTargets = mapEntries(state.replyTargets, (target) =>
        target ? withAuthorProfile(target, userId, given) : target,
      );
      return changed(state, { summaries, messages, replyTargets });
    }),

  reset: () => set({ ...initialConversationState }),
}));

function activityTime(summary: ConversationSummary): number {
  const time = Date.parse(summary.lastMessageAt ?? summary.updatedAt);
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

/** Newest first: by the last message's time, or the last update when there is no message. */
export function compareConversations(a: ConversationSummary, b: ConversationSummary): number {
  return activityTime(b) - activityTime(a) || 0;
}

const sortedCache = new WeakMap<Record<string, ConversationSummary>, ConversationSummary[]>();

/** The summaries as a list, newest first; the same array for the same map, so it is selector-safe. */
export function selectSortedConversations(state: Pick<ConversationState, 'summaries'>): ConversationSummary[] {
  let sorted = sortedCache.get(state.summaries);
  if (!sorted) {
    sorted = Object.values(state.summaries).sort(compareConversations);
    sortedCache.set(state.summaries, sorted);
  }
  return sorted;
}

export type ConversationTimeline = KeyedList<ConversationMessage>;

resetWithSession('conversations', () => useConversationStore.getState().reset());
