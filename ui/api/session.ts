import { registerSessionKeeper, useAuthStore, USER_STORAGE_KEY, type CurrentUser } from '../state/authStore';
import { restBaseUrl } from './config';
import { ApiError, installApiHooks, type ApiRequest } from './http';
import { readAccessToken, readRefreshToken, removeTokens, writeTokens } from './tokenVault';
import { logFailure } from '../state/failureLog';
import { PLATFORM_BANNED_NOTICE, rememberSignInNotice } from '../platform/signInNotice';

// Keeping the access token fresh: a proactive refresh before it expires, one shared refresh at
// a time, one re-send after a 401, and a sign-out only when the service has really turned the
// refresh token down.

export interface SessionRecord {
  accessToken: string;
  refreshToken: string;
  user: CurrentUser;
}

export { USER_STORAGE_KEY } from '../state/authStore';
export const VOICE_RESUME_STORAGE_KEY = 'mirvest.voice.resume';
const PLATFORM_WIDE = ['platform genelinde', 'platform-wide'];

/** How a refresh ended: a new session, a refusal by the service, or no answer worth acting on. */
type RefreshOutcome = { session: SessionRecord } | { rejected: true } | { unavailable: true };

let refreshInFlight: Promise<RefreshOutcome> | null = null;
let restartAfterRefresh = false;

export function isTokenExpiring(token: string, seconds = 60): boolean {
  const payload = token.split('.')[1];
  if (!payload) return false;
  try {
    const base64 = payload.replace(/-/g, '+').replace(/_/g, '/');
    const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
    const claims = JSON.parse(atob(padded)) as { exp?: unknown };
    if (typeof claims.exp !== 'number') return false;
    return claims.exp - Date.now() / 1000 <= seconds;
  } catch {
    return false;
  }
}

/** The account an access token was issued to (its `sub` claim), or null when it cannot be read. */
export function tokenSubject(token: string): string | null {
  const payload = token.split('.')[1];
  if (!payload) return null;
  try {
    const base64 = payload.replace(/-/g, '+').replace(/_/g, '/');
    const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
    const claims = JSON.parse(atob(padded)) as { sub?: unknown } | null;
    return typeof claims?.sub === 'string' && claims.sub !== '' ? claims.sub : null;
  } catch {
    return null;
  }
}

export function storeSession(session: SessionRecord): void {
  writeTokens(session.accessToken, session.refreshToken);
  localStorage.setItem(USER_STORAGE_KEY, JSON.stringify(session.user));
  try {
    useAuthStore.setState({ user: session.user, isAuthenticated: true });
  } catch {
    // The store is only a mirror here; the stored session is what counts.
  }
}

export function clearStoredSession(): void {
  removeTokens();
  localStorage.removeItem(USER_STORAGE_KEY);
  sessionStorage.removeItem(VOICE_RESUME_STORAGE_KEY);
}

// What runs on the session's behalf above this layer (the hub) follows the session through these
// two hooks, which shell registers at start-up.
type SessionHook = () => Promise<void>;
const refreshedHooks: SessionHook[] = [];
const endingHooks: SessionHook[] = [];

/** Called after a refresh that asked for it (a 401 seen by a request or by the hub) has stored new tokens. */
export function onSessionRefreshed(hook: SessionHook): void {
  refreshedHooks.push(hook);
}

/** Called and awaited before the stored session is cleared (sign-out, forced sign-out, a platform-wide ban). */
export function onSessionEnding(hook: SessionHook): void {
  endingHooks.push(hook);
}

async function sessionEnding(failureMessage: string): Promise<void> {
  for (const hook of endingHooks) await hook().catch(logFailure(failureMessage));
}

/** Ends what runs on the session's behalf and forgets the stored session; the stores stay as they are. */
export async function endSession(): Promise<void> {
  await sessionEnding('[hub] stop at sign-out failed');
  clearStoredSession();
}

registerSessionKeeper({ writeTokens, readAccessToken, tokenSubject, clearStoredSession, endSession });

function reloadInterface(): void {
  window.location.reload();
}

/** Signs out hard: the interface starts again from scratch. Never settles. */
export async function forceSignOut(): Promise<never> {
  await sessionEnding('[hub] stop before a forced sign-out failed');
  clearStoredSession();
  reloadInterface();
  return new Promise<never>(() => {});
}

function isSessionRecord(value: unknown): value is SessionRecord {
  const record = value as Partial<SessionRecord> | null;
  return !!record && typeof record.accessToken === 'string' && typeof record.refreshToken === 'string' && !!record.user;
}

async function postRefresh(token: string): Promise<RefreshOutcome> {
  let response: Response;
  try {
    response = await fetch(`${restBaseUrl}/auth/refresh`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ token }),
    });
  } catch {
    return { unavailable: true };
  }
  // A 4xx is the service saying no to this token; a 5xx says nothing about it.
  if (response.status >= 400 && response.status < 500) return { rejected: true };
  if (!response.ok) return { unavailable: true };
  const body: unknown = await response.json().catch(() => null);
  return isSessionRecord(body) ? { session: body } : { unavailable: true };
}

async function refreshOutcome(restartRealtime: boolean): Promise<RefreshOutcome> {
  const token = readRefreshToken();
  if (!token) return { rejected: true };
  if (restartRealtime) restartAfterRefresh = true;
  if (refreshInFlight) return refreshInFlight;
  refreshInFlight = (async () => {
    try {
      const outcome = await postRefresh(token);
      if ('session' in outcome) {
        storeSession(outcome.session);
        const restart = restartAfterRefresh;
        restartAfterRefresh = false;
        // The refresh is over once the tokens are stored: requests waiting on it must not also
        // wait for the hub, whose own presence write may need a refresh in turn.
        if (restart) {
          for (const hook of refreshedHooks) {
            hook().catch((error: unknown) =>
              console.warn('[hub] restart after a token refresh failed', error instanceof Error ? error.message : error),
            );
          }
        }
      } else {
        restartAfterRefresh = false;
      }
      return outcome;
    } finally {
      refreshInFlight = null;
    }
  })();
  return refreshInFlight;
}

export async function refreshSession(options: { restartRealtime?: boolean } = {}): Promise<SessionRecord | null> {
  const outcome = await refreshOutcome(options.restartRealtime ?? false);
  return 'session' in outcome ? outcome.session : null;
}

export async function ensureAccessToken(
  options: { forceRefresh?: boolean; minValiditySeconds?: number; restartRealtime?: boolean } = {},
): Promise<string | null> {
  const token = readAccessToken();
  if (!token) return null;
  if (!options.forceRefresh && !isTokenExpiring(token, options.minValiditySeconds ?? 60)) return token;
  const session = await refreshSession({ restartRealtime: options.restartRealtime ?? false });
  return session?.accessToken ?? null;
}

function withBearer(request: ApiRequest, token: string): ApiRequest {
  return { ...request, headers: { ...request.headers, Authorization: `Bearer ${token}` } };
}

/** A plain request outside `api` (the realtime layer's reloads); it never signs anybody out. */
export async function authorizedFetch(
  url: string,
  init: RequestInit = {},
  options: { minValiditySeconds?: number; retryUnauthorized?: boolean; restartRealtimeOnRefresh?: boolean } = {},
): Promise<Response | null> {
  const token = await ensureAccessToken({ minValiditySeconds: options.minValiditySeconds ?? 60 });
  if (!token) return null;
  const send = (bearer: string) =>
    fetch(url, { ...init, headers: { ...(init.headers as Record<string, string>), Authorization: `Bearer ${bearer}` } });
  const response = await send(token);
  if (response.status !== 401 || options.retryUnauthorized === false) return response;
  const fresh = await ensureAccessToken({
    forceRefresh: true,
    minValiditySeconds: 0,
    restartRealtime: options.restartRealtimeOnRefresh ?? true,
  });
  return fresh ? send(fresh) : response;
}

function errorMessage(body: unknown): string {
  const message = (body as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : '';
}

installApiHooks({
  request: async (request) => {
    const token = await ensureAccessToken({ minValiditySeconds: 45 });
    return token ? withBearer(request, token) : request;
  },
  response: async (error, resend) => {
    if (error.status === 401 && !error.request.resent && !error.request.path.includes('/auth/refresh')) {
      const outcome = await refreshOutcome(true);
      if ('session' in outcome) return resend(withBearer({ ...error.request, resent: true }, outcome.session.accessToken));
      if ('rejected' in outcome) return forceSignOut();
      // The service could not be asked: keep the session and report the request as unreachable.
      throw new ApiError(error.request, null, undefined, 'token refresh unavailable');
    }
    if (error.status === 403 && PLATFORM_WIDE.some((words) => errorMessage(error.body).includes(words))) {
      await sessionEnding('[hub] stop after a platform-wide ban failed');
      clearStoredSession();
      rememberSignInNotice(PLATFORM_BANNED_NOTICE);
      reloadInterface();
    }
    throw error;
  },
});
