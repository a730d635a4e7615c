import { afterEach, describe, expect, it, vi } from 'vitest';
import { messageApi } from './messageApi';
import { describeRequests, stubFetch, type WireCase } from './testFetch';

const C = 'c/1';
const M = 'm?2';
const preview = { url: 'https://example.org', siteName: 'Ex', title: null, description: null, imageUrl: null };
const file = { fileName: 'a b.txt', contentType: 'text/plain', size: 3 };

describeRequests('messageApi', [
  {
    name: 'getMessages newest page has no before',
    call: () => messageApi.getMessages(C),
    method: 'GET',
    path: '/channels/c%2F1/messages',
    query: { limit: '50' },
  },
  {
    name: 'getMessages older page',
    call: () => messageApi.getMessages(C, { before: 'm0' }),
    method: 'GET',
    path: '/channels/c%2F1/messages',
    query: { before: 'm0', limit: '50' },
  },
  {
    name: 'getMessageContext defaults',
    call: () => messageApi.getMessageContext(C, M),
    method: 'GET',
    path: '/channels/c%2F1/messages/m%3F2/context',
    query: { before: '25', after: '25' },
  },
  {
    name: 'getMessageContext given counts',
    call: () => messageApi.getMessageContext(C, M, { before: 5, after: 0 }),
    method: 'GET',
    path: '/channels/c%2F1/messages/m%3F2/context',
    query: { before: '5', after: '0' },
  },
  {
    name: 'send plain',
    call: () => messageApi.send(C, { content: '  hello <@u1> ' }),
    method: 'POST',
    path: '/channels/c%2F1/messages',
    body: { content: 'hello <@u1>', replyToMessageId: null, attachments: [] },
  },
  {
    name: 'send a reply with attachments and a preview',
    call: () =>
      messageApi.send(C, {
        content: 'look',
        replyToMessageId: 'm1',
        attachments: [{ objectKey: 'k1', fileName: 'a.png', publicUrl: 'x' } as { objectKey: string; fileName: string }],
        linkPreview: preview,
      }),
    method: 'POST',
    path: '/channels/c%2F1/messages',
    body: {
      content: 'look',
      replyToMessageId: 'm1',
      attachments: [{ objectKey: 'k1', fileName: 'a.png' }],
      linkPreview: preview,
    },
  },
  {
    name: 'send with a dismissed preview',
    call: () => messageApi.send(C, { content: 'look', suppressLinkPreview: true }),
    method: 'POST',
    path: '/channels/c%2F1/messages',
    body: { content: 'look', replyToMessageId: null, attachments: [], suppressLinkPreview: true },
  },
  {
    name: 'edit',
    call: () => messageApi.edit(C, M, 'fixed'),
    method: 'PATCH',
    path: '/channels/c%2F1/messages/m%3F2',
    body: { content: 'fixed' },
  },
  {
    name: 'edit suppressing the preview',
    call: () => messageApi.edit(C, M, 'fixed', true),
    method: 'PATCH',
    path: '/channels/c%2F1/messages/m%3F2',
    body: { content: 'fixed', suppressLinkPreview: true },
  },
  { name: 'delete', call: () => messageApi.delete(C, M), method: 'DELETE', path: '/channels/c%2F1/messages/m%3F2' },
  {
    name: 'report',
    call: () => messageApi.report(C, M, ' rude '),
    method: 'POST',
    path: '/channels/c%2F1/messages/m%3F2/report',
    body: { reason: 'rude' },
  },
  {
    name: 'report without a reason',
    call: () => messageApi.report(C, M, null),
    method: 'POST',
    path: '/channels/c%2F1/messages/m%3F2/report',
    body: { reason: null },
  },
  {
    name: 'addReaction custom',
    call: () => messageApi.addReaction(C, M, { customEmojiId: 'e1' }),
    method: 'PUT',
    path: '/channels/c%2F1/messages/m%3F2/reactions/me',
    body: { customEmojiId: 'e1' },
  },
  {
    name: 'removeReaction carries its JSON body',
    call: () => messageApi.removeReaction(C, M, { unicodeEmoji: '🔥' }),
    method: 'DELETE',
    path: '/channels/c%2F1/messages/m%3F2/reactions/me',
    body: { unicodeEmoji: '🔥' },
  },
  {
    name: 'removeUserReaction',
    call: () => messageApi.removeUserReaction(C, M, 'u/9', { customEmojiId: 'e1' }),
    method: 'DELETE',
    path: '/channels/c%2F1/messages/m%3F2/reactions/users/u%2F9',
    body: { customEmojiId: 'e1' },
  },
  {
    name: 'clearAllReactions',
    call: () => messageApi.clearAllReactions(C, M),
    method: 'DELETE',
    path: '/channels/c%2F1/messages/m%3F2/reactions',
  },
  {
    name: 'getReactionDetails custom',
    call: () => messageApi.getReactionDetails(C, M, { customEmojiId: 'e1' }),
    method: 'GET',
    path: '/channels/c%2F1/messages/m%3F2/reactions/details',
    query: { customEmojiId: 'e1' },
  },
  { name: 'getPins', call: () => messageApi.getPins(C), method: 'GET', path: '/channels/c%2F1/pins' },
  { name: 'pin', call: () => messageApi.pin(C, M), method: 'PUT', path: '/channels/c%2F1/messages/m%3F2/pin' },
  { name: 'unpin', call: () => messageApi.unpin(C, M), method: 'DELETE', path: '/channels/c%2F1/messages/m%3F2/pin' },
  {
    name: 'search with only a query',
    call: () => messageApi.search(C, { q: '  hello ', authorId: null, beforeMessageId: '' }),
    method: 'GET',
    path: '/channels/c%2F1/messages/search',
    query: { q: 'hello' },
  },
  {
    name: 'search with every filter',
    call: () => messageApi.search(C, { q: 'hello', authorId: 'u1', beforeMessageId: 'm9', limit: 25 }),
    method: 'GET',
    path: '/channels/c%2F1/messages/search',
    query: { q: 'hello', authorId: 'u1', beforeMessageId: 'm9', limit: '25' },
  },
  { name: 'getReadState', call: () => messageApi.getReadState(C), method: 'GET', path: '/channels/c%2F1/read-state' },
  {
    name: 'updateReadState',
    call: () => messageApi.updateReadState(C, 'm5'),
    method: 'PUT',
    path: '/channels/c%2F1/read-state',
    body: { lastReadMessageId: 'm5' },
  },
  {
    name: 'createAttachmentUploadSession',
    call: () => messageApi.createAttachmentUploadSession(C, file),
    method: 'POST',
    path: '/channels/c%2F1/messages/attachments/upload-session',
    body: file,
  },
  {
    name: 'getAttachmentAccessUrl',
    call: () => messageApi.getAttachmentAccessUrl(C, M, 'a/3'),
    method: 'GET',
    path: '/channels/c%2F1/messages/m%3F2/attachments/a%2F3/access-url',
  },
  {
    name: 'executeCommand',
    call: () => messageApi.executeCommand(C, 'cmd1', ' /roll 2d6 '),
    method: 'POST',
    path: '/channels/c%2F1/interactions/commands',
    body: { commandId: 'cmd1', rawInput: '/roll 2d6' },
  },
] satisfies WireCase[]);

describe('messageApi answers', () => {
  afterEach(() => vi.unstubAllGlobals());
  const message = { id: 'm2', channelId: 'c1', content: 'x', pinnedAt: '2024-01-01T00:00:00Z' };

  it.each([
    ['the message', message, message],
    ['an empty body', undefined, null],
    ['an object without an id', { ok: true }, null],
  ])('a pin answered with %s gives %j', async (_shape, answer, result) => {
    stubFetch(() => ({ body: answer }));
    await expect(messageApi.pin(C, M)).resolves.toEqual(result);
  });

  it('reads pins and search answers through the tolerant readers', async () => {
    stubFetch((request) => ({
      body: request.path.endsWith('/pins')
        ? { items: [message, { content: 'no id' }] }
        : { results: [{ message }], cursor: 'm1' },
    }));
    await expect(messageApi.getPins(C)).resolves.toEqual([message]);
    await expect(messageApi.search(C, { q: 'xyz' })).resolves.toEqual({ results: [{ message, excerpt: 'x' }], nextCursor: 'm1' });
  });

  it('reads the reactions of removeUserReaction', async () => {
    const reactions = [{ kind: 'custom', customEmoji: null, count: 1, reactedByCurrentUser: false }];
    stubFetch(() => ({ body: { reactions } }));
    await expect(messageApi.removeUserReaction(C, M, 'u1', { customEmojiId: 'e1' })).resolves.toEqual(reactions);
  });
});
