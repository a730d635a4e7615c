import { collateText } from '../i18n';
import { compareRoles, memberRank } from '../communities/permissions';
import { memberLabel, type Presence, type Role, type ServerMember } from '../state/records';

// How the member list orders people: by the role they are shown under, then online, then
// offline; and which colour and role a member shows.

export const DIRECTORY_PAGE_SIZE = 120;
export const FIRST_RENDER = 120;
export const RENDER_STEP = 80;
export const PAGING_DISTANCE_PX = 240;
export const FILL_SLACK_PX = 48;
export const NO_ROLE_COLOR = '#5c6578';

export type GroupKind = 'role' | 'online' | 'offline';

export interface MemberGroup {
  /** The role id, or "online" / "offline". */
  id: string;
  kind: GroupKind;
  /** The role's name for a role group. */
  name: string;
  members: ServerMember[];
}

/** Non-default roles the member holds, most senior first. */
export function memberRoles(member: Pick<ServerMember, 'roleIds'>, roles: readonly Role[]): Role[] {
  return roles.filter((role) => !role.isSystemDefault && member.roleIds.includes(role.id)).sort(compareRoles);
}

/** The most senior held role that is shown separately, or null. */
export function displayRole(member: Pick<ServerMember, 'roleIds'>, roles: readonly Role[]): Role | null {
  return memberRoles(member, roles).find((role) => role.displaySeparately) ?? null;
}

/** The colour of the most senior held role that has one, or null. */
export function memberColor(member: Pick<ServerMember, 'roleIds'>, roles: readonly Role[]): string | null {
  return memberRoles(member, roles).find((role) => role.colorHex)?.colorHex ?? null;
}

export function shownStatus(member: ServerMember, selfId: string | null, ownPresence: Presence): Presence {
  return member.userId === selfId ? ownPresence : member.status;
}

/**
 * Groups the loaded members: offline people last (most senior first), everyone else under their
 * display role (roles by position) or in the online group, each by label.
 */
export function groupMembers(
  members: readonly ServerMember[],
  roles: readonly Role[],
  statusOf: (member: ServerMember) => Presence,
): MemberGroup[] {
  const byRole = new Map<string, MemberGroup>();
  const online: MemberGroup = { id: 'online', kind: 'online', name: '', members: [] };
  const offline: MemberGroup = { id: 'offline', kind: 'offline', name: '', members: [] };
  for (const member of members) {
    if (statusOf(member) === 'offline') {
      offline.members.push(member);
      continue;
    }
    const role = displayRole(member, roles);
    if (!role) {
      online.members.push(member);
      continue;
    }
    let group = byRole.get(role.id);
    if (!group) {
      group = { id: role.id, kind: 'role', name: role.name, members: [] };
      byRole.set(role.id, group);
    }
    group.members.push(member);
  }
  const byLabel = (a: ServerMember, b: ServerMember) => collateText(memberLabel(a), memberLabel(b));
  const ranks = new Map(offline.members.map((member) => [member.userId, memberRank(member, roles)]));
  offline.members.sort((a, b) => (ranks.get(b.userId) ?? 0) - (ranks.get(a.userId) ?? 0) || byLabel(a, b));
  online.members.sort(byLabel);
  const roleOrder = new Map(roles.map((role) => [role.id, role]));
  const roleGroups = [...byRole.values()].sort((a, b) => compareRoles(roleOrder.get(a.id)!, roleOrder.get(b.id)!));
  for (const group of roleGroups) group.members.sort(byLabel);
  return [...roleGroups, online, offline].filter((group) => group.members.length > 0);
}

export type MemberRow =
  { type: 'header'; key: string; group: MemberGroup } | { type: 'member'; key: string; member: ServerMember; groupId: string };

/** The first `count` members, group by group, with a title row before each group. */
export function renderedRows(groups: readonly MemberGroup[], count: number): MemberRow[] {
  const rows: MemberRow[] = [];
  let left = count;
  for (const group of groups) {
    if (left <= 0) break;
    rows.push({ type: 'header', key: `group:${group.id}`, group });
    for (const member of group.members.slice(0, left)) {
      rows.push({ type: 'member', key: `member:${member.userId}`, member, groupId: group.id });
    }
    left -= group.members.length;
  }
  return rows;
}

/** What the button at the end of the list offers, if anything. */
export function loadMoreState(
  rendered: number,
  loaded: number,
  nextCursor: string | null,
  loading: boolean,
): 'render' | 'fetch' | 'loading' | null {
  if (loading) return 'loading';
  if (rendered < loaded) return 'render';
  if (nextCursor) return 'fetch';
  return null;
}
