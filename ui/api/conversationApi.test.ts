import { afterEach, describe, expect, it, vi } from 'vitest';
import { conversationApi } from './conversationApi';
import { describeRequests, stubFetch, type WireCase } from './testFetch';

const C = 'c/1';
const M = 'm?2';
const preview = { url: 'https://example.org', siteName: null, title: 'T', description: null, imageUrl: null };

describeRequests('conversationApi', [
  { name: 'getAll', call: () => conversationApi.getAll(), method: 'GET', path: '/conversations' },
  { name: 'getConversation', call: () => conversationApi.getConversation(C), method: 'GET', path: '/conversations/c%2F1' },
  {
    name: 'createDirectConversation',
    call: () => conversationApi.createDirectConversation('u/9'),
    method: 'POST',
    path: '/conversations/direct/u%2F9',
  },
  {
    name: 'createGroupConversation without a name',
    call: () => conversationApi.createGroupConversation(['u1', 'u2']),
    method: 'POST',
    path: '/conversations/group',
    body: { memberUserIds: ['u1', 'u2'] },
  },
  {
    name: 'createGroupConversation with a blank name leaves it out',
    call: () => conversationApi.createGroupConversation(['u1'], '   '),
    method: 'POST',
    path: '/conversations/group',
    body: { memberUserIds: ['u1'] },
  },
  {
    name: 'createGroupConversation with a name',
    call: () => conversationApi.createGroupConversation(['u1'], ' Crew '),
    method: 'POST',
    path: '/conversations/group',
    body: { memberUserIds: ['u1'], name: 'Crew' },
  },
  {
    name: 'addMembers',
    call: () => conversationApi.addMembers(C, ['u3']),
    method: 'POST',
    path: '/conversations/c%2F1/members',
    body: { userIds: ['u3'] },
  },
  {
    name: 'addMembers with a name',
    call: () => conversationApi.addMembers(C, ['u3'], 'Crew'),
    method: 'POST',
    path: '/conversations/c%2F1/members',
    body: { userIds: ['u3'], name: 'Crew' },
  },
  {
    name: 'updateConversation',
    call: () => conversationApi.updateConversation(C, 'New'),
    method: 'PATCH',
    path: '/conversations/c%2F1',
    body: { name: 'New' },
  },
  {
    name: 'getMessages newest page',
    call: () => conversationApi.getMessages(C),
    method: 'GET',
    path: '/conversations/c%2F1/messages',
    query: { limit: '50' },
  },
  {
    name: 'getMessages older page',
    call: () => conversationApi.getMessages(C, { before: 'm1', limit: 20 }),
    method: 'GET',
    path: '/conversations/c%2F1/messages',
    query: { before: 'm1', limit: '20' },
  },
  {
    name: 'getMessageContext',
    call: () => conversationApi.getMessageContext(C, M),
    method: 'GET',
    path: '/conversations/c%2F1/messages/m%3F2/context',
    query: { before: '25', after: '25' },
  },
  {
    name: 'sendMessage plain',
    call: () => conversationApi.sendMessage(C, { content: ' hi ' }),
    method: 'POST',
    path: '/conversations/c%2F1/messages',
    body: { content: 'hi' },
  },
  {
    name: 'sendMessage with a preview',
    call: () => conversationApi.sendMessage(C, { content: 'hi', linkPreview: preview, suppressLinkPreview: false }),
    method: 'POST',
    path: '/conversations/c%2F1/messages',
    body: { content: 'hi', linkPreview: preview },
  },
  {
    name: 'sendMessage with a dismissed preview',
    call: () => conversationApi.sendMessage(C, { content: 'hi', linkPreview: null, suppressLinkPreview: true }),
    method: 'POST',
    path: '/conversations/c%2F1/messages',
    body: { content: 'hi', suppressLinkPreview: true },
  },
  {
    name: 'editMessage',
    call: () => conversationApi.editMessage(C, M, 'x'),
    method: 'PATCH',
    path: '/conversations/c%2F1/messages/m%3F2',
    body: { content: 'x' },
  },
  {
    name: 'editMessage suppressing the preview',
    call: () => conversationApi.editMessage(C, M, 'x', true),
    method: 'PATCH',
    path: '/conversations/c%2F1/messages/m%3F2',
    body: { content: 'x', suppressLinkPreview: true },
  },
  {
    name: 'deleteMessage',
    call: () => conversationApi.deleteMessage(C, M),
    method: 'DELETE',
    path: '/conversations/c%2F1/messages/m%3F2',
  },
  {
    name: 'reportMessage with a reason',
    call: () => conversationApi.reportMessage(C, M, ' spam '),
    method: 'POST',
    path: '/conversations/c%2F1/messages/m%3F2/report',
    body: { reason: 'spam' },
  },
  {
    name: 'reportMessage with a blank reason',
    call: () => conversationApi.reportMessage(C, M, '  '),
    method: 'POST',
    path: '/conversations/c%2F1/messages/m%3F2/report',
    body: { reason: null },
  },
  {
    name: 'addReaction unicode',
    call: () => conversationApi.addReaction(C, M, { unicodeEmoji: '🔥' }),
    method: 'PUT',
    path: '/conversations/c%2F1/messages/m%3F2/reactions/me',
    body: { unicodeEmoji: '🔥' },
  },
  {
    name: 'removeReaction carries its JSON body',
    call: () => conversationApi.removeReaction(C, M, { customEmojiId: 'e1' }),
    method: 'DELETE',
    path: '/conversations/c%2F1/messages/m%3F2/reactions/me',
    body: { customEmojiId: 'e1' },
  },
  {
    name: 'clearAllReactions',
    call: () => conversationApi.clearAllReactions(C, M),
    method: 'DELETE',
    path: '/conversations/c%2F1/messages/m%3F2/reactions',
  },
  {
    name: 'getReactionDetails',
    call: () => conversationApi.getReactionDetails(C, M, { unicodeEmoji: '👍' }),
    method: 'GET',
    path: '/conversations/c%2F1/messages/m%3F2/reactions/details',
    query: { unicodeEmoji: '👍' },
  },
  {
    name: 'getVoiceParticipants',
    call: () => conversationApi.getVoiceParticipants(C),
    method: 'GET',
    path: '/conversations/c%2F1/voice/participants',
  },
  { name: 'joinVoice', call: () => conversationApi.joinVoice(C), method: 'POST', path: '/conversations/c%2F1/voice/join' },
  { name: 'leaveVoice', call: () => conversationApi.leaveVoice(C), method: 'POST', path: '/conversations/c%2F1/voice/leave' },
  { name: 'pingVoice', call: () => conversationApi.pingVoice(C), method: 'POST', path: '/conversations/c%2F1/voice/ping' },
] satisfies WireCase[]);

describe('conversationApi answers', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    [
      'a reactions list',
      { reactions: [{ kind: 'unicode', unicodeEmoji: '🔥', count: 2, reactedByCurrentUser: true }] },
      [{ kind: 'unicode', unicodeEmoji: '🔥', count: 2, reactedByCurrentUser: true }],
    ],
    ['an empty body', undefined, null],
    ['an object without reactions', { ok: true }, null],
  ])('a reaction change answered with %s gives %j', async (_shape, answer, reactions) => {
    stubFetch(() => ({ body: answer }));
    await expect(conversationApi.addReaction(C, M, { unicodeEmoji: '🔥' })).resolves.toEqual(reactions);
  });
});
