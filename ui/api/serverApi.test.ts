import { describe, expect, it } from 'vitest';
import { isAnimatedEmojiFile, serverApi } from './serverApi';
import { describeRequests, type WireCase } from './testFetch';
import type { PermissionOverride } from './wire';

const S = 's/1';
const C = 'c?2';
const G = 'g#3';
const U = 'u/4';
const file = { fileName: 'a.png', contentType: 'image/png', size: 10 };
const override: PermissionOverride = {
  id: 'o1',
  targetType: 'Role',
  targetRoleId: 'r1',
  targetUserId: null,
  allowPermissions: ['SendMessages'],
  denyPermissions: [],
};
const { id: _id, ...overrideWithoutId } = override;

describeRequests('serverApi', [
  // Servers
  { name: 'getAll', call: () => serverApi.getAll(), method: 'GET', path: '/servers' },
  { name: 'getServer', call: () => serverApi.getServer(S), method: 'GET', path: '/servers/s%2F1' },
  { name: 'create', call: () => serverApi.create(' Guild '), method: 'POST', path: '/servers', body: { name: 'Guild' } },
  {
    name: 'update',
    call: () => serverApi.update(S, ' Guild '),
    method: 'PATCH',
    path: '/servers/s%2F1',
    body: { name: 'Guild' },
  },
  {
    name: 'createIconUploadSession',
    call: () => serverApi.createIconUploadSession(S, file),
    method: 'POST',
    path: '/servers/s%2F1/icon/upload-session',
    body: file,
  },
  {
    name: 'finalizeIconUpload',
    call: () => serverApi.finalizeIconUpload(S, 'k1'),
    method: 'POST',
    path: '/servers/s%2F1/icon/complete',
    body: { objectKey: 'k1' },
  },
  { name: 'deleteIcon', call: () => serverApi.deleteIcon(S), method: 'DELETE', path: '/servers/s%2F1/icon' },
  {
    name: 'createBackgroundUploadSession',
    call: () => serverApi.createBackgroundUploadSession(S, file),
    method: 'POST',
    path: '/servers/s%2F1/background/upload-session',
    body: file,
  },
  {
    name: 'finalizeBackgroundUpload',
    call: () => serverApi.finalizeBackgroundUpload(S, 'k1'),
    method: 'POST',
    path: '/servers/s%2F1/background/complete',
    body: { objectKey: 'k1' },
  },
  { name: 'deleteBackground', call: () => serverApi.deleteBackground(S), method: 'DELETE', path: '/servers/s%2F1/background' },
  { name: 'delete', call: () => serverApi.delete(S), method: 'DELETE', path: '/servers/s%2F1' },
  { name: 'leave', call: () => serverApi.leave(S), method: 'DELETE', path: '/servers/s%2F1/membership' },
  {
    name: 'updateOwnMentionPreference',
    call: () => serverApi.updateOwnMentionPreference(S, false),
    method: 'PUT',
    path: '/servers/s%2F1/membership/mentions',
    body: { mentionsEnabled: false },
  },
  { name: 'getVoiceState', call: () => serverApi.getVoiceState(S), method: 'GET', path: '/servers/s%2F1/voice-state' },
  { name: 'getCommands', call: () => serverApi.getCommands(S), method: 'GET', path: '/servers/s%2F1/commands' },
  {
    name: 'getChannelReadStates',
    call: () => serverApi.getChannelReadStates(S),
    method: 'GET',
    path: '/servers/s%2F1/read-states',
  },

  // Channels and categories
  { name: 'getChannels', call: () => serverApi.getChannels(S), method: 'GET', path: '/servers/s%2F1/channels' },
  {
    name: 'getChannelCategories',
    call: () => serverApi.getChannelCategories(S),
    method: 'GET',
    path: '/servers/s%2F1/channels/categories',
  },
  {
    name: 'createChannel with a blank topic and no category',
    call: () => serverApi.createChannel(S, { name: ' general ', topic: '  ', type: 'text' }),
    method: 'POST',
    path: '/servers/s%2F1/channels',
    body: { name: 'general', topic: null, type: 'text', categoryId: null },
  },
  {
    name: 'createChannel with topic and category',
    call: () => serverApi.createChannel(S, { name: 'lobby', topic: ' talk ', type: 'voice', categoryId: G }),
    method: 'POST',
    path: '/servers/s%2F1/channels',
    body: { name: 'lobby', topic: 'talk', type: 'voice', categoryId: G },
  },
  {
    name: 'updateChannel',
    call: () => serverApi.updateChannel(S, C, { name: ' news ', topic: '' }),
    method: 'PATCH',
    path: '/servers/s%2F1/channels/c%3F2',
    body: { name: 'news', topic: null },
  },
  { name: 'deleteChannel', call: () => serverApi.deleteChannel(S, C), method: 'DELETE', path: '/servers/s%2F1/channels/c%3F2' },
  {
    name: 'createCategory',
    call: () => serverApi.createCategory(S, ' Info '),
    method: 'POST',
    path: '/servers/s%2F1/channels/categories',
    body: { name: 'Info' },
  },
  {
    name: 'updateCategory',
    call: () => serverApi.updateCategory(S, G, ' Info '),
    method: 'PATCH',
    path: '/servers/s%2F1/channels/categories/g%233',
    body: { name: 'Info' },
  },
  {
    name: 'deleteCategory',
    call: () => serverApi.deleteCategory(S, G),
    method: 'DELETE',
    path: '/servers/s%2F1/channels/categories/g%233',
  },
  {
    name: 'reorderChannelLayout',
    call: () =>
      serverApi.reorderChannelLayout(S, {
        categories: [{ id: 'g1', position: 0 }],
        channels: [
          { id: 'c1', categoryId: 'g1', position: 0 },
          { id: 'c2', categoryId: null, position: 1 },
        ],
      }),
    method: 'PUT',
    path: '/servers/s%2F1/channels/layout',
    body: {
      categories: [{ id: 'g1', position: 0 }],
      channels: [
        { id: 'c1', categoryId: 'g1', position: 0 },
        { id: 'c2', categoryId: null, position: 1 },
      ],
    },
  },
  {
    name: 'getChannelPermissions',
    call: () => serverApi.getChannelPermissions(S, C),
    method: 'GET',
    path: '/servers/s%2F1/channels/c%3F2/permissions',
  },
  {
    name: 'replaceChannelPermissions drops the ids of overrides read back',
    call: () => serverApi.replaceChannelPermissions(S, C, [override]),
    method: 'PUT',
    path: '/servers/s%2F1/channels/c%3F2/permissions',
    body: { overrides: [overrideWithoutId] },
  },
  {
    name: 'getCategoryPermissions',
    call: () => serverApi.getCategoryPermissions(S, G),
    method: 'GET',
    path: '/servers/s%2F1/categories/g%233/permissions',
  },
  {
    name: 'replaceCategoryPermissions',
    call: () => serverApi.replaceCategoryPermissions(S, G, [overrideWithoutId]),
    method: 'PUT',
    path: '/servers/s%2F1/categories/g%233/permissions',
    body: { overrides: [overrideWithoutId] },
  },

  // Members, roles and moderation
  { name: 'getMembers', call: () => serverApi.getMembers(S), method: 'GET', path: '/servers/s%2F1/members' },
  {
    name: 'getMemberDirectoryPage first page has no cursor at all',
    call: () => serverApi.getMemberDirectoryPage(S),
    method: 'GET',
    path: '/servers/s%2F1/members/directory',
    query: { limit: '120' },
  },
  {
    name: 'getMemberDirectoryPage with an empty cursor still has none',
    call: () => serverApi.getMemberDirectoryPage(S, { cursor: '' }),
    method: 'GET',
    path: '/servers/s%2F1/members/directory',
    query: { limit: '120' },
  },
  {
    name: 'getMemberDirectoryPage next page',
    call: () => serverApi.getMemberDirectoryPage(S, { cursor: 'abc=', limit: 50 }),
    method: 'GET',
    path: '/servers/s%2F1/members/directory',
    query: { limit: '50', cursor: 'abc=' },
  },
  { name: 'getRoles', call: () => serverApi.getRoles(S), method: 'GET', path: '/servers/s%2F1/roles' },
  {
    name: 'createRole sends an empty object',
    call: () => serverApi.createRole(S),
    method: 'POST',
    path: '/servers/s%2F1/roles',
    body: {},
  },
  {
    name: 'updateRole sends the five editable fields only',
    call: () =>
      serverApi.updateRole(S, 'r/1', {
        name: 'Mods',
        colorHex: null,
        permissions: ['KickMembers'],
        displaySeparately: true,
        mentionable: false,
        position: 3,
      } as Parameters<typeof serverApi.updateRole>[2]),
    method: 'PATCH',
    path: '/servers/s%2F1/roles/r%2F1',
    body: { name: 'Mods', colorHex: null, permissions: ['KickMembers'], displaySeparately: true, mentionable: false },
  },
  { name: 'deleteRole', call: () => serverApi.deleteRole(S, 'r/1'), method: 'DELETE', path: '/servers/s%2F1/roles/r%2F1' },
  {
    name: 'reorderRoles',
    call: () => serverApi.reorderRoles(S, ['r2', 'r1']),
    method: 'PUT',
    path: '/servers/s%2F1/roles/order',
    body: { roleIds: ['r2', 'r1'] },
  },
  {
    name: 'updateMemberRoles',
    call: () => serverApi.updateMemberRoles(S, U, []),
    method: 'PUT',
    path: '/servers/s%2F1/members/u%2F4/roles',
    body: { roleIds: [] },
  },
  {
    name: 'updateMemberMute',
    call: () => serverApi.updateMemberMute(S, U, true),
    method: 'PUT',
    path: '/servers/s%2F1/members/u%2F4/mute',
    body: { isMuted: true },
  },
  {
    name: 'applyMemberTimeout by duration',
    call: () => serverApi.applyMemberTimeout(S, U, { durationMinutes: 60, reason: '  ' }),
    method: 'PUT',
    path: '/servers/s%2F1/members/u%2F4/timeout',
    body: { durationMinutes: 60, untilUtc: null, reason: null },
  },
  {
    name: 'applyMemberTimeout until a time',
    call: () => serverApi.applyMemberTimeout(S, U, { untilUtc: '2030-01-01T00:00:00.000Z', reason: ' spam ' }),
    method: 'PUT',
    path: '/servers/s%2F1/members/u%2F4/timeout',
    body: { durationMinutes: null, untilUtc: '2030-01-01T00:00:00.000Z', reason: 'spam' },
  },
  {
    name: 'clearMemberTimeout',
    call: () => serverApi.clearMemberTimeout(S, U),
    method: 'DELETE',
    path: '/servers/s%2F1/members/u%2F4/timeout',
  },
  {
    name: 'applyMemberBan',
    call: () => serverApi.applyMemberBan(S, U, ''),
    method: 'PUT',
    path: '/servers/s%2F1/members/u%2F4/ban',
    body: { reason: null, isActive: true },
  },
  {
    name: 'clearMemberBan',
    call: () => serverApi.clearMemberBan(S, U),
    method: 'DELETE',
    path: '/servers/s%2F1/members/u%2F4/ban',
  },
  { name: 'kickMember', call: () => serverApi.kickMember(S, U), method: 'DELETE', path: '/servers/s%2F1/members/u%2F4' },
  {
    name: 'moveMemberVoiceChannel',
    call: () => serverApi.moveMemberVoiceChannel(S, U, 'v1'),
    method: 'PUT',
    path: '/servers/s%2F1/members/u%2F4/voice-channel',
    body: { channelId: 'v1' },
  },
  { name: 'getBans', call: () => serverApi.getBans(S), method: 'GET', path: '/servers/s%2F1/bans' },
  {
    name: 'getModerationLogs',
    call: () => serverApi.getModerationLogs(S),
    method: 'GET',
    path: '/servers/s%2F1/moderation/logs',
  },

  // Invites and emojis
  {
    name: 'createInvite for 24 hours',
    call: () => serverApi.createInvite(S, false),
    method: 'POST',
    path: '/servers/s%2F1/invites',
    body: { expiresInHours: 24, isUnlimited: false },
  },
  {
    name: 'createInvite unlimited',
    call: () => serverApi.createInvite(S, true),
    method: 'POST',
    path: '/servers/s%2F1/invites',
    body: { expiresInHours: null, isUnlimited: true },
  },
  { name: 'getInvites', call: () => serverApi.getInvites(S), method: 'GET', path: '/servers/s%2F1/invites' },
  { name: 'deleteInvite', call: () => serverApi.deleteInvite(S, 'i/1'), method: 'DELETE', path: '/servers/s%2F1/invites/i%2F1' },
  {
    name: 'sendDirectInvite',
    call: () => serverApi.sendDirectInvite(S, U),
    method: 'POST',
    path: '/servers/s%2F1/invites/direct-messages',
    body: { targetUserId: U },
  },
  { name: 'getEmojis', call: () => serverApi.getEmojis(S), method: 'GET', path: '/servers/s%2F1/emojis' },
  {
    name: 'createEmojiUploadSession',
    call: () => serverApi.createEmojiUploadSession(S, file),
    method: 'POST',
    path: '/servers/s%2F1/emojis/upload-session',
    body: file,
  },
  {
    name: 'createEmoji',
    call: () => serverApi.createEmoji(S, { name: ' party ', objectKey: 'k1', isAnimated: true }),
    method: 'POST',
    path: '/servers/s%2F1/emojis',
    body: { name: 'party', objectKey: 'k1', isAnimated: true },
  },
  {
    name: 'updateEmoji',
    call: () => serverApi.updateEmoji(S, 'e/1', ' wave '),
    method: 'PATCH',
    path: '/servers/s%2F1/emojis/e%2F1',
    body: { name: 'wave' },
  },
  { name: 'deleteEmoji', call: () => serverApi.deleteEmoji(S, 'e/1'), method: 'DELETE', path: '/servers/s%2F1/emojis/e%2F1' },
] satisfies WireCase[]);

describe('animated emoji files', () => {
  it.each([
    ['image/gif', 'party.png', true],
    ['image/png', 'party.GIF', true],
    ['image/png', 'gif.png', false],
    ['image/webp', 'party', false],
  ])('%s named %s → %s', (contentType, fileName, animated) => {
    expect(isAnimatedEmojiFile({ contentType, fileName })).toBe(animated);
  });
});
