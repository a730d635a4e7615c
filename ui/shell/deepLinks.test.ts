import { describe, expect, it } from 'vitest';
import { parseDeepLink, pickDeepLinkCodes, takePageAddressCodes } from './deepLinks';

describe('deep-link grammar', () => {
  it.each([
    ['mirvest://auth?code=abc&invite=xyz', 'abc', 'xyz'],
    ['mirvest://auth?code=%20abc%20', 'abc', null],
    ['mirvest://auth?code=%20%20&invite=q', null, 'q'],
    ['mirvest://AUTH?code=abc', 'abc', null],
    ['mirvest://auth', null, null],
    ['mirvest://invite/room42', null, 'room42'],
    ['mirvest://INVITE/room42', null, 'room42'],
    ['mirvest://invite//room42', null, 'room42'],
    ['mirvest://invite/%20', null, null],
    ['MIRVEST://invite/room42', null, 'room42'],
    ['mirvest://auth/?code=abc#later', 'abc', null],
    ['mirvest://invite/room42?ref=mail#top', null, 'room42'],
    ['mirvest://invite/room%2042', null, 'room 42'],
    ['  mirvest://invite/room42\n', null, 'room42'],
    ['mirvest:invite/room42', null, null],
    ['mirvest:///invite/room42', null, null],
    ['mirvest://user@invite/room42', null, null],
    ['mirvest://settings/x', null, null],
    ['https://invite/room42', null, null],
    ['not a url', null, null],
    ['', null, null],
  ])('%s', (link, handoffCode, inviteCode) => {
    expect(parseDeepLink(link)).toEqual({ handoffCode, inviteCode });
  });

  it('takes the first link of a list that carries a code', () => {
    expect(
      pickDeepLinkCodes(['https://example.org', 'mirvest://other', 'mirvest://invite/abc', 'mirvest://auth?code=z']),
    ).toEqual({
      handoffCode: null,
      inviteCode: 'abc',
    });
    expect(pickDeepLinkCodes([])).toEqual({ handoffCode: null, inviteCode: null });
  });
});

describe('page-address codes', () => {
  it('are read once and removed from the address without a reload', () => {
    window.history.replaceState(null, '', '/index.html?code=h1&invite=i1&lang=tr#top');
    expect(takePageAddressCodes()).toEqual({ handoffCode: 'h1', inviteCode: 'i1' });
    expect(window.location.search).toBe('?lang=tr');
    expect(window.location.hash).toBe('#top');
    expect(takePageAddressCodes()).toEqual({ handoffCode: null, inviteCode: null });
  });

  it.each([
    ['/en/invite/AbC123', 'AbC123'],
    ['/tr/invite/AbC123/', 'AbC123'],
    ['/en/invites/AbC123', null],
    ['/en/invite/', null],
  ])('a shared web link %s gives the invite %s and leaves the root address', (path, code) => {
    window.history.replaceState(null, '', path);
    expect(takePageAddressCodes()).toEqual({ handoffCode: null, inviteCode: code });
    if (code) expect(window.location.pathname).toBe('/');
  });
});
