import type { Channel, Server } from '../state/records';

// What the signed-in user may do, from the permissions the service computed for them. The owner
// and holders of "Administrator" pass every check.

export function hasServerPermission(server: Server | null | undefined, userId: string | null | undefined, permission: string): boolean {
  if (!server) return false;
  if (userId && server.ownerId === userId) return true;
  const granted = server.currentUserPermissions ?? [];
  return granted.includes('Administrator') || granted.includes(permission);
}

export function hasChannelPermission(
  server: Server | null | undefined,
  channel: Channel | null | undefined,
  userId: string | null | undefined,
  permission: string,
): boolean {
  if (!server || !channel) return false;
  if (userId && server.ownerId === userId) return true;
  const granted = channel.effectivePermissions ?? [];
  return granted.includes('Administrator') || granted.includes(permission);
}
