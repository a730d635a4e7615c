import { describe, expect, it } from 'vitest';
import { memberLabel, ownShownPresence, shownPresence, type RealtimeStatus } from './records';

describe('presence as shown', () => {
  it.each([
    ['online', 'online'],
    ['dnd', 'dnd'],
    ['invisible', 'offline'],
    [null, 'offline'],
  ])("shows another user's %s as %s", (value, shown) => {
    expect(shownPresence(value)).toBe(shown);
  });

  it.each<[RealtimeStatus, string]>([
    ['connected', 'idle'],
    ['connecting', 'idle'],
    ['disconnected', 'offline'],
    ['error', 'offline'],
  ])('shows the own chosen presence while the hub is %s as %s', (status, shown) => {
    expect(ownShownPresence('idle', status)).toBe(shown);
  });
});

it('labels a member by nickname, else by display name', () => {
  expect([memberLabel({ nickname: 'Ay', displayName: 'Ayla' }), memberLabel({ nickname: null, displayName: 'Ayla' })]).toEqual([
    'Ay',
    'Ayla',
  ]);
});
