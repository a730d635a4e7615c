// serverApi, inviteApi and the channel voice calls against the local service. Ada builds a
// server of her own ("Test Hall") so the writes never touch the demo lounge's structure.
import { afterAll, beforeAll, describe, expect } from 'vitest';
import type { ChannelLayout } from '../../ui/api/wire';
import { liveErrors, liveTable, startLive, type Live } from './live';
import { PNG_FILE, uploadPng } from './upload';

let live: Live;
const ids = {
  ada: '', bora: '', cem: '', elif: '',
  lounge: '', hall: '', textCategory: '', voiceCategory: '', general: '', voice: '',
  notes: '', extra: '', voice2: '', role: '', role2: '', cursor: '',
  mediaKey: '', emojiKey: '', until: '', emoji: '', invite: '', code: '', openCode: '',
  layout: { categories: [], channels: [] } as ChannelLayout,
};
const named = <T extends { name: string }>(list: T[], name: string) => list.find((item) => item.name === name)!;
const withName = (list: Array<{ name: string }>) => list.map((item) => item.name);
const everyoneDenies = (permission: string) => ({
  targetType: 'Everyone' as const,
  targetRoleId: null,
  targetUserId: null,
  allowPermissions: [],
  denyPermissions: [permission],
});

beforeAll(async () => {
  live = await startLive();
  Object.assign(ids, { ada: live.users.ada, bora: live.users.bora, cem: live.users.cem, elif: live.users.elif });
});
afterAll(() => live?.stop());

describe('serverApi', () => {
  liveTable('servers', () => live, [
    {
      name: 'getAll',
      as: 'ada',
      call: (c) => c.serverApi.getAll(),
      sends: () => ({ method: 'GET', path: '/servers' }),
      reads: (servers) => {
        expect(withName(servers)).toEqual(['Mirvest Lounge']);
        expect(servers[0]).toMatchObject({ ownerId: ids.ada, memberCount: 5 });
        ids.lounge = servers[0].id;
      },
    },
    {
      name: 'create sends the trimmed name',
      as: 'ada',
      call: (c) => c.serverApi.create('  Test Hall  '),
      sends: () => ({ method: 'POST', path: '/servers', body: { name: 'Test Hall' } }),
      reads: (server) => {
        expect(server).toMatchObject({ name: 'Test Hall', ownerId: ids.ada, memberCount: 1, iconUrl: null });
        ids.hall = server.id;
      },
    },
    {
      name: 'getServer',
      as: 'ada',
      call: (c) => c.serverApi.getServer(ids.hall),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}` }),
      reads: (server) => expect(server.currentUserPermissions).toContain('ManageServerSettings'),
    },
    {
      name: 'update',
      as: 'ada',
      call: (c) => c.serverApi.update(ids.hall, ' Great Hall '),
      sends: () => ({ method: 'PATCH', path: `/servers/${ids.hall}`, body: { name: 'Great Hall' } }),
      reads: (server) => expect(server.name).toBe('Great Hall'),
    },
    {
      name: 'createIconUploadSession',
      as: 'ada',
      call: async (c) => {
        const session = await c.serverApi.createIconUploadSession(ids.hall, PNG_FILE);
        await uploadPng(session);
        ids.mediaKey = session.objectKey;
        return session;
      },
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/icon/upload-session`, body: PNG_FILE }),
    },
    {
      name: 'finalizeIconUpload',
      as: 'ada',
      call: (c) => c.serverApi.finalizeIconUpload(ids.hall, ids.mediaKey),
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/icon/complete`, body: { objectKey: ids.mediaKey } }),
      reads: (server) => expect(server.iconUrl).toContain(ids.mediaKey),
    },
    {
      name: 'deleteIcon',
      as: 'ada',
      call: (c) => c.serverApi.deleteIcon(ids.hall),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}/icon` }),
      reads: (server) => expect(server.iconUrl).toBeNull(),
    },
    {
      name: 'createBackgroundUploadSession',
      as: 'ada',
      call: async (c) => {
        const session = await c.serverApi.createBackgroundUploadSession(ids.hall, PNG_FILE);
        await uploadPng(session);
        ids.mediaKey = session.objectKey;
        return session;
      },
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/background/upload-session`, body: PNG_FILE }),
    },
    {
      name: 'finalizeBackgroundUpload',
      as: 'ada',
      call: (c) => c.serverApi.finalizeBackgroundUpload(ids.hall, ids.mediaKey),
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/background/complete`, body: { objectKey: ids.mediaKey } }),
      reads: (server) => expect(server.backgroundUrl).toContain(ids.mediaKey),
    },
    {
      name: 'deleteBackground',
      as: 'ada',
      call: (c) => c.serverApi.deleteBackground(ids.hall),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}/background` }),
      reads: (server) => expect(server.backgroundUrl).toBeNull(),
    },
    {
      name: 'updateOwnMentionPreference',
      as: 'cem',
      call: (c) => c.serverApi.updateOwnMentionPreference(ids.lounge, false),
      sends: () => ({ method: 'PUT', path: `/servers/${ids.lounge}/membership/mentions`, body: { mentionsEnabled: false } }),
      reads: (preference) => expect(preference).toEqual({ userId: ids.cem, mentionsEnabled: false }),
    },
    {
      name: 'getCommands',
      as: 'cem',
      call: (c) => c.serverApi.getCommands(ids.lounge),
      sends: () => ({ method: 'GET', path: `/servers/${ids.lounge}/commands` }),
      reads: (commands) => expect(withName(commands).sort()).toEqual(['echo', 'roll']),
    },
    {
      name: 'getChannelReadStates',
      as: 'cem',
      call: (c) => c.serverApi.getChannelReadStates(ids.lounge),
      sends: () => ({ method: 'GET', path: `/servers/${ids.lounge}/read-states` }),
      // The hidden "moderators" channel has no read state for cem.
      reads: (states) => {
        expect(states).toHaveLength(3);
        expect(states[0]).toMatchObject({ channelId: expect.any(String), unreadCount: expect.any(Number) });
      },
    },
  ]);

  liveTable('channels and categories', () => live, [
    {
      name: 'getChannelCategories',
      as: 'ada',
      call: (c) => c.serverApi.getChannelCategories(ids.hall),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}/channels/categories` }),
      reads: (categories) => {
        expect(withName(categories)).toEqual(['Text Channels', 'Voice Channels']);
        ids.textCategory = categories[0].id;
        ids.voiceCategory = categories[1].id;
      },
    },
    {
      name: 'getChannels',
      as: 'ada',
      call: (c) => c.serverApi.getChannels(ids.hall),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}/channels` }),
      reads: (channels) => {
        expect(channels.map((channel: { name: string; type: string }) => `${channel.name}:${channel.type}`)).toEqual(['general:text', 'General:voice']);
        ids.general = channels[0].id;
        ids.voice = channels[1].id;
      },
    },
    {
      name: 'createChannel with a blank topic sends null',
      as: 'ada',
      call: (c) => c.serverApi.createChannel(ids.hall, { name: ' notes ', topic: '  ', type: 'text', categoryId: ids.textCategory }),
      sends: () => ({
        method: 'POST',
        path: `/servers/${ids.hall}/channels`,
        body: { name: 'notes', topic: null, type: 'text', categoryId: ids.textCategory },
      }),
      reads: (channel) => {
        expect(channel).toMatchObject({ name: 'notes', topic: null, type: 'text', categoryId: ids.textCategory });
        ids.notes = channel.id;
      },
    },
    {
      name: 'createChannel at the top level',
      as: 'ada',
      call: (c) => c.serverApi.createChannel(ids.hall, { name: 'Stage', type: 'voice' }),
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/channels`, body: { name: 'Stage', topic: null, type: 'voice', categoryId: null } }),
      reads: (channel) => {
        expect(channel).toMatchObject({ type: 'voice', categoryId: null });
        ids.voice2 = channel.id;
      },
    },
    {
      name: 'updateChannel',
      as: 'ada',
      call: (c) => c.serverApi.updateChannel(ids.hall, ids.notes, { name: ' notebook ', topic: ' jot it down ' }),
      sends: () => ({ method: 'PATCH', path: `/servers/${ids.hall}/channels/${ids.notes}`, body: { name: 'notebook', topic: 'jot it down' } }),
      reads: async () =>
        expect(named(await live.client.serverApi.getChannels(ids.hall), 'notebook').topic).toBe('jot it down'),
    },
    {
      name: 'createCategory',
      as: 'ada',
      call: (c) => c.serverApi.createCategory(ids.hall, ' Extra '),
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/channels/categories`, body: { name: 'Extra' } }),
      reads: (category) => {
        expect(category).toMatchObject({ name: 'Extra', serverId: ids.hall });
        ids.extra = category.id;
      },
    },
    {
      name: 'updateCategory',
      as: 'ada',
      call: (c) => c.serverApi.updateCategory(ids.hall, ids.extra, ' Archive '),
      sends: () => ({ method: 'PATCH', path: `/servers/${ids.hall}/channels/categories/${ids.extra}`, body: { name: 'Archive' } }),
    },
    {
      name: 'reorderChannelLayout sends the whole layout',
      as: 'ada',
      call: (c) => {
        ids.layout = {
          categories: [
            { id: ids.extra, position: 0 },
            { id: ids.textCategory, position: 1 },
            { id: ids.voiceCategory, position: 2 },
          ],
          channels: [
            { id: ids.notes, categoryId: ids.extra, position: 0 },
            { id: ids.general, categoryId: ids.textCategory, position: 0 },
            { id: ids.voice, categoryId: ids.voiceCategory, position: 0 },
            { id: ids.voice2, categoryId: ids.voiceCategory, position: 1 },
          ],
        };
        const extraFields = { ...ids.layout, channels: ids.layout.channels.map((channel) => ({ ...channel, name: 'x' })) };
        return c.serverApi.reorderChannelLayout(ids.hall, extraFields);
      },
      sends: () => ({ method: 'PUT', path: `/servers/${ids.hall}/channels/layout`, body: ids.layout }),
      reads: async () => {
        expect(withName(await live.client.serverApi.getChannelCategories(ids.hall))).toEqual(['Archive', 'Text Channels', 'Voice Channels']);
        expect(named(await live.client.serverApi.getChannels(ids.hall), 'notebook').categoryId).toBe(ids.extra);
      },
    },
    {
      name: 'getChannelPermissions',
      as: 'ada',
      call: (c) => c.serverApi.getChannelPermissions(ids.hall, ids.notes),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}/channels/${ids.notes}/permissions` }),
      reads: (overrides) => expect(overrides).toEqual([]),
    },
    {
      name: 'replaceChannelPermissions never sends an override id',
      as: 'ada',
      call: (c) => {
        const readBack = { id: 'old', ...everyoneDenies('SendMessages') };
        return c.serverApi.replaceChannelPermissions(ids.hall, ids.notes, [readBack]);
      },
      sends: () => ({
        method: 'PUT',
        path: `/servers/${ids.hall}/channels/${ids.notes}/permissions`,
        body: { overrides: [everyoneDenies('SendMessages')] },
      }),
      reads: async () =>
        expect(await live.client.serverApi.getChannelPermissions(ids.hall, ids.notes)).toEqual([
          { id: expect.any(String), ...everyoneDenies('SendMessages') },
        ]),
    },
    {
      name: 'replaceCategoryPermissions',
      as: 'ada',
      call: (c) => c.serverApi.replaceCategoryPermissions(ids.hall, ids.extra, [everyoneDenies('AddReactions')]),
      sends: () => ({
        method: 'PUT',
        path: `/servers/${ids.hall}/categories/${ids.extra}/permissions`,
        body: { overrides: [everyoneDenies('AddReactions')] },
      }),
    },
    {
      name: 'getCategoryPermissions',
      as: 'ada',
      call: (c) => c.serverApi.getCategoryPermissions(ids.hall, ids.extra),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}/categories/${ids.extra}/permissions` }),
      reads: (overrides) => expect(overrides).toEqual([{ id: expect.any(String), ...everyoneDenies('AddReactions') }]),
    },
    {
      name: 'deleteChannel',
      as: 'ada',
      call: (c) => c.serverApi.deleteChannel(ids.hall, ids.notes),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}/channels/${ids.notes}` }),
    },
    {
      name: 'deleteCategory',
      as: 'ada',
      call: (c) => c.serverApi.deleteCategory(ids.hall, ids.extra),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}/channels/categories/${ids.extra}` }),
      reads: async () => expect(withName(await live.client.serverApi.getChannelCategories(ids.hall))).toEqual(['Text Channels', 'Voice Channels']),
    },
  ]);

  liveTable('invites', () => live, [
    {
      name: 'createInvite limited to a day',
      as: 'ada',
      call: (c) => c.serverApi.createInvite(ids.hall, false),
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/invites`, body: { expiresInHours: 24, isUnlimited: false } }),
      reads: (invite) => {
        expect(invite).toMatchObject({ code: expect.stringMatching(/^[A-Za-z0-9]{8}$/), expiresAt: expect.any(String), useCount: 0 });
        Object.assign(ids, { invite: invite.id, code: invite.code });
      },
    },
    {
      name: 'createInvite without an end',
      as: 'ada',
      call: (c) => c.serverApi.createInvite(ids.hall, true),
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/invites`, body: { expiresInHours: null, isUnlimited: true } }),
      reads: (invite) => {
        expect(invite.expiresAt).toBeNull();
        ids.openCode = invite.code;
      },
    },
    {
      name: 'inviteApi.get',
      as: 'bora',
      call: (c) => c.inviteApi.get(ids.code),
      sends: () => ({ method: 'GET', path: `/invites/${ids.code}` }),
      reads: (preview) => expect(preview).toMatchObject({ serverId: ids.hall, serverName: 'Great Hall', memberCount: 1, useCount: 0 }),
    },
    {
      name: 'inviteApi.join',
      as: 'bora',
      call: (c) => c.inviteApi.join(ids.code),
      sends: () => ({ method: 'POST', path: `/invites/${ids.code}/join` }),
      reads: (server) => expect(server).toMatchObject({ id: ids.hall, memberCount: 2 }),
    },
    {
      name: 'getInvites',
      as: 'ada',
      call: (c) => c.serverApi.getInvites(ids.hall),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}/invites` }),
      reads: (invites) => {
        expect(invites.map((invite: { code: string }) => invite.code).sort()).toEqual([ids.code, ids.openCode].sort());
        expect(invites.find((invite: { id: string }) => invite.id === ids.invite)).toMatchObject({ useCount: 1, creatorDisplayName: 'Ada Lindqvist' });
      },
    },
    {
      name: 'deleteInvite',
      as: 'ada',
      call: (c) => c.serverApi.deleteInvite(ids.hall, ids.invite),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}/invites/${ids.invite}` }),
    },
    {
      name: 'sendDirectInvite',
      as: 'ada',
      // elif takes messages from anyone; cem only from friends, and he is no friend of ada.
      call: (c) => c.serverApi.sendDirectInvite(ids.hall, ids.elif),
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/invites/direct-messages`, body: { targetUserId: ids.elif } }),
      reads: (result) => expect(result).toMatchObject({ invite: { code: expect.any(String) }, conversationId: expect.any(String) }),
    },
  ]);

  liveTable('members, roles and moderation', () => live, [
    {
      name: 'getMembers',
      as: 'ada',
      call: (c) => c.serverApi.getMembers(ids.hall),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}/members` }),
      reads: (members) => expect(members.map((member: { username: string }) => member.username)).toEqual(['ada', 'bora']),
    },
    {
      name: 'getMemberDirectoryPage first page has no cursor at all',
      as: 'ada',
      call: (c) => c.serverApi.getMemberDirectoryPage(ids.lounge, { limit: 3, cursor: '' }),
      sends: () => ({ method: 'GET', path: `/servers/${ids.lounge}/members/directory`, query: { limit: '3' } }),
      reads: (page) => {
        expect(page.members).toHaveLength(3);
        expect(page.nextCursor).toEqual(expect.any(String));
        ids.cursor = page.nextCursor;
      },
    },
    {
      name: 'getMemberDirectoryPage next page',
      as: 'ada',
      call: (c) => c.serverApi.getMemberDirectoryPage(ids.lounge, { cursor: ids.cursor }),
      sends: () => ({ method: 'GET', path: `/servers/${ids.lounge}/members/directory`, query: { limit: '120', cursor: ids.cursor } }),
      reads: (page) => {
        expect(page.members).toHaveLength(2);
        expect(page.nextCursor).toBeNull();
      },
    },
    {
      name: 'createRole sends an empty object',
      as: 'ada',
      call: (c) => c.serverApi.createRole(ids.hall),
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/roles`, body: {} }),
      reads: (role) => {
        expect(role.id).toEqual(expect.any(String));
        ids.role = role.id;
      },
    },
    {
      name: 'updateRole',
      as: 'ada',
      call: (c) =>
        c.serverApi.updateRole(ids.hall, ids.role, {
          name: 'Crew',
          colorHex: '#11aa22',
          permissions: ['MuteMembers', 'TimeoutMembers', 'BanMembers'],
          displaySeparately: true,
          mentionable: false,
        }),
      sends: () => ({
        method: 'PATCH',
        path: `/servers/${ids.hall}/roles/${ids.role}`,
        body: { name: 'Crew', colorHex: '#11aa22', permissions: ['MuteMembers', 'TimeoutMembers', 'BanMembers'], displaySeparately: true, mentionable: false },
      }),
      reads: (role) => expect(role).toMatchObject({ name: 'Crew', colorHex: '#11AA22', displaySeparately: true, mentionable: false }),
    },
    {
      name: 'getRoles',
      as: 'ada',
      call: async (c) => {
        ids.role2 = (await c.serverApi.createRole(ids.hall)).id;
        return c.serverApi.getRoles(ids.hall);
      },
      sends: () => [
        { method: 'POST', path: `/servers/${ids.hall}/roles`, body: {} },
        { method: 'GET', path: `/servers/${ids.hall}/roles` },
      ],
      reads: (roles) => expect(roles.map((role: { id: string }) => role.id)).toEqual([ids.role, ids.role2, expect.any(String)]),
    },
    {
      name: 'reorderRoles',
      as: 'ada',
      call: (c) => c.serverApi.reorderRoles(ids.hall, [ids.role2, ids.role]),
      sends: () => ({ method: 'PUT', path: `/servers/${ids.hall}/roles/order`, body: { roleIds: [ids.role2, ids.role] } }),
      reads: async () =>
        expect((await live.client.serverApi.getRoles(ids.hall)).slice(0, 2).map((role) => role.id)).toEqual([ids.role2, ids.role]),
    },
    {
      name: 'deleteRole',
      as: 'ada',
      call: (c) => c.serverApi.deleteRole(ids.hall, ids.role2),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}/roles/${ids.role2}` }),
    },
    {
      name: 'updateMemberRoles',
      as: 'ada',
      call: (c) => c.serverApi.updateMemberRoles(ids.hall, ids.bora, [ids.role]),
      sends: () => ({ method: 'PUT', path: `/servers/${ids.hall}/members/${ids.bora}/roles`, body: { roleIds: [ids.role] } }),
      reads: async () =>
        expect((await live.client.serverApi.getMembers(ids.hall)).find((member) => member.userId === ids.bora)?.roleIds).toEqual([ids.role]),
    },
    {
      name: 'updateMemberMute',
      as: 'ada',
      call: (c) => c.serverApi.updateMemberMute(ids.hall, ids.bora, true),
      sends: () => ({ method: 'PUT', path: `/servers/${ids.hall}/members/${ids.bora}/mute`, body: { isMuted: true } }),
    },
    {
      name: 'applyMemberTimeout by duration',
      as: 'ada',
      call: (c) => c.serverApi.applyMemberTimeout(ids.hall, ids.bora, { durationMinutes: 10, reason: '  loud  ' }),
      sends: () => ({
        method: 'PUT',
        path: `/servers/${ids.hall}/members/${ids.bora}/timeout`,
        body: { durationMinutes: 10, untilUtc: null, reason: 'loud' },
      }),
      reads: async () =>
        expect((await live.client.serverApi.getMembers(ids.hall)).find((member) => member.userId === ids.bora)?.timedOutUntil).toEqual(
          expect.any(String),
        ),
    },
    {
      name: 'applyMemberTimeout until a time',
      as: 'ada',
      call: (c) => {
        ids.until = new Date(Date.now() + 3_600_000).toISOString();
        return c.serverApi.applyMemberTimeout(ids.hall, ids.bora, { untilUtc: ids.until });
      },
      sends: () => ({
        method: 'PUT',
        path: `/servers/${ids.hall}/members/${ids.bora}/timeout`,
        body: { durationMinutes: null, untilUtc: ids.until, reason: null },
      }),
    },
    {
      name: 'clearMemberTimeout',
      as: 'ada',
      call: (c) => c.serverApi.clearMemberTimeout(ids.hall, ids.bora),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}/members/${ids.bora}/timeout` }),
    },
    {
      name: 'applyMemberBan of someone outside the server',
      as: 'ada',
      call: (c) => c.serverApi.applyMemberBan(ids.hall, ids.cem, '  spam  '),
      sends: () => ({ method: 'PUT', path: `/servers/${ids.hall}/members/${ids.cem}/ban`, body: { reason: 'spam', isActive: true } }),
    },
    {
      name: 'getBans',
      as: 'ada',
      call: (c) => c.serverApi.getBans(ids.hall),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}/bans` }),
      reads: (bans) => expect(bans).toEqual([expect.objectContaining({ userId: ids.cem, username: 'cem', reason: 'spam', isActive: true, liftedAt: null })]),
    },
    {
      name: 'clearMemberBan',
      as: 'ada',
      call: (c) => c.serverApi.clearMemberBan(ids.hall, ids.cem),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}/members/${ids.cem}/ban` }),
    },
    {
      name: 'getModerationLogs',
      as: 'ada',
      call: (c) => c.serverApi.getModerationLogs(ids.hall),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}/moderation/logs` }),
      reads: (logs) => {
        expect(logs.map((entry: { actionType: string }) => entry.actionType)).toEqual(
          expect.arrayContaining(['mute', 'timeout', 'timeout_cleared', 'ban', 'ban_lifted']),
        );
        expect(logs.find((entry: { actionType: string }) => entry.actionType === 'ban')).toMatchObject({
          actorDisplayName: 'Ada Lindqvist',
          targetDisplayName: 'Cem Yıldız',
          reason: 'spam',
        });
      },
    },
    {
      name: 'kickMember',
      as: 'ada',
      call: (c) => c.serverApi.kickMember(ids.hall, ids.bora),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}/members/${ids.bora}` }),
    },
  ]);

  liveTable('voice', () => live, [
    {
      name: 'joinChannel',
      as: 'ada',
      call: (c) => c.voiceApi.joinChannel(ids.voice),
      sends: () => ({ method: 'POST', path: `/channels/${ids.voice}/voice/join` }),
      reads: (join) => {
        expect(join).toMatchObject({ token: expect.any(String), url: expect.any(String), canPublishMicrophone: true, canShareScreen: true });
        expect(Array.isArray(join.participants)).toBe(true);
      },
    },
    {
      name: 'getVoiceState',
      as: 'ada',
      call: (c) => c.serverApi.getVoiceState(ids.hall),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}/voice-state` }),
      reads: (state) =>
        expect(state).toEqual([
          { channelId: ids.voice, participants: [expect.objectContaining({ userId: ids.ada, displayName: 'Ada Lindqvist' })] },
        ]),
    },
    {
      name: 'moveMemberVoiceChannel',
      as: 'ada',
      call: (c) => c.serverApi.moveMemberVoiceChannel(ids.hall, ids.ada, ids.voice2),
      sends: () => ({ method: 'PUT', path: `/servers/${ids.hall}/members/${ids.ada}/voice-channel`, body: { channelId: ids.voice2 } }),
    },
    {
      name: 'leaveChannel',
      as: 'ada',
      call: (c) => c.voiceApi.leaveChannel(ids.voice),
      sends: () => ({ method: 'POST', path: `/channels/${ids.voice}/voice/leave` }),
      reads: async () => expect(await live.client.serverApi.getVoiceState(ids.hall)).toEqual([]),
    },
  ]);

  liveTable('emojis', () => live, [
    {
      name: 'createEmojiUploadSession',
      as: 'ada',
      call: async (c) => {
        const session = await c.serverApi.createEmojiUploadSession(ids.hall, PNG_FILE);
        await uploadPng(session);
        ids.emojiKey = session.objectKey;
        return session;
      },
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/emojis/upload-session`, body: PNG_FILE }),
    },
    {
      name: 'createEmoji',
      as: 'ada',
      call: (c) => c.serverApi.createEmoji(ids.hall, { name: ' dot ', objectKey: ids.emojiKey, isAnimated: false }),
      sends: () => ({ method: 'POST', path: `/servers/${ids.hall}/emojis`, body: { name: 'dot', objectKey: ids.emojiKey, isAnimated: false } }),
    },
    {
      name: 'getEmojis lists the own ones first, then the external ones',
      as: 'ada',
      call: (c) => c.serverApi.getEmojis(ids.hall),
      sends: () => ({ method: 'GET', path: `/servers/${ids.hall}/emojis` }),
      reads: (emojis) => {
        expect(emojis[0]).toMatchObject({ name: 'dot', isExternal: false, isAnimated: false, imageUrl: expect.any(String) });
        expect(emojis.slice(1).every((emoji: { isExternal: boolean }) => emoji.isExternal)).toBe(true);
        expect(withName(emojis.slice(1)).sort()).toEqual(['mirvest', 'party', 'wave']);
        ids.emoji = emojis[0].id;
      },
    },
    {
      name: 'updateEmoji',
      as: 'ada',
      call: (c) => c.serverApi.updateEmoji(ids.hall, ids.emoji, ' dotty '),
      sends: () => ({ method: 'PATCH', path: `/servers/${ids.hall}/emojis/${ids.emoji}`, body: { name: 'dotty' } }),
      reads: async () => expect((await live.client.serverApi.getEmojis(ids.hall))[0].name).toBe('dotty'),
    },
    {
      name: 'deleteEmoji',
      as: 'ada',
      call: (c) => c.serverApi.deleteEmoji(ids.hall, ids.emoji),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}/emojis/${ids.emoji}` }),
    },
  ]);

  liveErrors('failures', () => live, [
    {
      name: 'joining a server one is in is 409',
      as: 'ada',
      call: (c) => c.inviteApi.join(ids.openCode),
      status: 409,
      text: 'You are already a member of this server.',
    },
    {
      name: 'an unknown invite is 404',
      as: 'bora',
      call: (c) => c.inviteApi.get('NOPE1234'),
      status: 404,
      text: 'Invite not found.',
    },
    {
      name: 'a server one is not in is 403',
      as: 'cem',
      call: (c) => c.serverApi.getChannels(ids.hall),
      status: 403,
      text: 'You do not have permission for this action.',
    },
    {
      name: 'an unknown server is 404',
      as: 'ada',
      call: (c) => c.serverApi.getServer('00000000-0000-4000-8000-000000000000'),
      status: 404,
      text: 'Server not found.',
    },
    {
      name: 'the owner cannot leave',
      as: 'ada',
      call: (c) => c.serverApi.leave(ids.hall),
      status: 400,
      text: 'The server owner cannot leave the server.',
    },
  ]);

  liveTable('leaving and deleting', () => live, [
    {
      name: 'leave',
      as: 'bora',
      call: async (c) => {
        await c.inviteApi.join(ids.openCode);
        return c.serverApi.leave(ids.hall);
      },
      sends: () => [
        { method: 'POST', path: `/invites/${ids.openCode}/join` },
        { method: 'DELETE', path: `/servers/${ids.hall}/membership` },
      ],
      reads: async () => expect(withName(await live.client.serverApi.getAll())).toEqual(['Mirvest Lounge']),
    },
    {
      name: 'delete',
      as: 'ada',
      call: (c) => c.serverApi.delete(ids.hall),
      sends: () => ({ method: 'DELETE', path: `/servers/${ids.hall}` }),
      reads: async () => expect(withName(await live.client.serverApi.getAll())).toEqual(['Mirvest Lounge']),
    },
  ]);
});
