import type { PermissionOverride, PermissionOverrideInput, PermissionTargetType } from '../api/wire';
import { PERMISSIONS } from './permissions';

/** One rule of an override editor, as edited. */
export interface OverrideRow {
  key: string;
  targetType: PermissionTargetType;
  targetRoleId: string | null;
  targetUserId: string | null;
  allowPermissions: string[];
  denyPermissions: string[];
}

const inCatalogueOrder = (names: readonly string[]): string[] =>
  (PERMISSIONS as readonly string[])
    .filter((name) => names.includes(name))
    .concat(names.filter((name) => !(PERMISSIONS as readonly string[]).includes(name)));

function rowOf(override: PermissionOverride): OverrideRow {
  return {
    key: override.id,
    targetType: override.targetType,
    targetRoleId: override.targetRoleId ?? null,
    targetUserId: override.targetUserId ?? null,
    allowPermissions: [...(override.allowPermissions ?? [])],
    denyPermissions: [...(override.denyPermissions ?? [])],
  };
}

export function emptyRow(targetType: PermissionTargetType, targetId: string | null = null): OverrideRow {
  return {
    key: targetType === 'Everyone' ? 'everyone' : `${targetType === 'Role' ? 'role' : 'member'}:${targetId ?? ''}`,
    targetType,
    targetRoleId: targetType === 'Role' ? targetId : null,
    targetUserId: targetType === 'Member' ? targetId : null,
    allowPermissions: [],
    denyPermissions: [],
  };
}

// ---- The sidebar's editor: an everyone row always first, allow and deny toggled separately ----

/** The loaded Everyone rule (or an empty one) first, then the others as received. */
export function sidebarRows(overrides: readonly PermissionOverride[]): OverrideRow[] {
  const everyone = overrides.find((override) => override.targetType === 'Everyone');
  const others = overrides.filter((override) => override !== everyone).map(rowOf);
  return [everyone ? rowOf(everyone) : emptyRow('Everyone'), ...others];
}

const targetOf = (row: Pick<OverrideRow, 'targetType' | 'targetRoleId' | 'targetUserId'>) =>
  row.targetType === 'Role' ? row.targetRoleId : row.targetType === 'Member' ? row.targetUserId : null;

/** Appends an empty rule for the target, unless one for the same target is there. */
export function addRow(rows: readonly OverrideRow[], targetType: 'Role' | 'Member', targetId: string): OverrideRow[] {
  if (rows.some((row) => row.targetType === targetType && targetOf(row) === targetId)) return [...rows];
  return [...rows, emptyRow(targetType, targetId)];
}

/** A permission in the toggled group leaves it; otherwise it joins it and leaves the other. */
export function togglePermission(row: OverrideRow, group: 'allow' | 'deny', permission: string): OverrideRow {
  const own = group === 'allow' ? row.allowPermissions : row.denyPermissions;
  const other = group === 'allow' ? row.denyPermissions : row.allowPermissions;
  const nextOwn = own.includes(permission) ? own.filter((name) => name !== permission) : inCatalogueOrder([...own, permission]);
  const nextOther = own.includes(permission) ? other : other.filter((name) => name !== permission);
  return group === 'allow'
    ? { ...row, allowPermissions: nextOwn, denyPermissions: nextOther }
    : { ...row, allowPermissions: nextOther, denyPermissions: nextOwn };
}

function inputOf(row: OverrideRow): PermissionOverrideInput {
  return {
    targetType: row.targetType,
    targetRoleId: row.targetType === 'Role' ? row.targetRoleId : null,
    targetUserId: row.targetType === 'Member' ? row.targetUserId : null,
    allowPermissions: row.allowPermissions,
    denyPermissions: row.denyPermissions,
  };
}

/** What the sidebar saves: only rows that allow or deny something. */
export function sidebarSaveBody(rows: readonly OverrideRow[]): PermissionOverrideInput[] {
  return rows.filter((row) => row.allowPermissions.length > 0 || row.denyPermissions.length > 0).map(inputOf);
}

// ---- The server settings' editor: rows as loaded, one pill per permission cycling ----

export type PillState = 'inherit' | 'allow' | 'deny';

export function pillState(row: OverrideRow, permission: string): PillState {
  if (row.allowPermissions.includes(permission)) return 'allow';
  if (row.denyPermissions.includes(permission)) return 'deny';
  return 'inherit';
}

/** inherited → allowed → denied → inherited. */
export function cyclePill(row: OverrideRow, permission: string): OverrideRow {
  const state = pillState(row, permission);
  const allow = row.allowPermissions.filter((name) => name !== permission);
  const deny = row.denyPermissions.filter((name) => name !== permission);
  if (state === 'inherit') return { ...row, allowPermissions: inCatalogueOrder([...allow, permission]), denyPermissions: deny };
  if (state === 'allow') return { ...row, allowPermissions: allow, denyPermissions: inCatalogueOrder([...deny, permission]) };
  return { ...row, allowPermissions: allow, denyPermissions: deny };
}

export function settingsRows(overrides: readonly PermissionOverride[]): OverrideRow[] {
  return overrides.map(rowOf);
}

/** Switching a rule's type points it at the first option of that type; no other id is kept. */
export function switchTargetType(row: OverrideRow, targetType: PermissionTargetType, firstOption: string | null): OverrideRow {
  return {
    ...row,
    targetType,
    targetRoleId: targetType === 'Role' ? firstOption : null,
    targetUserId: targetType === 'Member' ? firstOption : null,
  };
}

/** The settings editor saves every row as it stands. */
export function settingsSaveBody(rows: readonly OverrideRow[]): PermissionOverrideInput[] {
  return rows.map(inputOf);
}
