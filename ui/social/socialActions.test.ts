import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { friendsApi } from '../api/friendsApi';
import { useFriendsStore } from '../state/friendsStore';
import type { UserSearchResult } from '../state/records';
import { SEARCH_DELAY_MS, changeSearchQuery } from './socialActions';

const result = (userId: string) =>
  ({ userId, username: userId, displayName: userId, relationshipState: 'none' }) as UserSearchResult;

describe('people search', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useFriendsStore.getState().reset();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('waits for a pause, sends the trimmed query once, and a newer query wins', async () => {
    const search = vi.spyOn(friendsApi, 'search').mockImplementation(async (q) => [result(q)]);
    changeSearchQuery('c');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS * 2);
    expect(search).not.toHaveBeenCalled();
    expect(useFriendsStore.getState().searchLoading).toBe(false);

    changeSearchQuery('ce');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 10);
    changeSearchQuery(' cem ');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 10);
    expect(search).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(10);
    expect(search).toHaveBeenCalledTimes(1);
    expect(search).toHaveBeenCalledWith('cem');
    await vi.runAllTimersAsync();
    expect(useFriendsStore.getState().searchResults.map((r) => r.userId)).toEqual(['cem']);
    expect(useFriendsStore.getState().searchLoading).toBe(false);
  });

  it('an answer that comes after the field went short is dropped; a failure reads as no results', async () => {
    let answer!: (list: UserSearchResult[]) => void;
    vi.spyOn(friendsApi, 'search').mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    changeSearchQuery('cem');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(useFriendsStore.getState().searchLoading).toBe(true);
    changeSearchQuery('c');
    answer([result('late')]);
    await vi.runAllTimersAsync();
    expect(useFriendsStore.getState().searchResults).toEqual([]);
    expect(useFriendsStore.getState().searchLoading).toBe(false);

    vi.spyOn(friendsApi, 'search').mockRejectedValueOnce(new Error('offline'));
    useFriendsStore.getState().setSearchResults([result('old')]);
    changeSearchQuery('bora');
    await vi.runAllTimersAsync();
    expect(useFriendsStore.getState().searchResults).toEqual([]);
  });
});
