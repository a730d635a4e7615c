// Codes that reach the interface from outside: "mirvest://" deep links handed over by the host,
// and the query of the page address (a browser that was sent here with ?code=… or ?invite=…).

export interface EntryCodes {
  handoffCode: string | null;
  inviteCode: string | null;
}

const NONE: EntryCodes = { handoffCode: null, inviteCode: null };

function clean(value: string | null | undefined): string | null {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? null : trimmed;
}

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// scheme "://" authority, then the path, the query and the fragment, each optional.
const LINK_PATTERN = /^([a-z][a-z0-9+.-]*):\/\/([^/?#]*)([^?#]*)(?:\?([^#]*))?(?:#[\s\S]*)?$/i;

/**
 * Reads one deep link: mirvest://auth?code=…&invite=… or mirvest://invite/<code>.
 *
 * Split by hand rather than with `URL`: engines disagree on links of a scheme the URL standard
 * does not know — the desktop app's Chromium gives "mirvest://auth?code=x" an empty host and the
 * path "//auth" — and the same link must read the same in the desktop app and in a browser.
 */
export function parseDeepLink(link: string): EntryCodes {
  const parts = LINK_PATTERN.exec(link.trim());
  if (!parts) return NONE;
  const [, scheme, authority, path, query] = parts;
  if (scheme.toLowerCase() !== 'mirvest') return NONE;
  const host = authority.toLowerCase();
  if (host === 'auth') {
    const params = new URLSearchParams(query ?? '');
    return { handoffCode: clean(params.get('code')), inviteCode: clean(params.get('invite')) };
  }
  if (host === 'invite') {
    return { handoffCode: null, inviteCode: clean(decode(path.replace(/^\/+/, ''))) };
  }
  return NONE;
}

/** The first link of the list that carries a handoff or an invite code wins. */
export function pickDeepLinkCodes(links: readonly string[]): EntryCodes {
  for (const link of links) {
    const codes = parseDeepLink(link);
    if (codes.handoffCode || codes.inviteCode) return codes;
  }
  return NONE;
}

/**
 * Takes `code` and `invite` out of the page address (without reloading), so that a reload
 * never replays them, and returns what was there.
 */
export function takePageAddressCodes(location: Location = window.location, history: History = window.history): EntryCodes {
  const url = new URL(location.href);
  const handoffCode = url.searchParams.has('code') ? clean(url.searchParams.get('code')) : null;
  // A shared web link ("/en/invite/CODE") opens the interface on that path.
  const webInvite = /^\/[a-z]{2}\/invite\/([^/]+)\/?$/i.exec(url.pathname);
  const inviteCode = url.searchParams.has('invite')
    ? clean(url.searchParams.get('invite'))
    : webInvite
      ? clean(decode(webInvite[1]))
      : null;
  if (url.searchParams.has('code') || url.searchParams.has('invite') || webInvite) {
    url.searchParams.delete('code');
    url.searchParams.delete('invite');
    const path = webInvite ? '/' : url.pathname;
    history.replaceState(history.state, '', `${path}${url.search}${url.hash}`);
  }
  return { handoffCode, inviteCode };
}
