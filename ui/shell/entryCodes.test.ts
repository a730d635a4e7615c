import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/http';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { createEntryCodeFlow } from './entryCodes';

function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('handoff and invite codes', () => {
  beforeEach(() => {
    useToastStore.setState({ toasts: [] });
    useSettingsStore.setState({ localePreference: 'en' });
  });

  it('exchanges a handoff code once while in flight and after success, then joins its invite', async () => {
    const exchange = deferred();
    const exchangeHandoff = vi.fn(() => exchange.promise);
    const joinInvite = vi.fn(async () => {});
    const flow = createEntryCodeFlow({ isSignedIn: () => false, exchangeHandoff, joinInvite });

    flow.acceptPageAddressCodes('h1', 'inv');
    flow.acceptDeepLinkCodes('h1', 'inv');
    exchange.resolve();
    await flush();
    flow.acceptDeepLinkCodes('h1', null);
    await flush();

    expect(exchangeHandoff).toHaveBeenCalledTimes(1);
    expect(joinInvite).toHaveBeenCalledTimes(1);
    expect(joinInvite).toHaveBeenCalledWith('inv');
  });

  it('ignores a handoff that arrives while signed in, but still joins the invite that came with it', async () => {
    const exchangeHandoff = vi.fn(async () => {});
    const joinInvite = vi.fn(async () => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
    const flow = createEntryCodeFlow({ isSignedIn: () => true, exchangeHandoff, joinInvite });

    flow.acceptDeepLinkCodes('h9', 'inv9');
    await flush();
    flow.acceptDeepLinkCodes('h9', null);
    await flush();

    expect(exchangeHandoff).not.toHaveBeenCalled();
    expect(joinInvite).toHaveBeenCalledExactlyOnceWith('inv9');
  });

  it('frees a failed handoff code for another try and shows the service message or the fallback', async () => {
    const { translateIn } = await import('../i18n/translate');
    const handoffInvalidText = translateIn('en', 'errors.api.auth.handoff_code_invalid');
    const exchangeHandoff = vi
      .fn<(code: string) => Promise<void>>()
      .mockRejectedValueOnce(
        new ApiError({ method: 'POST', path: '/auth/handoff/exchange' }, 400, { code: 'auth.handoff_code_invalid' }, 'bad'),
      )
      .mockRejectedValueOnce({})
      .mockResolvedValueOnce(undefined);
    const flow = createEntryCodeFlow({ isSignedIn: () => false, exchangeHandoff, joinInvite: vi.fn() });

    await flow.startHandoff('h2', null);
    await flow.startHandoff('h2', null);
    await flow.startHandoff('h2', null);

    expect(exchangeHandoff).toHaveBeenCalledTimes(3);
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([
      ['error', handoffInvalidText],
      ['error', 'Desktop session handoff could not be completed'],
    ]);
  });

  it('keeps an invite that arrives signed out and joins it once after sign-in', async () => {
    let signedIn = false;
    const joinInvite = vi.fn(async () => {});
    const flow = createEntryCodeFlow({ isSignedIn: () => signedIn, exchangeHandoff: vi.fn(), joinInvite });

    flow.acceptDeepLinkCodes(null, 'later');
    expect(joinInvite).not.toHaveBeenCalled();
    expect(flow.pendingInvite).toBe('later');

    signedIn = true;
    flow.signedIn();
    flow.signedIn();
    await flush();
    expect(joinInvite).toHaveBeenCalledTimes(1);
    expect(flow.pendingInvite).toBeNull();

    flow.acceptDeepLinkCodes(null, 'now');
    await flush();
    expect(joinInvite).toHaveBeenLastCalledWith('now');
  });

  it('never exchanges a handoff code while someone is signed in', async () => {
    const exchangeHandoff = vi.fn(async () => {});
    const flow = createEntryCodeFlow({ isSignedIn: () => true, exchangeHandoff, joinInvite: vi.fn() });
    flow.acceptDeepLinkCodes('h9', 'inv');
    await flush();
    expect(exchangeHandoff).not.toHaveBeenCalled();
  });

  it('an invite alone in the page address waits for the session even when signed in', () => {
    const joinInvite = vi.fn(async () => {});
    const flow = createEntryCodeFlow({ isSignedIn: () => true, exchangeHandoff: vi.fn(), joinInvite });
    flow.acceptPageAddressCodes(null, 'addr');
    expect(flow.pendingInvite).toBe('addr');
    flow.signedIn();
    expect(joinInvite).toHaveBeenCalledWith('addr');
  });
});
