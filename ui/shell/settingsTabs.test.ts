import { describe, expect, it } from 'vitest';
import { initialOf, shownSettingsTab, updateSummary } from './settingsTabs';
import { statusLook } from './UserPanel';

describe('user panel and settings window rules', () => {
  it.each([
    ['server', true, 'server'],
    ['server', false, 'profile'],
    ['audio', false, 'audio'],
    ['app', true, 'app'],
  ] as const)('start tab %s with an active server %s shows %s', (tab, hasServer, shown) => {
    expect(shownSettingsTab(tab, hasServer)).toBe(shown);
  });

  it.each([
    ['online', 'presence.online', '#7bd3ff'],
    ['idle', 'presence.idle', '#f6c760'],
    ['dnd', 'presence.dnd', '#ff8f8f'],
    ['offline', 'presence.offline', '#8e97ab'],
    ['invisible', 'presence.offline', '#8e97ab'],
  ])('status %s looks like %s in %s', (status, key, colour) => {
    expect(statusLook(status)).toEqual({ key, colour });
  });

  it.each([
    [{ displayName: 'ada lovelace', username: 'ada' }, 'A'],
    [{ displayName: '   ', username: 'bora' }, 'B'],
    [{ displayName: null, username: 'çiğdem' }, 'Ç'],
  ])('the picture stand-in of %j is %s', (user, letter) => {
    expect(initialOf(user)).toBe(letter);
  });

  it.each([
    [{ pubDate: '2026-12-01', notes: '  Faster start \n' }, 'Published 2026-12-01 Faster start'],
    [{ pubDate: null, notes: 'Fixes' }, 'Fixes'],
    [{ pubDate: null, notes: '   ' }, 'fallback'],
  ])('release line of %j', (update, line) => {
    expect(updateSummary(update, (value) => `Published ${value}`, 'fallback')).toBe(line);
  });
});
