import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../platform/hostBridge', () => ({ isHostBridgePresent: () => true, callHostFacility: vi.fn() }));

import { callHostFacility } from '../platform/hostBridge';
import { useAuthStore } from '../state/authStore';
// The session layer is what restores the stored session into the auth store.
import './session';

// The vault inside the desktop host, against a keyring that fails or answers late.

type Vault = typeof import('./tokenVault');

const b64url = (value: object) => btoa(JSON.stringify(value)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const tokenOf = (sub: string) => `h.${b64url({ sub, exp: Date.now() / 1000 + 900 })}.s`;

let keyringCalls: string[];
let answerRead: (tokens: object | null) => void;
let failRead: (error: Error) => void;

async function freshVault(): Promise<Vault> {
  vi.resetModules();
  return import('./tokenVault');
}

beforeEach(() => {
  localStorage.clear();
  keyringCalls = [];
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.mocked(callHostFacility).mockImplementation((name, args) => {
    if (name === 'secrets.read') {
      return new Promise((resolve, reject) => {
        answerRead = resolve;
        failRead = reject;
      });
    }
    keyringCalls.push(`${name} ${JSON.stringify(args ?? {})}`);
    return Promise.resolve(undefined);
  });
});
afterEach(() => vi.useRealTimers());

describe('token vault with a keyring that failed once', () => {
  it('a failed start-up read does not stop later writes and clears from reaching the keyring, in order', async () => {
    const vault = await freshVault();
    const loading = vault.loadTokenVault();
    failRead(new Error('no secret service'));
    await loading;
    vault.writeTokens('a2', 'r2');
    vault.removeTokens();
    vault.writeTokens('a3', 'r3');
    await vi.waitFor(() => expect(keyringCalls).toHaveLength(3));
    expect(keyringCalls).toEqual([
      'secrets.write {"accessToken":"a2","refreshToken":"r2"}',
      'secrets.clear {}',
      'secrets.write {"accessToken":"a3","refreshToken":"r3"}',
    ]);
    expect(vault.readAccessToken()).toBe('a3');
  });

  it('a read that answers after the time limit still writes through, and is taken up only when nothing changed since', async () => {
    vi.useFakeTimers();
    let vault = await freshVault();
    let loading = vault.loadTokenVault();
    await vi.advanceTimersByTimeAsync(6000);
    await loading;
    vault.writeTokens('b-access', 'b-refresh');
    answerRead({ accessToken: 'a-access', refreshToken: 'a-refresh' });
    await vi.waitFor(() => expect(keyringCalls).toHaveLength(1));
    expect(vault.readAccessToken()).toBe('b-access');

    vault = await freshVault();
    const late = vi.fn();
    vault.onLateStoredTokens(late);
    loading = vault.loadTokenVault();
    await vi.advanceTimersByTimeAsync(6000);
    await loading;
    expect(vault.readAccessToken()).toBeNull();
    answerRead({ accessToken: 'a-access', refreshToken: 'a-refresh' });
    await vi.waitFor(() => expect(late).toHaveBeenCalledTimes(1));
    expect(vault.readRefreshToken()).toBe('a-refresh');
  });
});

describe('restoring the session at start', () => {
  it.each([
    ['the token of the stored user', true, tokenOf('u1')],
    ['the token of another account', false, tokenOf('u2')],
    ['an opaque token', true, 'opaque'],
  ])('a stored user u1 with %s: signed in %s', async (_name, signedIn, token) => {
    useAuthStore.setState({ user: null, isAuthenticated: false });
    localStorage.setItem('accessToken', token);
    localStorage.setItem('refreshToken', 'r1');
    localStorage.setItem('user', JSON.stringify({ id: 'u1', username: 'ada' }));
    useAuthStore.getState().initFromStorage();
    expect(useAuthStore.getState().isAuthenticated).toBe(signedIn);
    expect(localStorage.getItem('accessToken') !== null).toBe(signedIn);
  });

  it.each(['null', '42', '"ada"', '[]', '[{"id":"u1"}]', 'not json'])('a stored user of %s stays signed out', (stored) => {
    useAuthStore.setState({ user: null, isAuthenticated: false });
    localStorage.setItem('accessToken', 'opaque');
    localStorage.setItem('user', stored);
    useAuthStore.getState().initFromStorage();
    expect(useAuthStore.getState()).toMatchObject({ user: null, isAuthenticated: false });
  });
});
