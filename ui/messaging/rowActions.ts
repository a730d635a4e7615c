import { conversationApi } from '../api/conversationApi';
import { messageApi } from '../api/messageApi';
import type { ReactionRequest } from '../api/wire';
import { useConversationStore } from '../state/conversationStore';
import { useMessageStore } from '../state/messageStore';
import type { ReactionSummary } from '../state/records';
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

export function reactionRequestOf(reaction: ReactionSummary): ReactionRequest | null {
  if (reaction.kind === 'custom') return reaction.customEmoji ? { customEmojiId: reaction.customEmoji.id } : null;
  return reaction.unicodeEmoji ? { unicodeEmoji: reaction.unicodeEmoji } : null;
}

/** Adds the user's reaction, or takes it back when they already gave it. */
export async function toggleRowReaction(message: RowMessage, reaction: ReactionRequest, given: boolean): Promise<void> {
  if (isConversationMessage(message)) {
    const id = message.conversationId;
    const reactions = given
      ? await conversationApi.removeReaction(id, message.id, reaction)
      : await conversationApi.addReaction(id, message.id, reaction);
    if (reactions) useConversationStore.getState().setConversationMessageReactions(id, message.id, reactions);
    return;
  }
  const id = message.channelId;
  const reactions = given
    ? await messageApi.removeReaction(id, message.id, reaction)
    : await messageApi.addReaction(id, message.id, reaction);
  if (reactions) useMessageStore.getState().setMessageReactions(id, message.id, reactions);
}
