import { collateText } from '../i18n';
import type { Channel, Role, Server, ServerMember } from '../state/records';
import { mayActOn, mayEditRolesOf, moderationGate, type GateActor, type GateResult, type GateTarget } from './moderationGate';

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

// ---- What the server's windows and menus offer ----

/** The tabs of the server settings window, in the order they are shown. */
export const SERVER_SETTINGS_TABS = ['general', 'permissions', 'roles', 'emojis', 'logs', 'bans', 'invites'] as const;
export type ServerSettingsTab = (typeof SERVER_SETTINGS_TABS)[number];

const MODERATION_VIEW: readonly PermissionName[] = ['ManageRoles', 'KickMembers', 'MuteMembers', 'BanMembers', 'TimeoutMembers'];

const TAB_NEEDS: Record<ServerSettingsTab, readonly PermissionName[]> = {
  general: ['ManageServerSettings'],
  permissions: ['EditChannels'],
  roles: ['ManageRoles'],
  emojis: ['ManageCustomEmoji'],
  logs: MODERATION_VIEW,
  bans: MODERATION_VIEW,
  invites: ['CreateInvites', 'ManageInvites'],
};

export interface ServerAccess {
  isOwner: boolean;
  /** Settings tabs the user may open, in display order. */
  settingsTabs: ServerSettingsTab[];
  /** The settings window is offered (dock menu, server menu). */
  maySettings: boolean;
  mayDelete: boolean;
  mayLeave: boolean;
  mayInvite: boolean;
}

/**
 * The one gate behind the settings tabs, the server menu and the dock menu, so that the owner and
 * holders of "Administrator" are let through the same way everywhere.
 */
export function serverAccess(server: Server | null | undefined, userId: string | null | undefined): ServerAccess {
  const isOwner = Boolean(server && userId && server.ownerId === userId);
  const any = (permissions: readonly string[]) =>
    permissions.some((permission) => hasServerPermission(server, userId, permission));
  const settingsTabs = server ? SERVER_SETTINGS_TABS.filter((tab) => any(TAB_NEEDS[tab])) : [];
  return {
    isOwner,
    settingsTabs,
    // Inviting alone is offered as "Create invite"; the window is for those who manage something.
    maySettings: settingsTabs.some((tab) => tab !== 'invites') || any(['ManageInvites']),
    mayDelete: isOwner,
    mayLeave: Boolean(server) && !isOwner,
    mayInvite: any(['CreateInvites']),
  };
}

/** The tab the window opens on: the first allowed of those shown, else "general". */
export function firstSettingsTab<T extends ServerSettingsTab>(
  allowed: readonly ServerSettingsTab[],
  shown: readonly T[],
): T | 'general' {
  return shown.find((tab) => allowed.includes(tab)) ?? 'general';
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

function gateActor(actor: Actor): GateActor {
  return {
    owner: isOwner(actor),
    permissions: actor.server?.currentUserPermissions ?? [],
    rank: memberRank(actor.member, actor.roles),
  };
}

function gateTarget(actor: Actor, target: ServerMember): GateTarget {
  return {
    self: target.userId === actor.userId,
    owner: Boolean(actor.server && target.userId === actor.server.ownerId),
    rank: memberRank(target, actor.roles),
  };
}

// Anyone but the owner needs their own member entry to be ranked at all.
const ranked = (actor: Actor) => isOwner(actor) || Boolean(actor.member);

export function canEditMemberRoles(actor: Actor, target: ServerMember): boolean {
  return ranked(actor) && mayEditRolesOf(gateActor(actor), gateTarget(actor, target));
}

export type MemberActionPermission = 'KickMembers' | 'MuteMembers' | 'TimeoutMembers' | 'BanMembers' | 'MoveMembers';

export function canActOnMember(actor: Actor, target: ServerMember, permission: MemberActionPermission): boolean {
  return ranked(actor) && mayActOn(gateActor(actor), gateTarget(actor, target), permission);
}

/** Every check of the member menu that the service shares. */
export function memberGate(actor: Actor, target: ServerMember): GateResult {
  if (!ranked(actor)) return { kick: false, mute: false, timeout: false, ban: false, roles: false };
  return moderationGate(gateActor(actor), gateTarget(actor, target));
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
