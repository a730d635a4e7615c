import { describe, expect, it } from 'vitest';
import { en } from '../i18n/dictionaries/en';
import {
  PERMISSIONS,
  PERMISSION_GROUPS,
  assignableRoles,
  canActOnMember,
  canEditMemberRoles,
  canEditRole,
  canManageRolesAtAll,
  canMoveMember,
  hasChannelPermission,
  hasServerPermission,
  memberRank,
  permissionDescriptionKey,
  permissionLabelKey,
  reorderRoleIds,
  serverAccess,
  firstSettingsTab,
  topRole,
  type Actor,
} from './permissions';
import { channel, member, role, server } from './testRecords';

describe('permission catalogue', () => {
  it('has the 25 names in order, each group drawn from it once, and a label and description for each', () => {
    expect(PERMISSIONS).toHaveLength(25);
    expect(PERMISSIONS[0]).toBe('Administrator');
    expect(PERMISSIONS[24]).toBe('Stream');
    const grouped = PERMISSION_GROUPS.flatMap((group) => group.permissions);
    expect([...grouped].sort()).toEqual([...PERMISSIONS].sort());
    for (const name of PERMISSIONS) {
      expect(en).toHaveProperty([permissionLabelKey(name)]);
      expect(en).toHaveProperty([permissionDescriptionKey(name)]);
    }
    expect(permissionLabelKey('ManageServerSettings')).toBe('serverPermissions.manageServerSettings.label');
  });
});

describe('server and channel checks', () => {
  // The service resolves overrides (Everyone, then roles, then the member) into the channel's
  // effectivePermissions; the rows with channel permissions stand for those results.
  const cases: Array<{
    name: string;
    user: string | null;
    granted: string[];
    channelGranted?: string[];
    permission: string;
    server: boolean;
    channel: boolean;
  }> = [
    {
      name: 'owner with nothing granted',
      user: 'owner',
      granted: [],
      channelGranted: [],
      permission: 'ManageRoles',
      server: true,
      channel: true,
    },
    {
      name: 'Administrator',
      user: 'u',
      granted: ['Administrator'],
      channelGranted: ['Administrator'],
      permission: 'DeleteChannels',
      server: true,
      channel: true,
    },
    {
      name: 'role grant',
      user: 'u',
      granted: ['CreateChannels'],
      channelGranted: ['CreateChannels'],
      permission: 'CreateChannels',
      server: true,
      channel: true,
    },
    {
      name: 'no grant',
      user: 'u',
      granted: ['CreateChannels'],
      channelGranted: [],
      permission: 'EditChannels',
      server: false,
      channel: false,
    },
    {
      name: 'Everyone override denied in the channel',
      user: 'u',
      granted: ['ViewChannel'],
      channelGranted: [],
      permission: 'ViewChannel',
      server: true,
      channel: false,
    },
    {
      name: 'role override allows in the channel only',
      user: 'u',
      granted: [],
      channelGranted: ['SendMessages'],
      permission: 'SendMessages',
      server: false,
      channel: true,
    },
    {
      name: 'channel without effective permissions',
      user: 'u',
      granted: ['AddReactions'],
      permission: 'AddReactions',
      server: true,
      channel: false,
    },
    {
      name: 'Administrator of the server only',
      user: 'u',
      granted: ['Administrator'],
      channelGranted: [],
      permission: 'AddReactions',
      server: true,
      channel: false,
    },
    {
      name: 'nobody signed in',
      user: null,
      granted: [],
      channelGranted: [],
      permission: 'ViewChannel',
      server: false,
      channel: false,
    },
  ];

  it.each(cases)('$name', ({ user, granted, channelGranted, permission, server: onServer, channel: inChannel }) => {
    const s = server({ currentUserPermissions: granted });
    const c = channel('c1', null, 0, channelGranted ? { effectivePermissions: channelGranted } : {});
    expect(hasServerPermission(s, user, permission)).toBe(onServer);
    expect(hasChannelPermission(s, c, user, permission)).toBe(inChannel);
  });

  it('fails without a server or a channel', () => {
    expect(hasServerPermission(null, 'owner', 'ViewChannel')).toBe(false);
    expect(hasChannelPermission(server(), null, 'owner', 'ViewChannel')).toBe(false);
  });
});

describe('role ranking', () => {
  const everyone = role('everyone', 0, { isSystemDefault: true });
  const admin = role('Admin', 5);
  const mods = role('Moderators', 3);
  const helpers = role('Helpers', 3);
  const roles = [everyone, helpers, mods, admin, role('Members', 1)];

  it.each([
    { roleIds: ['Moderators', 'Admin'], top: 'Admin', rank: 5 },
    { roleIds: ['Moderators', 'Helpers'], top: 'Helpers', rank: 3 },
    { roleIds: ['everyone'], top: null, rank: 0 },
    { roleIds: ['gone'], top: null, rank: 0 },
  ])('$roleIds → $top', ({ roleIds, top, rank }) => {
    expect(topRole(member('m', roleIds), roles)?.id ?? null).toBe(top);
    expect(memberRank(member('m', roleIds), roles)).toBe(rank);
  });

  const actor = (userId: string, roleIds: string[], granted: string[]): Actor => ({
    server: server({ currentUserPermissions: granted }),
    userId,
    member: member(userId, roleIds),
    roles,
  });
  const owner: Actor = { server: server(), userId: 'owner', member: null, roles };
  const moderator = actor('mod', ['Moderators'], ['ManageRoles', 'KickMembers', 'MoveMembers']);
  const administrator = actor('adm', ['Moderators'], ['Administrator']);
  const plainWithManageRoles = actor('plain', ['everyone'], ['ManageRoles', 'KickMembers']);

  it('decides who manages which role', () => {
    expect(canManageRolesAtAll(owner)).toBe(true);
    expect(canManageRolesAtAll(moderator)).toBe(true);
    expect(canManageRolesAtAll(plainWithManageRoles)).toBe(false);
    expect(canEditRole(owner, admin)).toBe(true);
    expect(canEditRole(moderator, role('Members', 1))).toBe(true);
    expect(canEditRole(moderator, helpers)).toBe(false);
    expect(canEditRole(moderator, everyone)).toBe(true);
    expect(canEditRole(plainWithManageRoles, everyone)).toBe(false);
    // An administrator who is not the owner stays under his own top role.
    expect(canEditRole(administrator, mods)).toBe(false);
    expect(canEditRole(administrator, admin)).toBe(false);
    expect(assignableRoles(moderator).map((r) => r.id)).toEqual(['Members']);
    expect(assignableRoles(owner).map((r) => r.id)).toEqual(['Admin', 'Helpers', 'Moderators', 'Members']);
  });

  it('applies the hierarchy to acting on members', () => {
    const peer = member('peer', ['Helpers']);
    const junior = member('junior', ['Members']);
    const serverOwner = member('owner', []);
    expect(canActOnMember(owner, peer, 'KickMembers')).toBe(true);
    expect(canActOnMember(owner, serverOwner, 'KickMembers')).toBe(false);
    expect(canActOnMember(moderator, peer, 'KickMembers')).toBe(false);
    expect(canActOnMember(moderator, junior, 'KickMembers')).toBe(true);
    expect(canActOnMember(moderator, junior, 'BanMembers')).toBe(false);
    expect(canActOnMember(moderator, serverOwner, 'KickMembers')).toBe(false);
    expect(canActOnMember(moderator, member('mod', ['Moderators']), 'KickMembers')).toBe(false);
    expect(canActOnMember(plainWithManageRoles, member('x', []), 'KickMembers')).toBe(false);
    expect(canMoveMember(moderator, member('mod', ['Moderators']))).toBe(true);
    expect(canMoveMember(moderator, junior)).toBe(true);
    expect(canMoveMember(moderator, peer)).toBe(false);
    expect(canEditMemberRoles(moderator, member('mod', ['Moderators']))).toBe(true);
    expect(canEditMemberRoles(moderator, serverOwner)).toBe(false);
    expect(canEditMemberRoles(moderator, junior)).toBe(true);
    expect(canEditMemberRoles(moderator, peer)).toBe(false);
  });

  it('reorders roles below the locked ones', () => {
    const ordered = [role('locked', 9), role('a', 3), role('b', 2), role('c', 1)];
    // Dropping the lowest role on slot 1 makes it the second role.
    expect(reorderRoleIds(ordered, 1, 'c', 1)).toEqual(['locked', 'c', 'a', 'b']);
    expect(reorderRoleIds(ordered, 1, 'a', 0)).toBeNull();
    expect(reorderRoleIds(ordered, 1, 'a', 4)).toEqual(['locked', 'b', 'c', 'a']);
    expect(reorderRoleIds(ordered, 1, 'b', 2)).toBeNull();
    expect(reorderRoleIds(ordered, 1, 'b', 3)).toBeNull();
  });
});

describe('serverAccess: one gate for the settings tabs, the server menu and the dock', () => {
  const ALL_TABS = ['general', 'permissions', 'roles', 'emojis', 'logs', 'bans', 'invites'];
  it.each([
    [
      'the owner without any role',
      'owner',
      [],
      ALL_TABS,
      { maySettings: true, mayDelete: true, mayLeave: false, mayInvite: true },
    ],
    [
      'an Administrator',
      'u',
      ['Administrator'],
      ALL_TABS,
      { maySettings: true, mayDelete: false, mayLeave: true, mayInvite: true },
    ],
    ['a plain member', 'u', ['SendMessages'], [], { maySettings: false, mayDelete: false, mayLeave: true, mayInvite: false }],
    ['ManageServerSettings', 'u', ['ManageServerSettings'], ['general'], { maySettings: true }],
    ['ManageRoles', 'u', ['ManageRoles'], ['roles', 'logs', 'bans'], { maySettings: true }],
    ['ManageCustomEmoji', 'u', ['ManageCustomEmoji'], ['emojis'], { maySettings: true }],
    ['KickMembers', 'u', ['KickMembers'], ['logs', 'bans'], { maySettings: true }],
    ['CreateInvites', 'u', ['CreateInvites'], ['invites'], { maySettings: false, mayInvite: true }],
    ['ManageInvites only', 'u', ['ManageInvites'], ['invites'], { maySettings: true, mayInvite: false }],
    ['EditChannels', 'u', ['EditChannels'], ['permissions'], { maySettings: true }],
  ])('%s', (_label, userId, granted, tabs, expected) => {
    const access = serverAccess(server({ currentUserPermissions: granted }), userId);
    expect(access.settingsTabs).toEqual(tabs);
    expect(access).toMatchObject(expected);
  });

  it('offers nothing without a server', () => {
    expect(serverAccess(null, 'owner')).toMatchObject({ settingsTabs: [], maySettings: false, mayLeave: false });
  });

  it.each([
    [['roles', 'emojis'], ['general', 'roles', 'emojis'], 'roles'],
    [['emojis'], ['general', 'permissions', 'roles', 'emojis'], 'emojis'],
    [[], ['general', 'roles'], 'general'],
    [['invites'], ['general', 'roles'], 'general'],
  ] as const)('opens on the first allowed tab shown: %j of %j', (allowed, shown, expected) => {
    expect(firstSettingsTab(allowed, shown)).toBe(expected);
  });
});
