import type { FriendsOverview, UserSearchResult } from '../state/records';
import { api } from './http';
import { path } from './requestParts';

export const friendsApi = {
  getOverview: () => api.get<FriendsOverview>('/friends'),
  search: (q: string) => api.get<UserSearchResult[]>('/friends/search', { query: { q } }),
  sendRequest: (targetUserId: string) => api.post<void>('/friends/requests', { targetUserId }),
  acceptRequest: (friendshipId: string) => api.post<void>(path`/friends/requests/${friendshipId}/accept`),
  rejectRequest: (friendshipId: string) => api.post<void>(path`/friends/requests/${friendshipId}/reject`),
  cancelRequest: (friendshipId: string) => api.delete<void>(path`/friends/requests/${friendshipId}`),
  removeFriend: (userId: string) => api.delete<void>(path`/friends/${userId}`),
  blockUser: (targetUserId: string) => api.post<void>('/friends/blocks', { targetUserId }),
  unblockUser: (userId: string) => api.delete<void>(path`/friends/blocks/${userId}`),
};
