import { messageApi } from '../api/messageApi';
import { useMessageStore } from '../state/messageStore';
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
        const context = await messageApi.getMessageContext(channelId, jump.messageId, { before: CONTEXT_SIDE, after: CONTEXT_SIDE });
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
