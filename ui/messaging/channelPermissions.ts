import { hasChannelPermission } from '../communities/permissions';
import type { Channel, Server } from '../state/records';

/**
 * Whether the composer is offered. The service refuses sends without "SendMessages" anyway; a
 * channel listed without any permission list leaves the decision to the service.
 */
export function maySendMessages(server: Server | undefined, channel: Channel, userId: string | null): boolean {
  if (!channel.effectivePermissions && !channel.currentUserPermissions) return true;
  if (channel.effectivePermissions) return hasChannelPermission(server, channel, userId, 'SendMessages');
  return !!server && (server.ownerId === userId || hasAny(channel.currentUserPermissions, 'SendMessages'));
}

function hasAny(granted: readonly string[] | undefined, permission: string): boolean {
  return !!granted && (granted.includes('Administrator') || granted.includes(permission));
}

/** Deleting other people's messages: "ManageMessages" in the channel or the server, or the owner. */
export function mayManageMessages(server: Server | undefined, channel: Channel, userId: string | null): boolean {
  if (!server) return false;
  if (userId && server.ownerId === userId) return true;
  return (
    hasAny(channel.currentUserPermissions, 'ManageMessages') ||
    hasAny(channel.effectivePermissions, 'ManageMessages') ||
    hasAny(server.currentUserPermissions, 'ManageMessages')
  );
}
