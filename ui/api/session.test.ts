import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../realtime/signalr', () => ({ stopSignalR: vi.fn(async () => {}), restartSignalR: vi.fn(async () => {}) }));

import { restartSignalR, stopSignalR } from '../realtime/signalr';
import { useSettingsStore } from '../state/settingsStore';
import { describeApiError } from './errors';
import { api, ApiError } from './http';
import { ensureAccessToken, isTokenExpiring, onSessionEnding, onSessionRefreshed } from './session';

// The hub follows the session as shell wires it at start-up.
onSessionRefreshed(restartSignalR);
onSessionEnding(stopSignalR);

const b64url = (value: object) => btoa(JSON.stringify(value)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const tokenExpiringIn = (seconds: number, tag = 'x') => `h.${b64url({ exp: Date.now() / 1000 + seconds, tag })}.s`;
const user = { id: 'u1', username: 'ada', displayName: 'Ada', email: 'ada@example.org' };

type Handler = (
  url: string,
  init: RequestInit,
) => { status: number; body?: unknown } | Promise<{ status: number; body?: unknown }>;

function stubFetch(handler: Handler) {
  const calls: Array<{ url: string; auth: string | undefined; body: unknown }> = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const headers = (init.headers ?? {}) as Record<string, string>;
      calls.push({ url, auth: headers.Authorization, body: init.body ? JSON.parse(init.body as string) : undefined });
      const { status, body } = await handler(url, init);
      return new Response(body === undefined ? null : JSON.stringify(body), { status });
    }),
  );
  return calls;
}

let reload: ReturnType<typeof vi.fn>;

beforeEach(() => {
  localStorage.clear();
  useSettingsStore.setState({ localePreference: 'en' });
  reload = vi.fn();
  vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload } as unknown as Location);
  vi.mocked(restartSignalR).mockClear();
  vi.mocked(stopSignalR).mockClear();
});
afterEach(() => vi.unstubAllGlobals());

function signIn(accessToken: string, refreshToken = 'r1') {
  localStorage.setItem('accessToken', accessToken);
  localStorage.setItem('refreshToken', refreshToken);
  localStorage.setItem('user', JSON.stringify(user));
}

describe('token expiry', () => {
  it.each([
    [tokenExpiringIn(30), 60, true],
    [tokenExpiringIn(90), 60, false],
    [tokenExpiringIn(50), 45, false],
    [tokenExpiringIn(50), 60, true],
    ['no-dots', 60, false],
    ['h.!!!.s', 60, false],
    [`h.${b64url({ exp: 'soon' })}.s`, 60, false],
    [`h.${b64url({ sub: 'u1' })}.s`, 60, false],
  ])('%s within %i s → %s', (token, seconds, expected) => {
    expect(isTokenExpiring(token, seconds)).toBe(expected);
  });
});

describe('requests and refreshes', () => {
  it('sends a token that expires in 50 s unchanged, while the hub threshold refreshes it first', async () => {
    const token = tokenExpiringIn(50);
    signIn(token);
    const calls = stubFetch((url) =>
      url.endsWith('/auth/refresh')
        ? { status: 200, body: { accessToken: tokenExpiringIn(900, 'new'), refreshToken: 'r2', user } }
        : { status: 200, body: {} },
    );
    await api.get('/users/me');
    expect(calls).toHaveLength(1);
    expect(calls[0].auth).toBe(`Bearer ${token}`);
    const refreshed = await ensureAccessToken({ minValiditySeconds: 60 });
    expect(refreshed).not.toBe(token);
    expect(refreshed).toBe(localStorage.getItem('accessToken'));
    expect(calls.filter((c) => c.url.endsWith('/auth/refresh'))).toHaveLength(1);
  });

  it('shares one refresh between two requests that fail with 401 together, re-sends each once, restarts the hub once', async () => {
    signIn('opaque-token');
    const fresh = tokenExpiringIn(900, 'fresh');
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const calls = stubFetch(async (url, init) => {
      if (url.endsWith('/auth/refresh')) {
        await gate;
        return { status: 200, body: { accessToken: fresh, refreshToken: 'r2', user } };
      }
      const auth = (init.headers as Record<string, string>).Authorization;
      return auth === `Bearer ${fresh}`
        ? { status: 200, body: { url } }
        : { status: 401, body: { code: 'auth.authentication_required' } };
    });
    const both = Promise.all([api.get('/a'), api.get('/b')]);
    await vi.waitFor(() => expect(calls.filter((c) => c.url.endsWith('/auth/refresh'))).toHaveLength(1));
    release();
    expect(await both).toEqual([{ url: expect.stringMatching(/\/a$/) }, { url: expect.stringMatching(/\/b$/) }]);
    expect(calls.filter((c) => c.url.endsWith('/auth/refresh'))).toHaveLength(1);
    expect(calls.filter((c) => c.auth === `Bearer ${fresh}`)).toHaveLength(2);
    expect(calls.find((c) => c.url.endsWith('/auth/refresh'))!).toMatchObject({ auth: undefined, body: { token: 'r1' } });
    expect(restartSignalR).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('refreshToken')).toBe('r2');
  });

  it('settles the refresh once the tokens are stored, without waiting for the hub restart', async () => {
    signIn('opaque-token');
    const fresh = tokenExpiringIn(900, 'fresh');
    let finishRestart!: () => void;
    vi.mocked(restartSignalR).mockImplementationOnce(() => new Promise<void>((resolve) => (finishRestart = resolve)));
    stubFetch((url, init) => {
      if (url.endsWith('/auth/refresh')) return { status: 200, body: { accessToken: fresh, refreshToken: 'r2', user } };
      const auth = (init.headers as Record<string, string>).Authorization;
      return auth === `Bearer ${fresh}` ? { status: 200, body: { ok: true } } : { status: 401 };
    });
    // A request answered 401 while the restart is still under way (the presence write of the new
    // connection) starts its own refresh instead of joining the one that waits for the hub.
    expect(await api.get('/a')).toEqual({ ok: true });
    expect(restartSignalR).toHaveBeenCalledTimes(1);
    expect(await ensureAccessToken({ forceRefresh: true })).toBe(fresh);
    finishRestart();
  });

  it('logs a failed hub restart after a refresh with its area tag', async () => {
    signIn('opaque-token');
    const fresh = tokenExpiringIn(900, 'fresh');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.mocked(restartSignalR).mockRejectedValueOnce(new Error('hub down'));
    stubFetch((url, init) =>
      url.endsWith('/auth/refresh')
        ? { status: 200, body: { accessToken: fresh, refreshToken: 'r2', user } }
        : (init.headers as Record<string, string>).Authorization === `Bearer ${fresh}`
          ? { status: 200, body: {} }
          : { status: 401 },
    );
    await api.get('/a');
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith(expect.stringMatching(/^\[hub\] /), 'hub down'));
    expect(JSON.stringify(warn.mock.calls)).not.toContain(fresh);
  });

  it('does not refresh after a 401 of /auth/refresh itself', async () => {
    signIn('opaque-token');
    const calls = stubFetch(() => ({ status: 401, body: { code: 'auth.refresh_token_invalid' } }));
    await expect(api.post('/auth/refresh', { token: 'x' })).rejects.toMatchObject({ status: 401 });
    expect(calls).toHaveLength(1);
    expect(reload).not.toHaveBeenCalled();
  });

  it('hands a second 401 to the caller with no third attempt and no sign-out', async () => {
    signIn('opaque-token');
    const calls = stubFetch((url) =>
      url.endsWith('/auth/refresh')
        ? { status: 200, body: { accessToken: 'still-bad', refreshToken: 'r2', user } }
        : { status: 401 },
    );
    await expect(api.get('/servers')).rejects.toMatchObject({ status: 401 });
    expect(calls.map((c) => c.url.replace(/.*\/api/, ''))).toEqual(['/servers', '/auth/refresh', '/servers']);
    expect(reload).not.toHaveBeenCalled();
    expect(localStorage.getItem('accessToken')).toBe('still-bad');
  });

  it('signs out when the service turns the refresh token down', async () => {
    signIn('opaque-token');
    stubFetch((url) =>
      url.endsWith('/auth/refresh') ? { status: 401, body: { code: 'auth.refresh_token_invalid' } } : { status: 401 },
    );
    const pending = api.get('/servers');
    await vi.waitFor(() => expect(reload).toHaveBeenCalled());
    expect(stopSignalR).toHaveBeenCalled();
    expect(['accessToken', 'refreshToken', 'user'].map((key) => localStorage.getItem(key))).toEqual([null, null, null]);
    void pending;
  });

  it.each([
    ['a 5xx answer', () => ({ status: 503 })],
    ['no answer at all', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('keeps the session when the refresh meets %s, and reports the request as unreachable', async (_name, refreshAnswer) => {
    signIn('opaque-token');
    stubFetch((url) => (url.endsWith('/auth/refresh') ? refreshAnswer() : { status: 401 }));
    const failure = await api.get('/servers').catch((error) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(describeApiError(failure, 'login.error.generic')).toBe(
      'The server could not be reached. Check your connection and try again.',
    );
    expect(reload).not.toHaveBeenCalled();
    expect(localStorage.getItem('refreshToken')).toBe('r1');
  });

  it.each([
    ['Hesabın platform genelinde kısıtlanmış.', true],
    ['Your account is restricted platform-wide.', true],
    ['You may not do that.', false],
  ])('a 403 saying %j signs out: %s', async (message, signsOut) => {
    signIn(tokenExpiringIn(900));
    stubFetch(() => ({ status: 403, body: { code: 'auth.platform_banned', message } }));
    await expect(api.get('/users/me')).rejects.toMatchObject({ status: 403 });
    expect(reload).toHaveBeenCalledTimes(signsOut ? 1 : 0);
    expect(localStorage.getItem('accessToken') === null).toBe(signsOut);
  });
});

describe('error texts', () => {
  const failure = (status: number | null, body?: unknown) => new ApiError({ method: 'GET', path: '/x' }, status, body, 'failed');

  it.each([
    ['en', failure(410, { code: 'invites.expired' }), 'This invite has expired.'],
    ['tr', failure(410, { code: 'invites.expired' }), 'Davetin süresi dolmuş.'],
    ['en', failure(400, { code: 'no.such_code' }), 'Something went wrong.'],
    ['en', failure(500, 'Internal error'), 'Something went wrong.'],
    ['en', failure(null), 'The server could not be reached. Check your connection and try again.'],
    ['tr', failure(null), 'Sunucuya ulaşılamadı. Baglantını kontrol edip tekrar dene.'],
    ['en', new Error('boom'), 'Something went wrong.'],
  ] as const)('%s: %o', (language, error, expected) => {
    useSettingsStore.setState({ localePreference: language });
    expect(describeApiError(error, 'login.error.generic')).toBe(expected);
  });
});
