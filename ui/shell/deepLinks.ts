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

/** Reads one deep link: mirvest://auth?code=…&invite=… or mirvest://invite/<code>. */
export function parseDeepLink(link: string): EntryCodes {
  let url: URL;
  try {
    url = new URL(link.trim());
  } catch {
    return NONE;
  }
  if (url.protocol.toLowerCase() !== 'mirvest:') return NONE;
  const host = url.host.toLowerCase();
  if (host === 'auth') {
    return { handoffCode: clean(url.searchParams.get('code')), inviteCode: clean(url.searchParams.get('invite')) };
  }
  if (host === 'invite') {
    return { handoffCode: null, inviteCode: clean(decode(url.pathname.replace(/^\/+/, ''))) };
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
  const inviteCode = url.searchParams.has('invite') ? clean(url.searchParams.get('invite')) : null;
  if (url.searchParams.has('code') || url.searchParams.has('invite')) {
    url.searchParams.delete('code');
    url.searchParams.delete('invite');
    history.replaceState(history.state, '', `${url.pathname}${url.search}${url.hash}`);
  }
  return { handoffCode, inviteCode };
}
