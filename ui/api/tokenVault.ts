import { callHostFacility, isHostBridgePresent } from '../shell/hostBridge';

// The session's tokens are secrets. In a plain browser they live in local storage under
// "accessToken" and "refreshToken". Inside the desktop host they live in the system keyring:
// read once at start, kept in memory, and written through on every change; when no keyring is
// reachable the session lasts for this run only.

export const ACCESS_TOKEN_KEY = 'accessToken';
export const REFRESH_TOKEN_KEY = 'refreshToken';

interface Tokens {
  accessToken: string | null;
  refreshToken: string | null;
}

const KEYRING_READ_LIMIT_MS = 5000;

let inHost = false;
let memory: Tokens = { accessToken: null, refreshToken: null };
let keyringUsable = true;

function clean(value: string | null | undefined): string | null {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? null : trimmed;
}

function keyringFailed(error: unknown): void {
  if (!keyringUsable) return;
  keyringUsable = false;
  console.warn(
    '[auth] the system keyring is not available: the session lasts until the app closes',
    error instanceof Error ? error.message : error,
  );
}

/** Reads the stored tokens once at start; the page renders after this. */
export async function loadTokenVault(): Promise<void> {
  inHost = isHostBridgePresent();
  if (!inHost) return;
  try {
    // A keyring that waits for the user to unlock it must not keep the window blank.
    const stored = await Promise.race([
      callHostFacility<Partial<Tokens> | null>('secrets.read'),
      new Promise<never>((_, reject) =>
        setTimeout(() => reject(new Error('the keyring did not answer in time')), KEYRING_READ_LIMIT_MS),
      ),
    ]);
    memory = { accessToken: clean(stored?.accessToken), refreshToken: clean(stored?.refreshToken) };
  } catch (error) {
    keyringFailed(error);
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
  if (!keyringUsable) return;
  callHostFacility('secrets.write', { accessToken, refreshToken }).catch(keyringFailed);
}

export function removeTokens(): void {
  if (!inHost) {
    localStorage.removeItem(ACCESS_TOKEN_KEY);
    localStorage.removeItem(REFRESH_TOKEN_KEY);
    return;
  }
  memory = { accessToken: null, refreshToken: null };
  if (!keyringUsable) return;
  callHostFacility('secrets.clear').catch(keyringFailed);
}
