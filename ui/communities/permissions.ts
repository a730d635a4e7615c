import { collateText } from '../i18n';
import type { Channel, Role, Server, ServerMember } from '../state/records';

// What the signed-in user may do, from the permissions the service computed for them. The owner
// and holders of "Administrator" pass every check. Overrides of channels and categories are
// resolved by the service alone: the client reads the result in `effectivePermissions`.

/** The catalogue in its fixed order, which is the order of every permission list shown. */
export const PERMISSIONS = [
  'Administrator',
  'ManageServerSettings',
  'CreateInvites',
  'ManageInvites',
  'CreateChannels',
  'EditChannels',
  'DeleteChannels',
  'ManageChannelOrder',
  'ManageRoles',
  'KickMembers',
  'MuteMembers',
  'MoveMembers',
  'ManageMessages',
  'AddReactions',
  'ManageReactions',
  'ManageCustomEmoji',
  'UseExternalEmoji',
  'BanMembers',
  'TimeoutMembers',
  'ViewChannel',
  'SendMessages',
  'ReadMessageHistory',
  'Connect',
  'Speak',
  'Stream',
] as const;

export type PermissionName = (typeof PERMISSIONS)[number];

export const PERMISSION_GROUPS: ReadonlyArray<{ id: string; permissions: readonly PermissionName[] }> = [
  {
    id: 'server',
    permissions: [
      'Administrator',
      'ManageServerSettings',
      'CreateChannels',
      'EditChannels',
      'DeleteChannels',
      'ManageChannelOrder',
      'ManageRoles',
    ],
  },
  { id: 'invites', permissions: ['CreateInvites', 'ManageInvites'] },
  {
    id: 'moderation',
    permissions: ['KickMembers', 'MuteMembers', 'BanMembers', 'TimeoutMembers', 'ManageMessages', 'MoveMembers'],
  },
  { id: 'reactions', permissions: ['AddReactions', 'ManageReactions', 'ManageCustomEmoji', 'UseExternalEmoji'] },
  { id: 'channel', permissions: ['ViewChannel', 'SendMessages', 'ReadMessageHistory', 'Connect', 'Speak', 'Stream'] },
];

function keyStem(permission: string): string {
  return `serverPermissions.${permission.charAt(0).toLowerCase()}${permission.slice(1)}`;
}

export const permissionLabelKey = (permission: string): string => `${keyStem(permission)}.label`;
export const permissionDescriptionKey = (permission: string): string => `${keyStem(permission)}.description`;

export function hasServerPermission(
  server: Server | null | undefined,
  userId: string | null | undefined,
  permission: string,
): boolean {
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

// ---- Role ranking ----

/** Most senior first; equal positions by name. */
export function compareRoles(a: Role, b: Role): number {
  return b.position - a.position || collateText(a.name, b.name);
}

/** The member's most senior role other than the default one, or null. */
export function topRole(member: Pick<ServerMember, 'roleIds'> | null | undefined, roles: readonly Role[]): Role | null {
  if (!member) return null;
  let best: Role | null = null;
  for (const role of roles) {
    if (role.isSystemDefault || !member.roleIds.includes(role.id)) continue;
    if (!best || compareRoles(role, best) < 0) best = role;
  }
  return best;
}

export function memberRank(member: Pick<ServerMember, 'roleIds'> | null | undefined, roles: readonly Role[]): number {
  return topRole(member, roles)?.position ?? 0;
}

/** Who is asking: the signed-in user, their member entry (if loaded) and the server's roles. */
export interface Actor {
  server: Server | null | undefined;
  userId: string | null | undefined;
  member: ServerMember | null | undefined;
  roles: readonly Role[];
}

const isOwner = ({ server, userId }: Actor): boolean => Boolean(server && userId && server.ownerId === userId);

export function canManageRolesAtAll(actor: Actor): boolean {
  if (isOwner(actor)) return true;
  if (!hasServerPermission(actor.server, actor.userId, 'ManageRoles') || !actor.member) return false;
  return memberRank(actor.member, actor.roles) > 0;
}

export function canEditRole(actor: Actor, role: Role): boolean {
  if (isOwner(actor)) return true;
  if (!hasServerPermission(actor.server, actor.userId, 'ManageRoles') || !actor.member) return false;
  const rank = memberRank(actor.member, actor.roles);
  return role.isSystemDefault ? rank > 0 : role.position < rank;
}

export function canEditMemberRoles(actor: Actor, target: ServerMember): boolean {
  if (isOwner(actor)) return true;
  if (!actor.member || !hasServerPermission(actor.server, actor.userId, 'ManageRoles')) return false;
  if (target.userId === actor.userId) return true;
  if (actor.server && target.userId === actor.server.ownerId) return false;
  return memberRank(target, actor.roles) < memberRank(actor.member, actor.roles);
}

export type MemberActionPermission = 'KickMembers' | 'MuteMembers' | 'TimeoutMembers' | 'BanMembers' | 'MoveMembers';

export function canActOnMember(actor: Actor, target: ServerMember, permission: MemberActionPermission): boolean {
  if (isOwner(actor)) return target.userId !== actor.userId;
  if (!actor.member || !hasServerPermission(actor.server, actor.userId, permission)) return false;
  if (target.userId === actor.userId) return false;
  if (actor.server && target.userId === actor.server.ownerId) return false;
  return memberRank(target, actor.roles) < memberRank(actor.member, actor.roles);
}

export function canMoveMember(actor: Actor, target: ServerMember): boolean {
  if (target.userId === actor.userId) return hasServerPermission(actor.server, actor.userId, 'MoveMembers');
  return canActOnMember(actor, target, 'MoveMembers');
}

/** Every role but the default one, most senior first. */
export function rankedRoles(roles: readonly Role[]): Role[] {
  return roles.filter((role) => !role.isSystemDefault).sort(compareRoles);
}

export function assignableRoles(actor: Actor): Role[] {
  return rankedRoles(actor.roles).filter((role) => canEditRole(actor, role));
}

/**
 * Where a dragged role lands. `ordered` is the ranked list (most senior first), `locked` the
 * number of roles at its top the user may not edit, `slot` the drop slot (0 before the first
 * role … n after the last). Returns the new order of ids, or null when nothing changes.
 */
export function reorderRoleIds(ordered: readonly Role[], locked: number, roleId: string, slot: number): string[] | null {
  const from = ordered.findIndex((role) => role.id === roleId);
  if (from < 0 || slot < locked) return null;
  const ids = ordered.map((role) => role.id);
  ids.splice(from, 1);
  const target = Math.min(Math.max(from < slot ? slot - 1 : slot, locked), ids.length);
  ids.splice(target, 0, roleId);
  return ids.every((id, index) => id === ordered[index].id) ? null : ids;
}
