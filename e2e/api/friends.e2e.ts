// friendsApi against the local service (the demo seed: ada is friends with bora and deniz, cem
// has asked ada, ada has asked elif).
import { afterAll, beforeAll, describe, expect } from 'vitest';
import { liveErrors, liveTable, startLive, type Live } from './live';

let live: Live;
const ids = { cem: '', elif: '', fromCem: '', toElif: '', toElifAgain: '' };
const names = (list: Array<{ username?: string; user?: { username: string } }>) =>
  list.map((entry) => entry.username ?? entry.user?.username).sort();

beforeAll(async () => {
  live = await startLive();
  Object.assign(ids, { cem: live.users.cem, elif: live.users.elif });
});
afterAll(() => live?.stop());

describe('friendsApi', () => {
  liveTable('overview and search', () => live, [
    {
      name: 'getOverview',
      as: 'ada',
      call: (c) => c.friendsApi.getOverview(),
      sends: () => ({ method: 'GET', path: '/friends' }),
      reads: (overview) => {
        expect(names(overview.friends)).toEqual(['bora', 'deniz']);
        expect(names(overview.incomingRequests)).toEqual(['cem']);
        expect(names(overview.outgoingRequests)).toEqual(['elif']);
        expect(overview.blockedUsers).toEqual([]);
        expect(overview.blockedByUsers).toEqual([]);
        ids.fromCem = overview.incomingRequests[0].friendshipId;
        ids.toElif = overview.outgoingRequests[0].friendshipId;
      },
    },
    {
      name: 'getOverview shows a block from both sides',
      as: 'elif',
      call: (c) => c.friendsApi.getOverview(),
      sends: () => ({ method: 'GET', path: '/friends' }),
      reads: (overview) => expect(names(overview.blockedByUsers)).toEqual(['deniz']),
    },
    {
      name: 'search',
      as: 'ada',
      call: (c) => c.friendsApi.search('ce'),
      sends: () => ({ method: 'GET', path: '/friends/search', query: { q: 'ce' } }),
      reads: (results) => {
        const cem = results.find((result: { username: string }) => result.username === 'cem');
        expect(cem).toMatchObject({ userId: ids.cem, displayName: 'Cem Yıldız', friendshipId: ids.fromCem });
        expect(typeof cem.relationshipState).toBe('string');
      },
    },
  ]);

  liveTable('requests, friendships and blocks', () => live, [
    {
      name: 'acceptRequest',
      as: 'ada',
      call: (c) => c.friendsApi.acceptRequest(ids.fromCem),
      sends: () => ({ method: 'POST', path: `/friends/requests/${ids.fromCem}/accept` }),
    },
    {
      name: 'cancelRequest',
      as: 'ada',
      call: (c) => c.friendsApi.cancelRequest(ids.toElif),
      sends: () => ({ method: 'DELETE', path: `/friends/requests/${ids.toElif}` }),
    },
    {
      name: 'sendRequest',
      as: 'ada',
      call: (c) => c.friendsApi.sendRequest(ids.elif),
      sends: () => ({ method: 'POST', path: '/friends/requests', body: { targetUserId: ids.elif } }),
      reads: async () => {
        const overview = await live.client.friendsApi.getOverview();
        expect(names(overview.friends)).toEqual(['bora', 'cem', 'deniz']);
        expect(names(overview.outgoingRequests)).toEqual(['elif']);
        ids.toElifAgain = overview.outgoingRequests[0].friendshipId;
      },
    },
    {
      name: 'rejectRequest',
      as: 'elif',
      call: (c) => c.friendsApi.rejectRequest(ids.toElifAgain),
      sends: () => ({ method: 'POST', path: `/friends/requests/${ids.toElifAgain}/reject` }),
    },
    {
      name: 'removeFriend',
      as: 'ada',
      call: (c) => c.friendsApi.removeFriend(ids.cem),
      sends: () => ({ method: 'DELETE', path: `/friends/${ids.cem}` }),
    },
    {
      name: 'blockUser',
      as: 'ada',
      call: (c) => c.friendsApi.blockUser(ids.cem),
      sends: () => ({ method: 'POST', path: '/friends/blocks', body: { targetUserId: ids.cem } }),
      reads: async () => {
        const overview = await live.client.friendsApi.getOverview();
        expect(names(overview.friends)).toEqual(['bora', 'deniz']);
        expect(names(overview.blockedUsers)).toEqual(['cem']);
        expect(overview.outgoingRequests).toEqual([]);
      },
    },
    {
      name: 'unblockUser',
      as: 'ada',
      call: (c) => c.friendsApi.unblockUser(ids.cem),
      sends: () => ({ method: 'DELETE', path: `/friends/blocks/${ids.cem}` }),
      reads: async () => expect((await live.client.friendsApi.getOverview()).blockedUsers).toEqual([]),
    },
  ]);

  liveErrors('failures', () => live, [
    {
      name: 'a request to a friend (a code the client does not list) shows the fallback',
      as: 'ada',
      call: (c) => c.friendsApi.sendRequest(live.users.bora),
      status: 409,
      text: 'An unexpected error occurred.',
    },
  ]);
});
