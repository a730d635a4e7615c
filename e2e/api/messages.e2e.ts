// messageApi against the local service (the demo lounge's "general": 90 messages, one pin).
import { afterAll, beforeAll, describe, expect } from 'vitest';
import { liveErrors, liveTable, startLive, type Live } from './live';

const TEXT_FILE = { fileName: 'notes.txt', contentType: 'text/plain', size: 5 };
const preview = {
  url: 'https://example.org/notes',
  siteName: 'Example',
  title: 'Notes',
  description: 'All of them',
  imageUrl: null,
};

let live: Live;
const ids = {
  ada: '',
  bora: '',
  lounge: '',
  general: '',
  moderators: '',
  wave: '',
  roll: '',
  oldest: '',
  middle: '',
  boraMessage: '',
  mine: '',
  withFile: '',
  attachment: '',
  objectKey: '',
  cursor: '',
  author: '',
  pinned: '',
  latest: '',
};

async function newest() {
  const page = await live.client.messageApi.getMessages(ids.general, { limit: 1 });
  return page.messages[0];
}

beforeAll(async () => {
  live = await startLive();
  Object.assign(ids, { ada: live.users.ada, bora: live.users.bora });
  live.as('ada');
  const [lounge] = await live.client.serverApi.getAll();
  const channels = await live.client.serverApi.getChannels(lounge.id);
  const emojis = await live.client.serverApi.getEmojis(lounge.id);
  const commands = await live.client.serverApi.getCommands(lounge.id);
  Object.assign(ids, {
    lounge: lounge.id,
    general: channels.find((channel) => channel.name === 'general')!.id,
    moderators: channels.find((channel) => channel.name === 'moderators')!.id,
    wave: emojis.find((emoji) => emoji.name === 'wave')!.id,
    roll: commands.find((command) => command.name === 'roll')!.id,
  });
});
afterAll(() => live?.stop());

describe('messageApi', () => {
  liveTable('pages and context', () => live, [
    {
      name: 'getMessages newest page goes out without before',
      as: 'cem',
      call: (c) => c.messageApi.getMessages(ids.general),
      sends: () => ({ method: 'GET', path: `/channels/${ids.general}/messages`, query: { limit: '50' } }),
      reads: (page) => {
        expect(page.messages).toHaveLength(50);
        expect(page.hasMore).toBe(true);
        expect(page.oldestId).toBe(page.messages[0].id);
        ids.oldest = page.oldestId;
        ids.middle = page.messages[25].id;
        ids.boraMessage = page.messages.find((message: { authorUsername: string }) => message.authorUsername === 'bora').id;
      },
    },
    {
      name: 'getMessages older page passes the oldest id',
      as: 'cem',
      call: (c) => c.messageApi.getMessages(ids.general, { before: ids.oldest }),
      sends: () => ({ method: 'GET', path: `/channels/${ids.general}/messages`, query: { before: ids.oldest, limit: '50' } }),
      reads: (page) => {
        expect(page.messages).toHaveLength(40);
        expect(page.hasMore).toBe(false);
      },
    },
    {
      name: 'getMessageContext',
      as: 'cem',
      call: (c) => c.messageApi.getMessageContext(ids.general, ids.middle, { before: 2, after: 1 }),
      sends: () => ({
        method: 'GET',
        path: `/channels/${ids.general}/messages/${ids.middle}/context`,
        query: { before: '2', after: '1' },
      }),
      reads: (context) => {
        expect(context.messageId).toBe(ids.middle);
        expect(context.messages.map((message: { id: string }) => message.id)[2]).toBe(ids.middle);
        expect(context.messages).toHaveLength(4);
        expect(context.hasOlder).toBe(true);
      },
    },
    {
      name: 'getMessageContext with the default counts',
      as: 'cem',
      call: (c) => c.messageApi.getMessageContext(ids.general, ids.middle),
      sends: () => ({
        method: 'GET',
        path: `/channels/${ids.general}/messages/${ids.middle}/context`,
        query: { before: '25', after: '25' },
      }),
      // The target is the 66th of 90 messages: 25 before it, 24 after it.
      reads: (context) => expect(context.messages).toHaveLength(50),
    },
  ]);

  liveTable('sending and editing', () => live, [
    {
      name: 'send a reply',
      as: 'ada',
      call: (c) =>
        c.messageApi.send(ids.general, { content: `  zebra notes, thanks <@${ids.bora}>  `, replyToMessageId: ids.boraMessage }),
      sends: () => ({
        method: 'POST',
        path: `/channels/${ids.general}/messages`,
        body: { content: `zebra notes, thanks <@${ids.bora}>`, replyToMessageId: ids.boraMessage, attachments: [] },
      }),
      reads: async () => {
        const message = await newest();
        expect(message).toMatchObject({ content: `zebra notes, thanks <@${ids.bora}>`, replyTo: { authorId: ids.bora } });
        ids.mine = message.id;
      },
    },
    {
      name: 'createAttachmentUploadSession',
      as: 'ada',
      call: async (c) => {
        const session = await c.messageApi.createAttachmentUploadSession(ids.general, TEXT_FILE);
        const form = new FormData();
        for (const [name, value] of Object.entries(session.fields)) form.append(name, value);
        form.append('file', new Blob(['hello'], { type: TEXT_FILE.contentType }), TEXT_FILE.fileName);
        expect((await fetch(session.uploadUrl, { method: 'POST', body: form })).status).toBe(204);
        ids.objectKey = session.objectKey;
        return session;
      },
      sends: () => ({ method: 'POST', path: `/channels/${ids.general}/messages/attachments/upload-session`, body: TEXT_FILE }),
    },
    {
      name: 'send with an attachment and a preview',
      as: 'ada',
      call: (c) =>
        c.messageApi.send(ids.general, {
          content: 'see https://example.org/notes',
          attachments: [
            { objectKey: ids.objectKey, fileName: 'notes.txt', publicUrl: 'x' } as { objectKey: string; fileName: string },
          ],
          linkPreview: preview,
        }),
      sends: () => ({
        method: 'POST',
        path: `/channels/${ids.general}/messages`,
        body: {
          content: 'see https://example.org/notes',
          replyToMessageId: null,
          attachments: [{ objectKey: ids.objectKey, fileName: 'notes.txt' }],
          linkPreview: preview,
        },
      }),
      reads: async () => {
        const message = await newest();
        // The service keeps only previews it fetched itself; this address it never fetched.
        expect(message.linkPreview).toBeNull();
        expect(message.attachments).toEqual([expect.objectContaining({ fileName: 'notes.txt', sizeBytes: 5, isImage: false })]);
        ids.withFile = message.id;
        ids.attachment = message.attachments[0].id;
      },
    },
    {
      name: 'getAttachmentAccessUrl',
      as: 'cem',
      call: (c) => c.messageApi.getAttachmentAccessUrl(ids.general, ids.withFile, ids.attachment),
      sends: () => ({
        method: 'GET',
        path: `/channels/${ids.general}/messages/${ids.withFile}/attachments/${ids.attachment}/access-url`,
      }),
      reads: async (access) => expect(await (await fetch(access.url)).text()).toBe('hello'),
    },
    {
      name: 'send with a dismissed preview',
      as: 'ada',
      call: (c) => c.messageApi.send(ids.general, { content: 'https://example.org/other', suppressLinkPreview: true }),
      sends: () => ({
        method: 'POST',
        path: `/channels/${ids.general}/messages`,
        body: { content: 'https://example.org/other', replyToMessageId: null, attachments: [], suppressLinkPreview: true },
      }),
      reads: async () => expect((await newest()).linkPreview).toBeNull(),
    },
    {
      name: 'edit suppressing the preview',
      as: 'ada',
      call: (c) => c.messageApi.edit(ids.general, ids.withFile, 'see https://example.org/notes again', true),
      sends: () => ({
        method: 'PATCH',
        path: `/channels/${ids.general}/messages/${ids.withFile}`,
        body: { content: 'see https://example.org/notes again', suppressLinkPreview: true },
      }),
      reads: (message) =>
        expect(message).toMatchObject({
          id: ids.withFile,
          content: 'see https://example.org/notes again',
          linkPreview: null,
          editedAt: expect.any(String),
        }),
    },
    {
      name: 'report sends the trimmed reason',
      as: 'cem',
      call: (c) => c.messageApi.report(ids.general, ids.boraMessage, '  off topic  '),
      sends: () => ({
        method: 'POST',
        path: `/channels/${ids.general}/messages/${ids.boraMessage}/report`,
        body: { reason: 'off topic' },
      }),
    },
    {
      name: 'executeCommand sends the trimmed command text',
      as: 'cem',
      call: (c) => c.messageApi.executeCommand(ids.general, ids.roll, '  /roll  '),
      sends: () => ({
        method: 'POST',
        path: `/channels/${ids.general}/interactions/commands`,
        body: { commandId: ids.roll, rawInput: '/roll' },
      }),
      reads: async () => expect((await newest()).authorUsername).toBe('mirvest.bot'),
    },
    {
      name: 'delete',
      as: 'ada',
      call: (c) => c.messageApi.delete(ids.general, ids.withFile),
      sends: () => ({ method: 'DELETE', path: `/channels/${ids.general}/messages/${ids.withFile}` }),
    },
  ]);

  liveTable('reactions', () => live, [
    {
      name: 'addReaction with a unicode emoji',
      as: 'bora',
      call: (c) => c.messageApi.addReaction(ids.general, ids.mine, { unicodeEmoji: '🔥' }),
      sends: () => ({
        method: 'PUT',
        path: `/channels/${ids.general}/messages/${ids.mine}/reactions/me`,
        body: { unicodeEmoji: '🔥' },
      }),
      reads: (reactions) =>
        expect(reactions).toEqual([
          expect.objectContaining({ kind: 'unicode', unicodeEmoji: '🔥', count: 1, reactedByCurrentUser: true }),
        ]),
    },
    {
      name: 'addReaction with a custom emoji sends only its id',
      as: 'cem',
      call: (c) => c.messageApi.addReaction(ids.general, ids.mine, { customEmojiId: ids.wave, unicodeEmoji: 'x' } as never),
      sends: () => ({
        method: 'PUT',
        path: `/channels/${ids.general}/messages/${ids.mine}/reactions/me`,
        body: { customEmojiId: ids.wave },
      }),
      reads: (reactions) =>
        expect(reactions[1]).toMatchObject({
          kind: 'custom',
          customEmoji: { id: ids.wave, name: 'wave' },
          count: 1,
          reactedByCurrentUser: true,
        }),
    },
    {
      name: 'getReactionDetails',
      as: 'ada',
      call: (c) => c.messageApi.getReactionDetails(ids.general, ids.mine, { customEmojiId: ids.wave }),
      sends: () => ({
        method: 'GET',
        path: `/channels/${ids.general}/messages/${ids.mine}/reactions/details`,
        query: { customEmojiId: ids.wave },
      }),
      reads: (details) => {
        expect(details.reactions).toHaveLength(1);
        expect(details.reactions[0].users).toEqual([expect.objectContaining({ userId: live.users.cem, isCurrentUser: false })]);
      },
    },
    {
      name: 'removeReaction sends the emoji in the body of the DELETE',
      as: 'cem',
      call: (c) => c.messageApi.removeReaction(ids.general, ids.mine, { customEmojiId: ids.wave }),
      sends: () => ({
        method: 'DELETE',
        path: `/channels/${ids.general}/messages/${ids.mine}/reactions/me`,
        body: { customEmojiId: ids.wave },
      }),
      reads: (reactions) =>
        expect(reactions).toEqual([expect.objectContaining({ unicodeEmoji: '🔥', reactedByCurrentUser: false })]),
    },
    {
      name: "removeUserReaction takes another's reaction away",
      as: 'ada',
      call: (c) => c.messageApi.removeUserReaction(ids.general, ids.mine, ids.bora, { unicodeEmoji: '🔥' }),
      sends: () => ({
        method: 'DELETE',
        path: `/channels/${ids.general}/messages/${ids.mine}/reactions/users/${ids.bora}`,
        body: { unicodeEmoji: '🔥' },
      }),
      reads: (reactions) => expect(reactions).toEqual([]),
    },
    {
      name: 'clearAllReactions',
      as: 'ada',
      call: async (c) => {
        await c.messageApi.addReaction(ids.general, ids.mine, { unicodeEmoji: '✅' });
        return c.messageApi.clearAllReactions(ids.general, ids.mine);
      },
      sends: () => [
        { method: 'PUT', path: `/channels/${ids.general}/messages/${ids.mine}/reactions/me`, body: { unicodeEmoji: '✅' } },
        { method: 'DELETE', path: `/channels/${ids.general}/messages/${ids.mine}/reactions` },
      ],
      reads: async () => expect((await newestWithId(ids.mine))?.reactions).toEqual([]),
    },
  ]);

  liveTable('pins, search and read state', () => live, [
    {
      name: 'getPins reads the list',
      as: 'cem',
      call: (c) => c.messageApi.getPins(ids.general),
      sends: () => ({ method: 'GET', path: `/channels/${ids.general}/pins` }),
      reads: (pins) => {
        expect(pins).toHaveLength(1);
        expect(pins[0].pinnedAt).toEqual(expect.any(String));
        ids.pinned = pins[0].id;
      },
    },
    {
      name: 'pin answers the pinned message',
      as: 'ada',
      call: (c) => c.messageApi.pin(ids.general, ids.mine),
      sends: () => ({ method: 'PUT', path: `/channels/${ids.general}/messages/${ids.mine}/pin` }),
      reads: async (message) => {
        expect(message).toMatchObject({ id: ids.mine, pinnedAt: expect.any(String) });
        expect((await live.client.messageApi.getPins(ids.general)).map((pin) => pin.id)).toEqual([ids.mine, ids.pinned]);
      },
    },
    {
      name: 'unpin answers the message without its pin',
      as: 'ada',
      call: (c) => c.messageApi.unpin(ids.general, ids.mine),
      sends: () => ({ method: 'DELETE', path: `/channels/${ids.general}/messages/${ids.mine}/pin` }),
      reads: (message) => expect(message).toMatchObject({ id: ids.mine, pinnedAt: null }),
    },
    {
      name: 'search sends the trimmed query and only the set parameters',
      as: 'cem',
      call: (c) => c.messageApi.search(ids.general, { q: '  Zebra  ', authorId: '', beforeMessageId: null }),
      sends: () => ({ method: 'GET', path: `/channels/${ids.general}/messages/search`, query: { q: 'Zebra' } }),
      reads: (page) => {
        expect(page.nextCursor).toBeNull();
        expect(page.results.map((result: { message: { id: string } }) => result.message.id)).toEqual([ids.mine]);
        expect(page.results[0].excerpt).toBe(`zebra notes, thanks <@${ids.bora}>`);
      },
    },
    {
      name: 'search reads the cursor of a full page',
      as: 'cem',
      call: (c) => c.messageApi.search(ids.general, { q: 'coffee break', limit: 1 }),
      sends: () => ({
        method: 'GET',
        path: `/channels/${ids.general}/messages/search`,
        query: { q: 'coffee break', limit: '1' },
      }),
      reads: (page) => {
        expect(page.results).toHaveLength(1);
        expect(page.results[0].excerpt).toBe('Coffee break in ten minutes?');
        expect(page.nextCursor).toEqual(expect.any(String));
        ids.cursor = page.nextCursor;
        ids.author = page.results[0].message.authorId;
      },
    },
    {
      name: 'search with an author and the cursor',
      as: 'cem',
      call: (c) =>
        c.messageApi.search(ids.general, { q: 'coffee break', authorId: ids.author, beforeMessageId: ids.cursor, limit: 100 }),
      sends: () => ({
        method: 'GET',
        path: `/channels/${ids.general}/messages/search`,
        query: { q: 'coffee break', authorId: ids.author, beforeMessageId: ids.cursor, limit: '100' },
      }),
      reads: (page) => {
        expect(page.nextCursor).toBeNull();
        expect(page.results.map((result: { message: { id: string } }) => result.message.id)).not.toContain(ids.cursor);
        for (const result of page.results) expect(result.message.authorId).toBe(ids.author);
      },
    },
    {
      name: 'getReadState',
      as: 'cem',
      call: (c) => c.messageApi.getReadState(ids.general),
      sends: () => ({ method: 'GET', path: `/channels/${ids.general}/read-state` }),
      reads: (state) => {
        expect(state).toMatchObject({ channelId: ids.general, unreadCount: expect.any(Number) });
        expect(state.unreadCount).toBeGreaterThan(0);
      },
    },
    {
      name: 'updateReadState',
      as: 'cem',
      call: async (c) => {
        ids.latest = (await newest()).id;
        return c.messageApi.updateReadState(ids.general, ids.latest);
      },
      sends: () => [
        { method: 'GET', path: `/channels/${ids.general}/messages`, query: { limit: '1' } },
        { method: 'PUT', path: `/channels/${ids.general}/read-state`, body: { lastReadMessageId: ids.latest } },
      ],
      reads: (state) => expect(state).toMatchObject({ channelId: ids.general, unreadCount: 0, lastReadMessageId: ids.latest }),
    },
  ]);

  liveErrors('failures', () => live, [
    {
      name: 'a second report of the same message is 409',
      as: 'cem',
      call: (c) => c.messageApi.report(ids.general, ids.boraMessage, null),
      status: 409,
      text: 'You have already reported this message.',
    },
    {
      name: 'reporting one’s own message is 403',
      as: 'ada',
      call: (c) => c.messageApi.report(ids.general, ids.mine, null),
      status: 403,
      text: 'You cannot report your own message.',
    },
    {
      name: 'a hidden channel is 403',
      as: 'cem',
      call: (c) => c.messageApi.getMessages(ids.moderators),
      status: 403,
      text: 'You do not have permission for this action.',
    },
    {
      name: 'a deleted message is 404',
      as: 'ada',
      call: (c) => c.messageApi.edit(ids.general, ids.withFile, 'back'),
      status: 404,
      text: 'Message not found.',
    },
    {
      name: 'a too short search',
      as: 'cem',
      call: (c) => c.messageApi.search(ids.general, { q: ' ab ' }),
      status: 400,
      text: 'Enter a longer search query.',
    },
  ]);
});

async function newestWithId(id: string) {
  const page = await live.client.messageApi.getMessages(ids.general);
  return page.messages.find((message) => message.id === id);
}
