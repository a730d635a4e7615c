// conversationApi and the conversation voice calls against the local service (the demo seed:
// ada and bora talk directly; "Weekend plans" is ada's group with bora and deniz).
import { afterAll, beforeAll, describe, expect } from 'vitest';
import { liveErrors, liveTable, startLive, type Live } from './live';

const preview = {
  url: 'https://example.org/board',
  siteName: 'Example',
  title: 'Board games',
  description: null,
  imageUrl: null,
};

let live: Live;
const ids = {
  bora: '',
  deniz: '',
  direct: '',
  group: '',
  trio: '',
  pair: '',
  grown: '',
  oldest: '',
  older: '',
  mine: '',
  bora1: '',
};
const usernames = (summary: { members: Array<{ username: string }> }) => summary.members.map((member) => member.username).sort();

beforeAll(async () => {
  live = await startLive();
  Object.assign(ids, { bora: live.users.bora, deniz: live.users.deniz });
});
afterAll(() => live?.stop());

describe('conversationApi', () => {
  liveTable('conversations', () => live, [
    {
      name: 'getAll',
      as: 'ada',
      call: (c) => c.conversationApi.getAll(),
      sends: () => ({ method: 'GET', path: '/conversations' }),
      reads: (list) => {
        const group = list.find((summary: { name: string | null }) => summary.name === 'Weekend plans');
        const direct = list.find((summary: { type: string }) => summary.type === 'direct');
        expect(usernames(group)).toEqual(['ada', 'bora', 'deniz']);
        expect(usernames(direct)).toEqual(['ada', 'bora']);
        expect(group.lastMessage.conversationId).toBe(group.id);
        Object.assign(ids, { group: group.id, direct: direct.id });
      },
    },
    {
      name: 'getConversation',
      as: 'deniz',
      call: (c) => c.conversationApi.getConversation(ids.group),
      sends: () => ({ method: 'GET', path: `/conversations/${ids.group}` }),
      reads: (summary) => expect(summary).toMatchObject({ id: ids.group, type: 'group', name: 'Weekend plans' }),
    },
    {
      name: 'createDirectConversation',
      as: 'ada',
      call: (c) => c.conversationApi.createDirectConversation(ids.deniz),
      sends: () => ({ method: 'POST', path: `/conversations/direct/${ids.deniz}` }),
      reads: (summary) => {
        expect(summary.type).toBe('direct');
        expect(usernames(summary)).toEqual(['ada', 'deniz']);
      },
    },
    {
      name: 'createGroupConversation with a name sends it trimmed',
      as: 'ada',
      call: (c) => c.conversationApi.createGroupConversation([ids.bora, ids.deniz], '  Trio  '),
      sends: () => ({
        method: 'POST',
        path: '/conversations/group',
        body: { memberUserIds: [ids.bora, ids.deniz], name: 'Trio' },
      }),
      reads: (summary) => {
        expect(summary).toMatchObject({ type: 'group', name: 'Trio' });
        ids.trio = summary.id;
      },
    },
    {
      name: 'createGroupConversation without a name leaves it out',
      as: 'ada',
      call: (c) => c.conversationApi.createGroupConversation([ids.bora], '   '),
      sends: () => ({ method: 'POST', path: '/conversations/group', body: { memberUserIds: [ids.bora] } }),
      reads: (summary) => {
        expect(summary.name).toBeNull();
        ids.pair = summary.id;
      },
    },
    {
      name: 'addMembers to a direct conversation answers with a new group',
      as: 'ada',
      call: (c) => c.conversationApi.addMembers(ids.direct, [ids.deniz]),
      sends: () => ({ method: 'POST', path: `/conversations/${ids.direct}/members`, body: { userIds: [ids.deniz] } }),
      reads: (summary) => {
        expect(summary.type).toBe('group');
        expect(summary.id).not.toBe(ids.direct);
        expect(usernames(summary)).toEqual(['ada', 'bora', 'deniz']);
      },
    },
    {
      name: 'addMembers to a group with a name',
      as: 'ada',
      call: (c) => c.conversationApi.addMembers(ids.pair, [ids.deniz], ' Pair plus '),
      sends: () => ({
        method: 'POST',
        path: `/conversations/${ids.pair}/members`,
        body: { userIds: [ids.deniz], name: 'Pair plus' },
      }),
      reads: (summary) => {
        expect(summary).toMatchObject({ id: ids.pair, name: 'Pair plus' });
        expect(usernames(summary)).toEqual(['ada', 'bora', 'deniz']);
      },
    },
    {
      name: 'updateConversation',
      as: 'ada',
      call: (c) => c.conversationApi.updateConversation(ids.trio, 'Trio two'),
      sends: () => ({ method: 'PATCH', path: `/conversations/${ids.trio}`, body: { name: 'Trio two' } }),
      reads: (summary) => expect(summary).toMatchObject({ id: ids.trio, name: 'Trio two' }),
    },
    {
      name: 'leaveConversation takes the user out of a group',
      as: 'bora',
      call: (c) => c.conversationApi.leaveConversation(ids.pair),
      sends: () => ({ method: 'DELETE', path: `/conversations/${ids.pair}/members/me` }),
      reads: async () => {
        live.as('ada');
        const summary = await live.client.conversationApi.getConversation(ids.pair);
        expect(usernames(summary)).toEqual(['ada', 'deniz']);
      },
    },
  ]);

  liveTable('messages', () => live, [
    {
      name: 'getMessages newest page goes out without before',
      as: 'ada',
      call: (c) => c.conversationApi.getMessages(ids.group, { limit: 2 }),
      sends: () => ({ method: 'GET', path: `/conversations/${ids.group}/messages`, query: { limit: '2' } }),
      reads: (page) => {
        expect(page.messages).toHaveLength(2);
        expect(page.hasMore).toBe(true);
        expect(page.oldestId).toBe(page.messages[0].id);
        expect(page.messages[0].createdAt <= page.messages[1].createdAt).toBe(true);
        ids.oldest = page.oldestId;
        ids.bora1 = page.messages.find((message: { authorUsername: string }) => message.authorUsername === 'bora').id;
      },
    },
    {
      name: 'getMessages older page passes the oldest id',
      as: 'ada',
      call: (c) => c.conversationApi.getMessages(ids.group, { before: ids.oldest }),
      sends: () => ({ method: 'GET', path: `/conversations/${ids.group}/messages`, query: { before: ids.oldest, limit: '50' } }),
      reads: (page) => {
        expect(page.messages).toHaveLength(1);
        expect(page.hasMore).toBe(false);
        ids.older = page.messages[0].id;
      },
    },
    {
      name: 'getMessageContext',
      as: 'ada',
      call: (c) => c.conversationApi.getMessageContext(ids.group, ids.oldest),
      sends: () => ({
        method: 'GET',
        path: `/conversations/${ids.group}/messages/${ids.oldest}/context`,
        query: { before: '25', after: '25' },
      }),
      reads: (context) => expect(context.messages.map((message: { id: string }) => message.id)).toContain(ids.older),
    },
    {
      name: 'sendMessage trims and appends',
      as: 'ada',
      call: (c) => c.conversationApi.sendMessage(ids.group, { content: '  count me in  ' }),
      sends: () => ({ method: 'POST', path: `/conversations/${ids.group}/messages`, body: { content: 'count me in' } }),
      reads: (message) => {
        expect(message).toMatchObject({ conversationId: ids.group, content: 'count me in', authorUsername: 'ada' });
        ids.mine = message.id;
      },
    },
    {
      name: 'sendMessage as a reply',
      as: 'ada',
      call: (c) => c.conversationApi.sendMessage(ids.group, { content: 'agreed', replyToMessageId: ids.bora1 }),
      sends: () => ({
        method: 'POST',
        path: `/conversations/${ids.group}/messages`,
        body: { content: 'agreed', replyToMessageId: ids.bora1 },
      }),
      reads: (message) => expect(message.replyTo).toMatchObject({ authorDisplayName: 'Bora Aksoy', isDeleted: false }),
    },
    {
      name: 'sendMessage with an attached preview',
      as: 'ada',
      call: (c) => c.conversationApi.sendMessage(ids.group, { content: 'see https://example.org/board', linkPreview: preview }),
      sends: () => ({
        method: 'POST',
        path: `/conversations/${ids.group}/messages`,
        body: { content: 'see https://example.org/board', linkPreview: preview },
      }),
      // The service keeps only previews it fetched itself; this address it never fetched.
      reads: (message) => expect(message.linkPreview).toBeNull(),
    },
    {
      name: 'sendMessage with a dismissed preview',
      as: 'ada',
      call: (c) => c.conversationApi.sendMessage(ids.group, { content: 'https://example.org/x', suppressLinkPreview: true }),
      sends: () => ({
        method: 'POST',
        path: `/conversations/${ids.group}/messages`,
        body: { content: 'https://example.org/x', suppressLinkPreview: true },
      }),
      reads: (message) => expect(message.linkPreview).toBeNull(),
    },
    {
      name: 'editMessage',
      as: 'ada',
      call: (c) => c.conversationApi.editMessage(ids.group, ids.mine, 'count me in twice', true),
      sends: () => ({
        method: 'PATCH',
        path: `/conversations/${ids.group}/messages/${ids.mine}`,
        body: { content: 'count me in twice', suppressLinkPreview: true },
      }),
      reads: (message) =>
        expect(message).toMatchObject({ id: ids.mine, content: 'count me in twice', editedAt: expect.any(String) }),
    },
    {
      name: 'reportMessage sends the trimmed reason',
      as: 'ada',
      call: (c) => c.conversationApi.reportMessage(ids.group, ids.bora1, '  rude  '),
      sends: () => ({
        method: 'POST',
        path: `/conversations/${ids.group}/messages/${ids.bora1}/report`,
        body: { reason: 'rude' },
      }),
    },
    {
      name: 'reportMessage without a reason sends null',
      as: 'deniz',
      call: (c) => c.conversationApi.reportMessage(ids.group, ids.bora1, '  '),
      sends: () => ({ method: 'POST', path: `/conversations/${ids.group}/messages/${ids.bora1}/report`, body: { reason: null } }),
    },
  ]);

  liveTable('reactions', () => live, [
    {
      name: 'addReaction',
      as: 'bora',
      call: (c) => c.conversationApi.addReaction(ids.group, ids.mine, { unicodeEmoji: '🎲' }),
      sends: () => ({
        method: 'PUT',
        path: `/conversations/${ids.group}/messages/${ids.mine}/reactions/me`,
        body: { unicodeEmoji: '🎲' },
      }),
      reads: (reactions) =>
        expect(reactions).toEqual([
          expect.objectContaining({ kind: 'unicode', unicodeEmoji: '🎲', count: 1, reactedByCurrentUser: true }),
        ]),
    },
    {
      name: 'getReactionDetails',
      as: 'ada',
      call: (c) => c.conversationApi.getReactionDetails(ids.group, ids.mine, { unicodeEmoji: '🎲' }),
      sends: () => ({
        method: 'GET',
        path: `/conversations/${ids.group}/messages/${ids.mine}/reactions/details`,
        query: { unicodeEmoji: '🎲' },
      }),
      reads: (details) =>
        expect(details.reactions[0].users).toEqual([expect.objectContaining({ userId: ids.bora, isCurrentUser: false })]),
    },
    {
      name: 'addReaction of a second person',
      as: 'deniz',
      call: (c) => c.conversationApi.addReaction(ids.group, ids.mine, { unicodeEmoji: '🎲' }),
      sends: () => ({
        method: 'PUT',
        path: `/conversations/${ids.group}/messages/${ids.mine}/reactions/me`,
        body: { unicodeEmoji: '🎲' },
      }),
      reads: (reactions) => expect(reactions[0]).toMatchObject({ count: 2, reactedByCurrentUser: true }),
    },
    {
      name: 'removeReaction sends the emoji in the body of the DELETE',
      as: 'deniz',
      call: (c) => c.conversationApi.removeReaction(ids.group, ids.mine, { unicodeEmoji: '🎲' }),
      sends: () => ({
        method: 'DELETE',
        path: `/conversations/${ids.group}/messages/${ids.mine}/reactions/me`,
        body: { unicodeEmoji: '🎲' },
      }),
      reads: (reactions) => expect(reactions[0]).toMatchObject({ count: 1, reactedByCurrentUser: false }),
    },
    {
      name: 'clearAllReactions',
      as: 'ada',
      call: (c) => c.conversationApi.clearAllReactions(ids.group, ids.mine),
      sends: () => ({ method: 'DELETE', path: `/conversations/${ids.group}/messages/${ids.mine}/reactions` }),
      reads: async () => {
        const page = await live.client.conversationApi.getMessages(ids.group);
        expect(page.messages.find((message) => message.id === ids.mine)?.reactions).toEqual([]);
      },
    },
    {
      name: 'deleteMessage',
      as: 'ada',
      call: (c) => c.conversationApi.deleteMessage(ids.group, ids.mine),
      sends: () => ({ method: 'DELETE', path: `/conversations/${ids.group}/messages/${ids.mine}` }),
      reads: async () => {
        const page = await live.client.conversationApi.getMessages(ids.group);
        expect(page.messages.map((message) => message.id)).not.toContain(ids.mine);
      },
    },
  ]);

  liveTable('voice', () => live, [
    {
      name: 'getVoiceParticipants',
      as: 'ada',
      call: (c) => c.conversationApi.getVoiceParticipants(ids.group),
      sends: () => ({ method: 'GET', path: `/conversations/${ids.group}/voice/participants` }),
      reads: (participants) => expect(participants).toEqual([]),
    },
    {
      name: 'joinVoice',
      as: 'ada',
      call: (c) => c.conversationApi.joinVoice(ids.group),
      sends: () => ({ method: 'POST', path: `/conversations/${ids.group}/voice/join` }),
      reads: (join) =>
        expect(join).toMatchObject({ token: expect.any(String), url: expect.any(String), participants: expect.any(Array) }),
    },
    {
      name: 'pingVoice',
      as: 'ada',
      call: (c) => c.conversationApi.pingVoice(ids.group),
      sends: () => ({ method: 'POST', path: `/conversations/${ids.group}/voice/ping` }),
    },
    {
      name: 'leaveVoice',
      as: 'ada',
      call: (c) => c.conversationApi.leaveVoice(ids.group),
      sends: () => ({ method: 'POST', path: `/conversations/${ids.group}/voice/leave` }),
    },
  ]);

  liveErrors('failures', () => live, [
    {
      name: 'a second report of the same message is 409',
      as: 'ada',
      call: (c) => c.conversationApi.reportMessage(ids.group, ids.bora1, 'again'),
      status: 409,
      text: 'You have already reported this message.',
    },
    {
      name: 'a conversation of others is 403',
      as: 'elif',
      call: (c) => c.conversationApi.getConversation(ids.group),
      status: 403,
      text: 'You do not have permission for this action.',
    },
    {
      name: "another's message cannot be edited",
      as: 'ada',
      call: (c) => c.conversationApi.editMessage(ids.group, ids.bora1, 'mine now'),
      status: 403,
      text: 'You do not have permission for this action.',
    },
    {
      name: 'a deleted message is 404',
      as: 'ada',
      call: (c) => c.conversationApi.addReaction(ids.group, ids.mine, { unicodeEmoji: '🎲' }),
      status: 404,
      text: 'Message not found.',
    },
  ]);
});
