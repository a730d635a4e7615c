import { loadServerSnapshot } from '../api/serverSnapshot';
import { serverApi } from '../api/serverApi';
import type { NotificationPayload } from '../platform/osNotifications';
import { joinServer } from '../realtime/signalr';
import { openConversationById } from '../social/socialActions';
import { logFailure } from '../state/failureLog';
import { useMessageStore } from '../state/messageStore';
import type { Notification } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { useVoiceStore } from '../state/voiceStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import { onSelectChannel } from './workspace';

/** Where a notification leads: the fields both a click and an entry of the centre carry. */
export type NotificationTarget = Pick<NotificationPayload, 'serverId' | 'channelId' | 'messageId' | 'conversationId'>;

export function targetOf(notification: Notification): NotificationTarget {
  return {
    serverId: notification.serverId,
    channelId: notification.channelId,
    messageId: notification.messageId,
    conversationId: notification.conversationId,
  };
}

/**
 * Opens what a notification points at: its conversation in the friends workspace, or its server
 * with the channel (else the first text channel) and, when a message is named, a jump to it.
 * Anything that fails on the way drops the jump, so a later open of the channel is not dragged
 * to an old message.
 */
export async function openNotificationTarget(target: NotificationTarget): Promise<void> {
  if (target.conversationId) {
    await openConversationById(target.conversationId);
    return;
  }
  const serverId = target.serverId;
  if (!serverId) return;
  const messages = useMessageStore.getState();
  try {
    const workspace = useWorkspaceStore.getState();
    if (workspace.activeWorkspace !== 'server') {
      useVoiceStore.getState().setActiveScreenShare(null);
      workspace.setActiveWorkspace('server');
    }
    if (target.channelId && target.messageId) {
      messages.queueJumpTarget({ serverId, channelId: target.channelId, messageId: target.messageId, source: 'notification' });
    }
    if (!useServerStore.getState().servers.some((server) => server.id === serverId)) {
      useServerStore.getState().setServers(await serverApi.getAll());
    }
    useServerStore.getState().setActiveServer(serverId);
    void joinServer(serverId).catch(logFailure('[hub] joining the server group failed'));
    const channels = await loadServerSnapshot(serverId);
    const channel =
      channels.find((entry) => entry.id === target.channelId) ?? channels.find((entry) => entry.type === 'text') ?? null;
    if (!channel) {
      useMessageStore.getState().clearPendingJumpTarget();
      return;
    }
    if (channel.id !== target.channelId && useMessageStore.getState().pendingJumpTarget?.channelId === target.channelId) {
      useMessageStore.getState().clearPendingJumpTarget();
    }
    onSelectChannel(channel);
  } catch (error) {
    useMessageStore.getState().clearPendingJumpTarget();
    throw error;
  }
}
