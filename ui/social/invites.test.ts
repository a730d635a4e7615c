import { describe, expect, it } from 'vitest';
import { setLanguagePreference } from '../i18n';
import { inviteCardState, inviteCodeFrom, inviteMarkerCode, remainingLifetime } from './invites';

const now = Date.parse('2026-12-15T12:00:00Z');
const at = (minutes: number) => new Date(now + minutes * 60_000).toISOString();

describe('invite codes and states', () => {
  it.each([
    ['http://x/en/invite/AbC?utm=1', 'AbC'],
    ['mirvest://INVITE/AbC#x', 'AbC'],
    ['  AbC  ', 'AbC'],
  ])('takes the code from %s', (text, code) => expect(inviteCodeFrom(text)).toBe(code));

  it.each([
    ['mirvest-invite:AbC', 'AbC'],
    ['  mirvest-invite:  AbC ', 'AbC'],
    ['mirvest-invite:', null],
    ['hello mirvest-invite:AbC', null],
  ])('reads the marker of %j', (content, code) => expect(inviteMarkerCode(content)).toBe(code));

  it.each([
    { name: 'past expiry', preview: { expiresAt: at(0), maxUses: null, useCount: 0 }, state: 'expired' },
    { name: 'uses ran out', preview: { expiresAt: at(60), maxUses: 1, useCount: 1 }, state: 'maxUsesReached' },
    { name: 'a limit of 0 is unlimited', preview: { expiresAt: null, maxUses: 0, useCount: 7 }, state: 'permanent' },
    { name: 'a 24-hour invite', preview: { expiresAt: at(60), maxUses: null, useCount: 0 }, state: 'temporary' },
  ])('a card with $name reads $state', ({ preview, state }) => expect(inviteCardState(preview, now)).toBe(state));

  it.each([
    [at(90), '1h 30m left'],
    [at(2 * 1440 + 3 * 60 + 10), '2d 3h left'],
    [new Date(now + 30_000).toISOString(), '1m left'],
    [at(-1), 'Expired'],
    [null, 'Permanent'],
  ])('an invite ending %s has %s', (expiresAt, text) => {
    setLanguagePreference('en');
    expect(remainingLifetime(expiresAt, now)).toBe(text);
  });
});
