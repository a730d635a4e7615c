import { callHostFacility, isHostBridgePresent } from '../platform/hostBridge';

// The session's tokens are secrets. In a plain browser they live in local storage under
// "accessToken" and "refreshToken". Inside the desktop host they live in the system keyring:
// read at start, kept in memory, and written through on every change. A keyring that fails or
// is slow once is asked again at every later change, so it never keeps the tokens of an account
// the interface has since left; while it does not answer, the session lasts for this run only.

export const ACCESS_TOKEN_KEY = 'accessToken';
export const REFRESH_TOKEN_KEY = 'refreshToken';

interface Tokens {
  accessToken: string | null;
  refreshToken: string | null;
}

const KEYRING_READ_LIMIT_MS = 5000;

let inHost = false;
let memory: Tokens = { accessToken: null, refreshToken: null };
let keyringWarned = false;
/** Changes reach the keyring one after the other, in the order they were made. */
let keyringQueue: Promise<void> = Promise.resolve();
/** Counts changes, so that a start-up read answering late never overwrites a newer session. */
let changeCount = 0;
let lateTokensListener: (() => void) | null = null;

function clean(value: string | null | undefined): string | null {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? null : trimmed;
}

function keyringFailed(error: unknown): void {
  if (keyringWarned) return;
  keyringWarned = true;
  console.warn(
    '[auth] the system keyring is not available: the session lasts until the app closes',
    error instanceof Error ? error.message : error,
  );
}

function sendToKeyring(name: string, args?: Record<string, string | null>): void {
  changeCount += 1;
  keyringQueue = keyringQueue
    .then(() => callHostFacility(name, args))
    .then(() => {
      keyringWarned = false;
    }, keyringFailed);
}

/** Told when the keyring answers the start-up read only after the page has rendered. */
export function onLateStoredTokens(listener: () => void): void {
  lateTokensListener = listener;
}

/** Reads the stored tokens once at start; the page renders after this. */
export async function loadTokenVault(): Promise<void> {
  inHost = isHostBridgePresent();
  if (!inHost) return;
  const read = callHostFacility<Partial<Tokens> | null>('secrets.read');
  const changesBefore = changeCount;
  try {
    // A keyring that waits for the user to unlock it must not keep the window blank.
    const stored = await Promise.race([
      read,
      new Promise<never>((_, reject) =>
        setTimeout(() => reject(new Error('the keyring did not answer in time')), KEYRING_READ_LIMIT_MS),
      ),
    ]);
    memory = { accessToken: clean(stored?.accessToken), refreshToken: clean(stored?.refreshToken) };
  } catch (error) {
    keyringFailed(error);
    // The read goes on: once the user unlocks the keyring the stored session is taken up, unless
    // a sign-in or sign-out happened in the meantime.
    read.then((stored) => {
      if (changeCount !== changesBefore) return;
      const tokens = { accessToken: clean(stored?.accessToken), refreshToken: clean(stored?.refreshToken) };
      if (!tokens.accessToken) return;
      memory = tokens;
      keyringWarned = false;
      lateTokensListener?.();
    }, keyringFailed);
  }
  // Tokens an earlier build left in the web engine's storage move into the keyring.
  const legacyAccess = clean(localStorage.getItem(ACCESS_TOKEN_KEY));
  const legacyRefresh = clean(localStorage.getItem(REFRESH_TOKEN_KEY));
  if (legacyAccess || legacyRefresh) {
    if (!memory.accessToken && !memory.refreshToken) writeTokens(legacyAccess, legacyRefresh);
    localStorage.removeItem(ACCESS_TOKEN_KEY);
    localStorage.removeItem(REFRESH_TOKEN_KEY);
  }
}

export function readAccessToken(): string | null {
  return inHost ? memory.accessToken : clean(localStorage.getItem(ACCESS_TOKEN_KEY));
}

export function readRefreshToken(): string | null {
  return inHost ? memory.refreshToken : clean(localStorage.getItem(REFRESH_TOKEN_KEY));
}

export function writeTokens(accessToken: string | null, refreshToken: string | null): void {
  if (!inHost) {
    if (accessToken) localStorage.setItem(ACCESS_TOKEN_KEY, accessToken);
    else localStorage.removeItem(ACCESS_TOKEN_KEY);
    if (refreshToken) localStorage.setItem(REFRESH_TOKEN_KEY, refreshToken);
    else localStorage.removeItem(REFRESH_TOKEN_KEY);
    return;
  }
  memory = { accessToken, refreshToken };
  sendToKeyring('secrets.write', { accessToken, refreshToken });
}

export function removeTokens(): void {
  if (!inHost) {
    localStorage.removeItem(ACCESS_TOKEN_KEY);
    localStorage.removeItem(REFRESH_TOKEN_KEY);
    return;
  }
  memory = { accessToken: null, refreshToken: null };
  sendToKeyring('secrets.clear');
}
