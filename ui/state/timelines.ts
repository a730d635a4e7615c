// Timeline bookkeeping shared by channel and conversation messages. Every function returns the
// parts of the state it changes, or null when nothing changes.

import { KeyedList } from './keyedList';
import type { AuthorProfileChanges, ReactionSummary, ReplyPreview } from './records';
import { mergeGiven, withEntry } from './storeUtils';

export interface TimelineMessage {
  id: string;
  authorId: string;
  authorDisplayName: string;
  authorAvatarUrl: string | null;
  authorUsername: string;
  reactions: ReactionSummary[];
  replyTo?: ReplyPreview | null;
}

export interface TimelineState<M> {
  /** Per scope, the loaded messages, oldest first. */
  messages: Record<string, KeyedList<M>>;
  /** Per scope: older messages exist. */
  hasMore: Record<string, boolean>;
  /** Per scope: the id of the oldest loaded message, the cursor for the next older page. */
  oldestId: Record<string, string | null>;
  loading: Record<string, boolean>;
}

export const messageKey = (message: { id: string }): string => message.id;

export function timeline<M extends { id: string }>(messages: Iterable<M> = []): KeyedList<M> {
  return KeyedList.from(messages, messageKey);
}

export function setTimeline<M extends TimelineMessage>(
  state: TimelineState<M>,
  scopeId: string,
  list: readonly M[],
  hasMore: boolean,
  oldestId: string | null,
): Partial<TimelineState<M>> {
  return {
    messages: { ...state.messages, [scopeId]: timeline(list) },
    hasMore: withEntry(state.hasMore, scopeId, hasMore),
    oldestId: withEntry(state.oldestId, scopeId, oldestId),
  };
}

export function prependToTimeline<M extends TimelineMessage>(
  state: TimelineState<M>,
  scopeId: string,
  older: readonly M[],
  hasMore: boolean,
  oldestId: string | null,
): Partial<TimelineState<M>> | null {
  const current = state.messages[scopeId];
  if (!current) return null;
  const next = current.prependMissing(older);
  const hasMoreMap = withEntry(state.hasMore, scopeId, hasMore);
  const oldestIdMap = withEntry(state.oldestId, scopeId, oldestId);
  if (next === current && hasMoreMap === state.hasMore && oldestIdMap === state.oldestId) return null;
  return {
    messages: next === current ? state.messages : { ...state.messages, [scopeId]: next },
    hasMore: hasMoreMap,
    oldestId: oldestIdMap,
  };
}

/** Appends unless the id is already there; a scope without a timeline starts one. */
export function appendToTimeline<M extends TimelineMessage>(
  state: TimelineState<M>,
  scopeId: string,
  message: M,
): Partial<TimelineState<M>> | null {
  const current = state.messages[scopeId];
  const next = (current ?? timeline<M>()).append(message);
  if (next === current) return null;
  return { messages: { ...state.messages, [scopeId]: next } };
}

export function changeInTimeline<M extends TimelineMessage>(
  state: TimelineState<M>,
  scopeId: string,
  change: (list: KeyedList<M>) => KeyedList<M>,
): Partial<TimelineState<M>> | null {
  const current = state.messages[scopeId];
  if (!current) return null;
  const next = change(current);
  if (next === current) return null;
  return { messages: { ...state.messages, [scopeId]: next } };
}

export function setReactionsIn<M extends TimelineMessage>(list: KeyedList<M>, messageId: string, reactions: ReactionSummary[]) {
  return list.update(messageId, (message) => (message.reactions === reactions ? message : { ...message, reactions }));
}

export function setTimelineLoading<M>(state: TimelineState<M>, scopeId: string, flag: boolean): Partial<TimelineState<M>> | null {
  if ((state.loading[scopeId] ?? false) === flag) return null;
  return { loading: withEntry(state.loading, scopeId, flag) };
}

/** Only the author fields a profile change may carry, without the ones not given. */
export function authorChanges(changes: AuthorProfileChanges): AuthorProfileChanges {
  const picked: AuthorProfileChanges = {};
  if (changes.authorDisplayName !== undefined) picked.authorDisplayName = changes.authorDisplayName;
  if (changes.authorAvatarUrl !== undefined) picked.authorAvatarUrl = changes.authorAvatarUrl;
  if (changes.authorUsername !== undefined) picked.authorUsername = changes.authorUsername;
  return picked;
}

/**
 * A message by that author takes the changes; a reply preview of that author takes the display
 * name and avatar (a preview carries no username).
 */
export function withAuthorProfile<M extends TimelineMessage>(message: M, userId: string, changes: AuthorProfileChanges): M {
  let next = message.authorId === userId ? mergeGiven(message, changes as Partial<M>) : message;
  const reply = message.replyTo;
  if (reply && reply.authorId === userId) {
    const replyTo = mergeGiven(reply, {
      authorDisplayName: changes.authorDisplayName,
      authorAvatarUrl: changes.authorAvatarUrl,
    });
    if (replyTo !== reply) next = { ...next, replyTo };
  }
  return next;
}

/** Applies an author's profile change to every loaded timeline; the same map when none changes. */
export function timelinesWithAuthorProfile<M extends TimelineMessage>(
  messages: Record<string, KeyedList<M>>,
  userId: string,
  changes: AuthorProfileChanges,
): Record<string, KeyedList<M>> {
  let next: Record<string, KeyedList<M>> | null = null;
  for (const scopeId of Object.keys(messages)) {
    const list = messages[scopeId];
    const changed = list.map((message) => withAuthorProfile(message, userId, changes));
    if (changed === list) continue;
    next ??= { ...messages };
    next[scopeId] = changed;
  }
  return next ?? messages;
}
