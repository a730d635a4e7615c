import { describe, expect, it } from 'vitest';
import type { PermissionOverride } from '../api/wire';
import {
  addRow,
  cyclePill,
  emptyRow,
  pillState,
  sidebarRows,
  sidebarSaveBody,
  switchTargetType,
  togglePermission,
} from './overrideRows';

const loaded: PermissionOverride[] = [
  {
    id: 'o1',
    targetType: 'Role',
    targetRoleId: 'mods',
    targetUserId: null,
    allowPermissions: ['ViewChannel'],
    denyPermissions: [],
  },
  {
    id: 'o2',
    targetType: 'Everyone',
    targetRoleId: null,
    targetUserId: null,
    allowPermissions: [],
    denyPermissions: ['ViewChannel'],
  },
];

describe('the sidebar override editor', () => {
  it('puts the Everyone rule first, or an empty one keyed "everyone"', () => {
    expect(sidebarRows(loaded).map((row) => row.key)).toEqual(['o2', 'o1']);
    expect(sidebarRows([loaded[0]]).map((row) => row.key)).toEqual(['everyone', 'o1']);
  });

  it('adds a rule once per target', () => {
    const rows = addRow(addRow(sidebarRows(loaded), 'Member', 'cem'), 'Role', 'mods');
    expect(rows.map((row) => row.key)).toEqual(['o2', 'o1', 'member:cem']);
    expect(rows[2]).toMatchObject({ targetUserId: 'cem', targetRoleId: null, allowPermissions: [], denyPermissions: [] });
  });

  it('toggles allow and deny separately, never holding a permission in both', () => {
    let row = emptyRow('Everyone');
    row = togglePermission(row, 'deny', 'SendMessages');
    row = togglePermission(row, 'allow', 'SendMessages');
    expect(row).toMatchObject({ allowPermissions: ['SendMessages'], denyPermissions: [] });
    row = togglePermission(row, 'allow', 'ViewChannel');
    expect(row.allowPermissions).toEqual(['ViewChannel', 'SendMessages']);
    row = togglePermission(row, 'allow', 'SendMessages');
    expect(row).toMatchObject({ allowPermissions: ['ViewChannel'], denyPermissions: [] });
  });

  it('leaves empty rules out of the save, the everyone rule included', () => {
    const rows = addRow(sidebarRows([loaded[0]]), 'Member', 'cem');
    expect(sidebarSaveBody(rows)).toEqual([
      { targetType: 'Role', targetRoleId: 'mods', targetUserId: null, allowPermissions: ['ViewChannel'], denyPermissions: [] },
    ]);
  });
});

describe('the settings override editor', () => {
  it('cycles a pill inherited → allowed → denied → inherited', () => {
    const start = emptyRow('Everyone');
    const states = [start];
    for (let i = 0; i < 3; i += 1) states.push(cyclePill(states[states.length - 1], 'Speak'));
    expect(states.map((row) => pillState(row, 'Speak'))).toEqual(['inherit', 'allow', 'deny', 'inherit']);
    expect(states[3]).toEqual(start);
  });

  it('keeps no role id when a rule switches from Role to Member', () => {
    const row = switchTargetType(emptyRow('Role', 'mods'), 'Member', 'cem');
    expect(row).toMatchObject({ targetType: 'Member', targetRoleId: null, targetUserId: 'cem' });
    expect(switchTargetType(row, 'Everyone', null)).toMatchObject({ targetRoleId: null, targetUserId: null });
  });
});
