import { conversationApi } from '../api/conversationApi';
import { messageApi } from '../api/messageApi';
import type { ReactionRequest } from '../api/wire';
import { useConversationStore } from '../state/conversationStore';
import { useMessageStore } from '../state/messageStore';
import type { Message, ReactionSummary } from '../state/records';
import { isConversationMessage, type RowMessage } from './timelineScope';

// What a row's buttons ask of the service, for a channel message or a conversation message; the
// answer goes into the store of its own timeline.

export async function editRowMessage(message: RowMessage, content: string): Promise<RowMessage> {
  if (isConversationMessage(message)) {
    const updated = await conversationApi.editMessage(message.conversationId, message.id, content);
    useConversationStore.getState().updateMessage(updated);
    return updated;
  }
  const updated = await messageApi.edit(message.channelId, message.id, content);
  useMessageStore.getState().updateMessage(updated);
  return updated;
}

export async function deleteRowMessage(message: RowMessage): Promise<void> {
  if (isConversationMessage(message)) {
    await conversationApi.deleteMessage(message.conversationId, message.id);
    useConversationStore.getState().deleteMessage(message.conversationId, message.id);
    return;
  }
  await messageApi.delete(message.channelId, message.id);
  useMessageStore.getState().deleteMessage(message.channelId, message.id);
}

/** A reaction's name: the custom emoji's name or the unicode character; null when neither is known. */
export function reactionLabel(reaction: ReactionSummary): string | null {
  return (reaction.kind === 'custom' ? reaction.customEmoji?.name : reaction.unicodeEmoji) || null;
}

export function reactionRequestOf(reaction: ReactionSummary): ReactionRequest | null {
  if (reaction.kind === 'custom') return reaction.customEmoji ? { customEmojiId: reaction.customEmoji.id } : null;
  return reaction.unicodeEmoji ? { unicodeEmoji: reaction.unicodeEmoji } : null;
}

/** Adds the user's reaction, or takes it back when they already gave it; answers the list stored. */
export async function toggleRowReaction(
  message: RowMessage,
  reaction: ReactionRequest,
  given: boolean,
): Promise<ReactionSummary[]> {
  if (isConversationMessage(message)) {
    const id = message.conversationId;
    const answer = given
      ? await conversationApi.removeReaction(id, message.id, reaction)
      : await conversationApi.addReaction(id, message.id, reaction);
    const reactions = answer ?? reactionsAfter(message.reactions ?? [], reaction, !given);
    useConversationStore.getState().setConversationMessageReactions(id, message.id, reactions);
    return reactions;
  }
  const id = message.channelId;
  const answer = given
    ? await messageApi.removeReaction(id, message.id, reaction)
    : await messageApi.addReaction(id, message.id, reaction);
  const reactions = answer ?? reactionsAfter(message.reactions ?? [], reaction, !given);
  useMessageStore.getState().setMessageReactions(id, message.id, reactions);
  return reactions;
}

/**
 * Takes another person's reaction off a channel message (conversations have no such call). The
 * returned list is stored; null when the service answered without one, and the hub's update follows.
 */
export async function removeUserRowReaction(
  message: Message,
  userId: string,
  reaction: ReactionRequest,
): Promise<ReactionSummary[] | null> {
  const reactions = await messageApi.removeUserReaction(message.channelId, message.id, userId, reaction);
  if (reactions) useMessageStore.getState().setMessageReactions(message.channelId, message.id, reactions);
  return reactions;
}

/** Removes every reaction of a message. */
export async function clearRowReactions(message: RowMessage): Promise<void> {
  if (isConversationMessage(message)) {
    await conversationApi.clearAllReactions(message.conversationId, message.id);
    useConversationStore.getState().setConversationMessageReactions(message.conversationId, message.id, []);
    return;
  }
  await messageApi.clearAllReactions(message.channelId, message.id);
  useMessageStore.getState().setMessageReactions(message.channelId, message.id, []);
}

/** Whether a reaction is the one a request names. */
export function isReactionOf(reaction: ReactionSummary, request: ReactionRequest): boolean {
  return request.customEmojiId !== undefined
    ? reaction.kind === 'custom' && reaction.customEmoji?.id === request.customEmojiId
    : reaction.kind !== 'custom' && reaction.unicodeEmoji === request.unicodeEmoji;
}

/** What the row's own list becomes when the service answers without one. */
export function reactionsAfter(
  reactions: readonly ReactionSummary[],
  request: ReactionRequest,
  adding: boolean,
): ReactionSummary[] {
  const index = reactions.findIndex((reaction) => isReactionOf(reaction, request));
  if (adding) {
    if (index < 0) {
      // A custom emoji's record arrives with the next update from the service.
      const added: ReactionSummary =
        request.customEmojiId !== undefined
          ? { kind: 'custom', unicodeEmoji: null, customEmoji: null, count: 1, reactedByCurrentUser: true }
          : {
              kind: 'unicode',
              unicodeEmoji: request.unicodeEmoji ?? null,
              customEmoji: null,
              count: 1,
              reactedByCurrentUser: true,
            };
      return [...reactions, added];
    }
    const current = reactions[index];
    const next = {
      ...current,
      count: current.reactedByCurrentUser ? current.count : current.count + 1,
      reactedByCurrentUser: true,
    };
    return reactions.map((reaction, i) => (i === index ? next : reaction));
  }
  if (index < 0) return [...reactions];
  const current = reactions[index];
  const count = Math.max(0, current.count - 1);
  if (count === 0) return reactions.filter((_, i) => i !== index);
  return reactions.map((reaction, i) => (i === index ? { ...current, count, reactedByCurrentUser: false } : reaction));
}

export async function reactionDetailsOf(message: RowMessage, reaction: ReactionRequest) {
  return isConversationMessage(message)
    ? conversationApi.getReactionDetails(message.conversationId, message.id, reaction)
    : messageApi.getReactionDetails(message.channelId, message.id, reaction);
}

export async function reportRowMessage(message: RowMessage, reason: string | null): Promise<void> {
  if (isConversationMessage(message)) await conversationApi.reportMessage(message.conversationId, message.id, reason);
  else await messageApi.report(message.channelId, message.id, reason);
}

/** Pins or unpins a channel message; the store gets the answer, or the same message marked locally. */
export async function setRowPinned(message: Message, pinned: boolean): Promise<void> {
  const answer = pinned
    ? await messageApi.pin(message.channelId, message.id)
    : await messageApi.unpin(message.channelId, message.id);
  useMessageStore.getState().updateMessage(answer ?? { ...message, pinnedAt: pinned ? new Date().toISOString() : null });
}
