import { friendsApi } from './friendsApi';
import { describeRequests, type WireCase } from './testFetch';

const U = 'u/1';
const F = 'f?2';

const friendsCases: WireCase[] = [
  { name: 'getOverview', call: () => friendsApi.getOverview(), method: 'GET', path: '/friends' },
  { name: 'search', call: () => friendsApi.search('ad a'), method: 'GET', path: '/friends/search', query: { q: 'ad a' } },
  {
    name: 'sendRequest',
    call: () => friendsApi.sendRequest(U),
    method: 'POST',
    path: '/friends/requests',
    body: { targetUserId: U },
  },
  { name: 'acceptRequest', call: () => friendsApi.acceptRequest(F), method: 'POST', path: '/friends/requests/f%3F2/accept' },
  { name: 'rejectRequest', call: () => friendsApi.rejectRequest(F), method: 'POST', path: '/friends/requests/f%3F2/reject' },
  { name: 'cancelRequest', call: () => friendsApi.cancelRequest(F), method: 'DELETE', path: '/friends/requests/f%3F2' },
  { name: 'removeFriend', call: () => friendsApi.removeFriend(U), method: 'DELETE', path: '/friends/u%2F1' },
  { name: 'blockUser', call: () => friendsApi.blockUser(U), method: 'POST', path: '/friends/blocks', body: { targetUserId: U } },
  { name: 'unblockUser', call: () => friendsApi.unblockUser(U), method: 'DELETE', path: '/friends/blocks/u%2F1' },
];

describeRequests('friendsApi', friendsCases);
