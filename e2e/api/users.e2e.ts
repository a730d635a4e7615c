// userApi against the local service.
import { afterAll, beforeAll, describe, expect } from 'vitest';
import { liveErrors, liveTable, startLive, type Live } from './live';
import { PNG_FILE, uploadPng } from './upload';

let live: Live;
const ids = { ada: '', bora: '', avatarKey: '' };

beforeAll(async () => {
  live = await startLive();
  Object.assign(ids, { ada: live.users.ada, bora: live.users.bora });
});
afterAll(() => live?.stop());

describe('userApi', () => {
  liveTable('own account', () => live, [
    {
      name: 'getMe',
      as: 'ada',
      call: (c) => c.userApi.getMe(),
      sends: () => ({ method: 'GET', path: '/users/me' }),
      reads: (me) => expect(me).toMatchObject({ id: ids.ada, username: 'ada', displayName: 'Ada Lindqvist' }),
    },
    {
      name: 'updateMe with a display name sends only the trimmed name',
      as: 'ada',
      call: (c) => c.userApi.updateMe({ displayName: '  Ada L.  ' }),
      sends: () => ({ method: 'PATCH', path: '/users/me', body: { displayName: 'Ada L.' } }),
      reads: (me) => expect(me).toMatchObject({ displayName: 'Ada L.', avatarUrl: null, allowDirectMessagesFromNonFriends: true }),
    },
    {
      name: 'updateMe with a presence',
      as: 'ada',
      call: (c) => c.userApi.updateMe({ status: 'dnd' }),
      sends: () => ({ method: 'PATCH', path: '/users/me', body: { status: 'dnd' } }),
    },
    {
      name: 'updateMe with the direct-message setting',
      as: 'ada',
      call: (c) => c.userApi.updateMe({ allowDirectMessagesFromNonFriends: false }),
      sends: () => ({ method: 'PATCH', path: '/users/me', body: { allowDirectMessagesFromNonFriends: false } }),
      reads: (me) => expect(me.allowDirectMessagesFromNonFriends).toBe(false),
    },
    {
      name: 'createAvatarUploadSession',
      as: 'ada',
      call: async (c) => {
        const session = await c.userApi.createAvatarUploadSession({ ...PNG_FILE, extra: 1 } as typeof PNG_FILE);
        ids.avatarKey = session.objectKey;
        await uploadPng(session);
        return session;
      },
      sends: () => ({ method: 'POST', path: '/users/me/avatar/upload-session', body: PNG_FILE }),
      reads: (session) => {
        expect(session.objectKey).toMatch(/^avatars\//);
        expect(session.fields.key).toBe(session.objectKey);
        expect(session.publicUrl).toMatch(/^http/);
      },
    },
    {
      name: 'finalizeAvatarUpload',
      as: 'ada',
      call: (c) => c.userApi.finalizeAvatarUpload(ids.avatarKey),
      sends: () => ({ method: 'POST', path: '/users/me/avatar/complete', body: { objectKey: ids.avatarKey } }),
      reads: (me) => expect(me).toMatchObject({ displayName: 'Ada L.', avatarUrl: expect.stringContaining(ids.avatarKey) }),
    },
    {
      name: 'deleteAvatar',
      as: 'ada',
      call: (c) => c.userApi.deleteAvatar(),
      sends: () => ({ method: 'DELETE', path: '/users/me/avatar' }),
      reads: (me) => expect(me).toMatchObject({ displayName: 'Ada L.', avatarUrl: null }),
    },
    {
      name: 'getEmojis lists the emojis of the own servers',
      as: 'ada',
      call: (c) => c.userApi.getEmojis(),
      sends: () => ({ method: 'GET', path: '/users/me/emojis' }),
      reads: (emojis) =>
        expect(emojis.map((emoji: { name: string }) => emoji.name)).toEqual(expect.arrayContaining(['wave', 'party', 'mirvest'])),
    },
  ]);

  liveTable('profiles and notes', () => live, [
    {
      name: 'getProfileSummary of a friend',
      as: 'ada',
      call: (c) => c.userApi.getProfileSummary(ids.bora),
      sends: () => ({ method: 'GET', path: `/users/${ids.bora}/profile` }),
      reads: (profile) => {
        expect(profile).toMatchObject({ userId: ids.bora, username: 'bora', isCurrentUser: false, isBot: false });
        expect(profile.directConversationId).toEqual(expect.any(String));
        expect(profile.mutualServers.map((server: { name: string }) => server.name)).toContain('Mirvest Lounge');
        expect(profile.mutualFriends.map((friend: { username: string }) => friend.username)).toContain('deniz');
      },
    },
    {
      name: 'getProfileSummary of oneself',
      as: 'ada',
      call: (c) => c.userApi.getProfileSummary(ids.ada),
      sends: () => ({ method: 'GET', path: `/users/${ids.ada}/profile` }),
      reads: (profile) => {
        expect(profile.isCurrentUser).toBe(true);
        expect(profile.mutualFriends.map((friend: { username: string }) => friend.username).sort()).toEqual(['bora', 'deniz']);
      },
    },
    {
      name: 'getNote before any note',
      as: 'ada',
      call: (c) => c.userApi.getNote(ids.bora),
      sends: () => ({ method: 'GET', path: `/users/${ids.bora}/note` }),
      reads: (note) => expect(note).toEqual({ content: null }),
    },
    {
      name: 'saveNote sends the trimmed text',
      as: 'ada',
      call: (c) => c.userApi.saveNote(ids.bora, '  likes tea  '),
      sends: () => ({ method: 'PUT', path: `/users/${ids.bora}/note`, body: { content: 'likes tea' } }),
      reads: (note) => expect(note).toEqual({ content: 'likes tea' }),
    },
    {
      name: 'getNote is private to its author',
      as: 'deniz',
      call: (c) => c.userApi.getNote(ids.bora),
      sends: () => ({ method: 'GET', path: `/users/${ids.bora}/note` }),
      reads: (note) => expect(note).toEqual({ content: null }),
    },
  ]);

  liveErrors('failures', () => live, [
    {
      name: 'a blank display name is refused with the fallback text',
      as: 'ada',
      call: (c) => c.userApi.updateMe({ displayName: '   ' }),
      status: 400,
      text: 'An unexpected error occurred.',
    },
  ]);
});
