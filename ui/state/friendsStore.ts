import { create } from 'zustand';
import type {
  BlockedUser,
  Friend,
  FriendRequest,
  FriendsOverview,
  Presence,
  UserProfileChanges,
  UserSearchResult,
} from './records';
import { changed, mapList, mergeGiven, removeFromList } from './storeUtils';
import { resetWithSession } from './sessionStores';

export interface FriendsState {
  friends: Friend[];
  incomingRequests: FriendRequest[];
  outgoingRequests: FriendRequest[];
  /** Users the user blocked. */
  blockedUsers: BlockedUser[];
  /** Users who blocked the user. */
  blockedByUsers: BlockedUser[];
  overviewLoaded: boolean;
  overviewLoading: boolean;
  searchQuery: string;
  searchResults: UserSearchResult[];
  searchLoading: boolean;
}

export interface FriendsActions {
  applyOverview: (overview: FriendsOverview) => void;
  setOverviewLoading: (loading: boolean) => void;
  updateFriendStatus: (userId: string, status: Presence) => void;
  removeFriend: (userId: string) => void;
  updateUserProfile: (userId: string, changes: UserProfileChanges) => void;
  setSearchQuery: (query: string) => void;
  setSearchResults: (results: readonly UserSearchResult[]) => void;
  setSearchLoading: (loading: boolean) => void;
  clearSearch: () => void;
  reset: () => void;
}

export const initialFriendsState: FriendsState = {
  friends: [],
  incomingRequests: [],
  outgoingRequests: [],
  blockedUsers: [],
  blockedByUsers: [],
  overviewLoaded: false,
  overviewLoading: false,
  searchQuery: '',
  searchResults: [],
  searchLoading: false,
};

// The overview reaches the store straight from a response body; a list that is missing or not a
// list reads as empty rather than breaking every view that maps over it.
function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

/** Friends, requests, blocks and the people search. */
export const useFriendsStore = create<FriendsState & FriendsActions>()((set) => ({
  ...initialFriendsState,

  applyOverview: (overview) =>
    set({
      friends: listOf(overview.friends),
      incomingRequests: listOf(overview.incomingRequests),
      outgoingRequests: listOf(overview.outgoingRequests),
      blockedUsers: listOf(overview.blockedUsers),
      blockedByUsers: listOf(overview.blockedByUsers),
      overviewLoaded: true,
      overviewLoading: false,
    }),

  setOverviewLoading: (overviewLoading) => set((state) => changed(state, { overviewLoading })),

  updateFriendStatus: (userId, status) =>
    set((state) =>
      changed(state, {
        friends: mapList(state.friends, (friend) =>
          friend.userId === userId && friend.status !== status ? { ...friend, status } : friend,
        ),
      }),
    ),

  removeFriend: (userId) =>
    set((state) => changed(state, { friends: removeFromList(state.friends, (friend) => friend.userId === userId) })),

  updateUserProfile: (userId, changes) =>
    set((state) => {
      const given: UserProfileChanges = {
        displayName: changes.displayName,
        avatarUrl: changes.avatarUrl,
        username: changes.username,
      };
      const person = <T extends { userId: string }>(entry: T): T =>
        entry.userId === userId ? mergeGiven(entry, given as Partial<T>) : entry;
      const request = (entry: FriendRequest): FriendRequest => {
        const user = person(entry.user);
        return user === entry.user ? entry : { ...entry, user };
      };
      return changed(state, {
        friends: mapList(state.friends, person),
        incomingRequests: mapList(state.incomingRequests, request),
        outgoingRequests: mapList(state.outgoingRequests, request),
        blockedUsers: mapList(state.blockedUsers, person),
        blockedByUsers: mapList(state.blockedByUsers, person),
        searchResults: mapList(state.searchResults, person),
      });
    }),

  setSearchQuery: (searchQuery) => set((state) => changed(state, { searchQuery })),
  setSearchResults: (results) => set({ searchResults: results.slice() }),
  setSearchLoading: (searchLoading) => set((state) => changed(state, { searchLoading })),
  clearSearch: () =>
    set((state) =>
      state.searchQuery === '' && state.searchResults.length === 0 && !state.searchLoading
        ? state
        : { searchQuery: '', searchResults: [], searchLoading: false },
    ),
  reset: () => set({ ...initialFriendsState }),
}));

resetWithSession('friends', () => useFriendsStore.getState().reset());
