import { useAuthStore } from '../state/authStore';
import { useConversationStore } from '../state/conversationStore';
import type { ConversationSummary } from '../state/records';
import { useServerStore, type ServerState } from '../state/serverStore';

/** Whether the signed-in user holds `permission` in the channel (its own permissions, else the server's). */
function holds(state: ServerState, selfId: string | null, serverId: string, channelId: string, permission: string): boolean {
  const server = state.servers.find((entry) => entry.id === serverId);
  if (!server) return false;
  if (selfId && server.ownerId === selfId) return true;
  const channel = state.channels[serverId]?.find((entry) => entry.id === channelId);
  const granted = channel?.effectivePermissions ?? channel?.currentUserPermissions ?? server.currentUserPermissions ?? [];
  return (
    granted.includes('Administrator') || granted.includes(permission) || server.currentUserPermissions.includes('Administrator')
  );
}

/** A channel row's rights; a conversation row (no server) may react and nothing else here. */
export function useRowRights(serverId: string | null, channelId: string | null) {
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const mayPin = useServerStore((state) => {
    if (!serverId || !channelId) return false;
    const server = state.servers.find((entry) => entry.id === serverId);
    return (
      holds(state, selfId, serverId, channelId, 'ManageMessages') || !!server?.currentUserPermissions.includes('ManageMessages')
    );
  });
  const mayReact = useServerStore((state) =>
    !serverId || !channelId ? true : holds(state, selfId, serverId, channelId, 'AddReactions'),
  );
  const mayManageReactions = useServerStore((state) =>
    !serverId || !channelId ? false : holds(state, selfId, serverId, channelId, 'ManageReactions'),
  );
  return { mayPin, mayReact, mayManageReactions };
}

/** In a conversation the message's author and the group's owner may clear a message's reactions. */
export function mayClearConversationReactions(
  summary: ConversationSummary | undefined,
  selfId: string | null,
  authorId: string,
): boolean {
  if (!selfId) return false;
  return authorId === selfId || !!summary?.members.some((member) => member.userId === selfId && member.isOwner);
}

export function useConversationReactionRights(conversationId: string | null, authorId: string): boolean {
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  return useConversationStore((state) =>
    conversationId ? mayClearConversationReactions(state.summaries[conversationId], selfId, authorId) : false,
  );
}
