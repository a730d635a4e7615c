import type { StoreApi, UseBoundStore } from 'zustand';
import { useConversationStore } from '../state/conversationStore';
import { useMessageStore } from '../state/messageStore';
import type { ConversationMessage, Message } from '../state/records';
import type { TimelineState } from '../state/timelines';

// A channel timeline and a conversation timeline are one view over two stores of the same shape;
// this is the one place that tells them apart.

export type TimelineKind = 'channel' | 'conversation';

/** A row's message: from a channel or from a conversation. */
export type RowMessage = Message | ConversationMessage;

export function isConversationMessage(message: RowMessage): message is ConversationMessage {
  return typeof (message as ConversationMessage).conversationId === 'string';
}

/** The channel or conversation a message belongs to. */
export function scopeOf(message: RowMessage): { kind: TimelineKind; id: string } {
  return isConversationMessage(message)
    ? { kind: 'conversation', id: message.conversationId }
    : { kind: 'channel', id: message.channelId };
}

interface TimelineStoreActions {
  setLoading: (scopeId: string, loading: boolean) => void;
  updateMessage: (message: never) => void;
  deleteMessage: (scopeId: string, messageId: string) => void;
}

export type TimelineStore = UseBoundStore<StoreApi<TimelineState<RowMessage> & TimelineStoreActions>>;

export function timelineStore(kind: TimelineKind): TimelineStore {
  return (kind === 'channel' ? useMessageStore : useConversationStore) as unknown as TimelineStore;
}

/** The reply picked in a composer, kept by the store of its timeline. */
export function replyTargetOf(kind: TimelineKind, scopeId: string): RowMessage | null {
  return kind === 'channel'
    ? (useMessageStore.getState().replyTargets[scopeId] ?? null)
    : (useConversationStore.getState().replyTargets[scopeId] ?? null);
}

export function setReplyTarget(message: RowMessage): void {
  if (isConversationMessage(message)) useConversationStore.getState().setReplyTarget(message.conversationId, message);
  else useMessageStore.getState().setReplyTarget(message.channelId, message);
}
