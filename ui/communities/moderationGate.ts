// The one rule for what the signed-in user may do to a member: kick, server mute, timeout, ban
// and editing their roles. The service checks the same rule; the cases in
// moderationGate.cases.json are run against both, so a menu never offers what would be refused.

export interface GateActor {
  owner: boolean;
  /** Server-wide permission names; "Administrator" holds all of them. */
  permissions: readonly string[];
  /** Position of the most senior role held that is not the default one, 0 without one. */
  rank: number;
}

export interface GateTarget {
  self: boolean;
  owner: boolean;
  rank: number;
}

export interface GateResult {
  kick: boolean;
  mute: boolean;
  timeout: boolean;
  ban: boolean;
  /** The member's role list may be changed (which roles, is the role rule's business). */
  roles: boolean;
}

export type GatePermission = 'KickMembers' | 'MuteMembers' | 'TimeoutMembers' | 'BanMembers' | 'MoveMembers' | 'ManageRoles';

const holds = (actor: GateActor, permission: string) =>
  actor.permissions.includes('Administrator') || actor.permissions.includes(permission);

/** Acting on someone else: the owner on anyone; others need the permission and to outrank a non-owner. */
export function mayActOn(actor: GateActor, target: GateTarget, permission: GatePermission): boolean {
  if (target.self) return false;
  if (actor.owner) return true;
  if (!holds(actor, permission) || target.owner) return false;
  return target.rank < actor.rank;
}

/** Editing a member's roles: like acting on them, except that a role manager may edit his own. */
export function mayEditRolesOf(actor: GateActor, target: GateTarget): boolean {
  if (actor.owner) return true;
  if (!holds(actor, 'ManageRoles')) return false;
  if (target.self) return true;
  if (target.owner) return false;
  return target.rank < actor.rank;
}

export function moderationGate(actor: GateActor, target: GateTarget): GateResult {
  return {
    kick: mayActOn(actor, target, 'KickMembers'),
    mute: mayActOn(actor, target, 'MuteMembers'),
    timeout: mayActOn(actor, target, 'TimeoutMembers'),
    ban: mayActOn(actor, target, 'BanMembers'),
    roles: mayEditRolesOf(actor, target),
  };
}
