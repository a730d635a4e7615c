import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from './testHost';

afterEach(() => {
  delete window.qt;
  delete window.QWebChannel;
  vi.resetModules();
});

describe('host bridge', () => {
  it('is absent in a plain browser, and the updater commands say they need the desktop app', async () => {
    const { isHostBridgePresent } = await import('./hostBridge');
    const { checkForAppUpdate, installAppUpdate } = await import('./hostCommands');
    expect(isHostBridgePresent()).toBe(false);
    await expect(checkForAppUpdate()).rejects.toThrow('Updater yalnızca masaüstü uygulamasında çalışır.');
    await expect(installAppUpdate()).rejects.toThrow('Updater yalnızca masaüstü uygulamasında çalışır.');
  });

  it('matches answers to their calls and hands failures over as the host sentence', async () => {
    installFakeHost((kind, name, args) => {
      if (kind === 'facility' && name === 'window.isMaximized') return { ok: true, payload: true };
      if (kind === 'invoke' && name === 'open_external_url') {
        const url = (args as { url: string }).url;
        return url.startsWith('http')
          ? { ok: true, payload: null }
          : { ok: false, payload: 'Yalnızca http veya https bağlantıları açılabilir.' };
      }
      return { ok: false, payload: 'Bilinmeyen komut.' };
    });
    const { isHostBridgePresent, invokeHostCommand } = await import('./hostBridge');
    const { hostWindow } = await import('./hostFacilities');
    const { openExternalUrl } = await import('./hostCommands');
    expect(isHostBridgePresent()).toBe(true);
    const [maximized, opened, refused, unknown] = await Promise.allSettled([
      hostWindow.isMaximized(),
      openExternalUrl('https://example.org'),
      openExternalUrl('mailto:a@b.c'),
      invokeHostCommand('no_such_command'),
    ]);
    expect(maximized).toEqual({ status: 'fulfilled', value: true });
    expect(opened).toEqual({ status: 'fulfilled', value: null });
    expect(refused).toMatchObject({
      status: 'rejected',
      reason: { message: 'Yalnızca http veya https bağlantıları açılabilir.' },
    });
    expect(unknown).toMatchObject({ status: 'rejected', reason: { message: 'Bilinmeyen komut.' } });
  });

  it('delivers each event to every listener of its name until they stop listening', async () => {
    const host = installFakeHost(() => ({ ok: true, payload: null }));
    const { listenHostEvent } = await import('./hostBridge');
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = await listenHostEvent('mirvest://tray-action', first);
    await listenHostEvent('mirvest://tray-action', second);
    host.emit('mirvest://tray-action', { kind: 'logout' });
    host.emit('mirvest://updater-progress', { kind: 'started' });
    stopFirst();
    host.emit('mirvest://tray-action', { kind: 'setPresence', presence: 'dnd' });
    expect(first.mock.calls).toEqual([[{ kind: 'logout' }]]);
    expect(second.mock.calls).toEqual([[{ kind: 'logout' }], [{ kind: 'setPresence', presence: 'dnd' }]]);
  });
});
