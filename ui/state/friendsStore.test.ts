import { beforeEach, describe, expect, it } from 'vitest';
import { useFriendsStore } from './friendsStore';
import type { FriendsOverview } from './records';
import { expectNoNotification } from './testSupport';

const person = (userId: string) => ({
  userId,
  username: userId,
  displayName: userId.toUpperCase(),
  avatarUrl: `${userId}.png`,
});

const overview: FriendsOverview = {
  friends: [{ ...person('a'), status: 'online', directConversationId: null, friendsSince: 't' }],
  incomingRequests: [{ friendshipId: 'f1', user: { ...person('a'), status: 'online' }, createdAt: 't' }],
  outgoingRequests: [{ friendshipId: 'f2', user: { ...person('b'), status: 'idle' }, createdAt: 't' }],
  blockedUsers: [{ ...person('a'), blockedAt: 't' }],
  blockedByUsers: [{ ...person('a'), blockedAt: 't' }],
};

const store = useFriendsStore;
beforeEach(() => store.getState().reset());

describe('friends store', () => {
  it('takes the five lists of an overview and marks it loaded, reading missing lists as empty', () => {
    store.getState().setOverviewLoading(true);
    store.getState().applyOverview({ ...overview, blockedByUsers: undefined } as unknown as FriendsOverview);
    expect(store.getState()).toMatchObject({ overviewLoaded: true, overviewLoading: false, blockedByUsers: [] });
    expect(store.getState().friends).toHaveLength(1);
  });

  it('carries a profile change everywhere the user appears, only for the fields given', () => {
    store.getState().applyOverview(overview);
    store.getState().setSearchResults([{ ...person('a'), status: 'online', relationshipState: 'friends', friendshipId: null }]);
    const others = store.getState().outgoingRequests;
    store.getState().updateUserProfile('a', { displayName: 'Ayla', avatarUrl: null });
    const s = store.getState();
    for (const entry of [s.friends[0], s.incomingRequests[0].user, s.blockedUsers[0], s.blockedByUsers[0], s.searchResults[0]]) {
      expect(entry).toMatchObject({ displayName: 'Ayla', avatarUrl: null, username: 'a' });
    }
    expect(s.outgoingRequests).toBe(others);
  });

  it.each([
    ['updating the status of a stranger', () => store.getState().updateFriendStatus('zz', 'dnd')],
    ['updating a friend to the status held', () => store.getState().updateFriendStatus('a', 'online')],
    ['removing a stranger', () => store.getState().removeFriend('zz')],
    ['a profile change of a stranger', () => store.getState().updateUserProfile('zz', { displayName: 'X' })],
    ['clearing a search that is clear', () => store.getState().clearSearch()],
  ])('%s changes nothing', (_, action) => {
    store.getState().applyOverview(overview);
    expectNoNotification(store, action);
  });

  it('clears the search to an empty query, no results and not loading', () => {
    store.getState().setSearchQuery('ay');
    store.getState().setSearchLoading(true);
    store.getState().setSearchResults([{ ...person('a'), status: 'online', relationshipState: 'none', friendshipId: null }]);
    store.getState().clearSearch();
    expect(store.getState()).toMatchObject({ searchQuery: '', searchResults: [], searchLoading: false });
  });
});
