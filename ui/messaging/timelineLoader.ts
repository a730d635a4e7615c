import { conversationApi } from '../api/conversationApi';
import { messageApi } from '../api/messageApi';
import { translate } from '../i18n';
import { useConversationStore } from '../state/conversationStore';
import { useMessageStore } from '../state/messageStore';
import { toast } from '../state/toastStore';
import { CONTEXT_SIDE, PAGE_SIZE } from './timelineRules';

export interface TimelineLoad {
  jumped: boolean;
  /** The loaded list ends at the channel's newest message. */
  reachesNewest: boolean;
}

/**
 * Loads a channel's timeline: the window around a pending jump target of this channel when there
 * is one (falling back to the newest page when that fails), else the newest page.
 */
export async function loadChannelTimeline(channelId: string): Promise<TimelineLoad> {
  const messages = () => useMessageStore.getState();
  const pending = messages().pendingJumpTarget;
  const jump = pending && pending.channelId === channelId ? pending : null;
  messages().setLoading(channelId, true);
  messages().setJumpLoading(jump !== null);
  try {
    if (jump) {
      try {
        const context = await messageApi.getMessageContext(channelId, jump.messageId, {
          before: CONTEXT_SIDE,
          after: CONTEXT_SIDE,
        });
        const list = context.messages ?? [];
        messages().setMessages(channelId, list, !!context.hasOlder, list[0]?.id ?? null);
        messages().clearPendingJumpTarget();
        messages().setHighlightedMessageId(context.messageId);
        const at = list.findIndex((message) => message.id === context.messageId);
        // A full window after the target may stop short of the newest message.
        return { jumped: true, reachesNewest: at >= 0 && list.length - at - 1 < CONTEXT_SIDE };
      } catch {
        messages().clearPendingJumpTarget();
        messages().setHighlightedMessageId(null);
      }
    }
    try {
      const page = await messageApi.getMessages(channelId, { limit: PAGE_SIZE });
      messages().setMessages(channelId, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
    } catch {
      // The list keeps what it had; the reader can try again by scrolling.
    }
    return { jumped: false, reachesNewest: true };
  } finally {
    messages().setLoading(channelId, false);
    if (!jump) messages().setJumpLoading(false);
  }
}

/** Loads the page before the oldest loaded message; false when nothing was asked or it failed. */
export async function loadOlderMessages(channelId: string): Promise<boolean> {
  const state = useMessageStore.getState();
  const oldestId = state.oldestId[channelId];
  if (state.loading[channelId] || !state.hasMore[channelId] || !oldestId) return false;
  state.setLoading(channelId, true);
  try {
    const page = await messageApi.getMessages(channelId, { before: oldestId, limit: PAGE_SIZE });
    useMessageStore.getState().prependMessages(channelId, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
    return true;
  } catch {
    return false;
  } finally {
    useMessageStore.getState().setLoading(channelId, false);
  }
}

/**
 * Opens a conversation's timeline: its summary and newest page side by side. A summary that fails
 * leaves the one already known; a page that fails leaves the list as it was and says so.
 */
export async function loadConversationTimeline(conversationId: string): Promise<TimelineLoad> {
  const store = () => useConversationStore.getState();
  store().setLoading(conversationId, true);
  try {
    const [summary, page] = await Promise.allSettled([
      conversationApi.getConversation(conversationId),
      conversationApi.getMessages(conversationId, { limit: PAGE_SIZE }),
    ]);
    if (summary.status === 'fulfilled') store().upsertConversationSummary(summary.value);
    if (page.status === 'fulfilled') {
      store().setMessages(conversationId, page.value.messages ?? [], !!page.value.hasMore, page.value.oldestId ?? null);
    } else {
      toast.error(translate('social.conversationCenter.historyLoadFailed'));
    }
  } finally {
    store().setLoading(conversationId, false);
  }
  return { jumped: false, reachesNewest: true };
}

export async function loadOlderConversationMessages(conversationId: string): Promise<boolean> {
  const state = useConversationStore.getState();
  const oldestId = state.oldestId[conversationId];
  if (state.loading[conversationId] || !state.hasMore[conversationId] || !oldestId) return false;
  state.setLoading(conversationId, true);
  try {
    const page = await conversationApi.getMessages(conversationId, { before: oldestId, limit: PAGE_SIZE });
    useConversationStore.getState().prependMessages(conversationId, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
    return true;
  } catch {
    toast.error(translate('social.conversationCenter.olderMessagesLoadFailed'));
    return false;
  } finally {
    useConversationStore.getState().setLoading(conversationId, false);
  }
}
