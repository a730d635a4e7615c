import { describe, expect, it } from 'vitest';
import type { Role, ServerMember } from '../state/records';
import { groupMembers, loadMoreState, memberColor, renderedRows } from './memberGroups';

const role = (id: string, position: number, extra: Partial<Role> = {}): Role => ({
  id,
  name: id,
  colorHex: null,
  position,
  isSystemDefault: false,
  mentionable: false,
  displaySeparately: false,
  permissions: [],
  memberCount: 0,
  ...extra,
});

const member = (
  userId: string,
  status: ServerMember['status'],
  roleIds: string[] = [],
  nickname: string | null = null,
): ServerMember => ({
  userId,
  username: userId,
  displayName: userId,
  nickname,
  avatarUrl: null,
  status,
  roleIds,
  isMuted: false,
  isTextMuted: false,
  timedOutUntil: null,
  mentionsEnabled: true,
  joinedAt: '2026-01-01T00:00:00Z',
  isBot: false,
});

const roles = [
  role('everyone', 0, { isSystemDefault: true, displaySeparately: true }),
  role('mods', 5, { displaySeparately: true, colorHex: '#ff0000' }),
  role('admins', 9, { displaySeparately: true }),
  role('painted', 7, { colorHex: '#00ff00' }),
];

describe('member list grouping', () => {
  const members = [
    member('zeki', 'online', ['mods']),
    member('ayla', 'idle', ['mods']),
    member('boss', 'dnd', ['admins', 'mods']),
    member('plain', 'online', ['everyone']),
    member('colour', 'online', ['painted']),
    member('low', 'offline'),
    member('high', 'offline', ['admins']),
  ];
  const groups = groupMembers(members, roles, (entry) => entry.status);

  it('orders role groups by position, then online, then offline by rank', () => {
    expect(groups.map((group) => [group.id, group.members.map((entry) => entry.userId)])).toEqual([
      ['admins', ['boss']],
      ['mods', ['ayla', 'zeki']],
      ['online', ['colour', 'plain']],
      ['offline', ['high', 'low']],
    ]);
  });

  it('moves a member who goes offline out of the role group', () => {
    const moved = groupMembers(members, roles, (entry) => (entry.userId === 'boss' ? 'offline' : entry.status));
    expect(moved.map((group) => group.id)).toEqual(['mods', 'online', 'offline']);
    expect(moved[2].members[0].userId).toBe('boss');
  });

  it('colours a member by the most senior coloured role', () => {
    expect(memberColor(member('x', 'online', ['mods', 'painted']), roles)).toBe('#00ff00');
    expect(memberColor(member('x', 'online', ['everyone']), roles)).toBeNull();
  });

  it('renders a prefix group by group, and says what the end button offers', () => {
    const many = Array.from({ length: 300 }, (_, index) => member(`m${String(index).padStart(3, '0')}`, 'online'));
    const grouped = groupMembers(many, roles, (entry) => entry.status);
    const rows = renderedRows(grouped, 120);
    expect(rows.filter((row) => row.type === 'member')).toHaveLength(120);
    expect(rows[0].type).toBe('header');
    expect.soft(loadMoreState(120, 300, 'next', false)).toBe('render');
    expect.soft(loadMoreState(300, 300, 'next', false)).toBe('fetch');
    expect.soft(loadMoreState(300, 300, 'next', true)).toBe('loading');
    expect.soft(loadMoreState(300, 300, null, false)).toBeNull();
  });
});
