import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../platform/testHost';

// Fresh modules per test (the registration keeps module state), so the store comes from the same load.
async function load() {
  const { useSettingsStore } = await import('../state/settingsStore');
  useSettingsStore.setState({ localePreference: 'en', voiceActivationMode: 'open-mic', pushToTalkShortcut: 'Alt+Shift+V' });
  return { useSettingsStore, ...(await import('./pushToTalkShortcut')) };
}

const press = (key: string, mods: Partial<Record<'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey', boolean>> = {}) => ({
  key,
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

afterEach(() => {
  delete window.qt;
  delete window.QWebChannel;
  vi.resetModules();
});

describe('capturing a shortcut', () => {
  it('reads key presses into the one text form, or says why not', async () => {
    const { captureShortcut, displayShortcut } = await load();
    const cases: Array<[ReturnType<typeof press>, string]> = [
      [press(' ', { ctrlKey: true, shiftKey: true }), 'CommandOrControl+Shift+Space'],
      [press(' ', { metaKey: true, shiftKey: true }), 'CommandOrControl+Shift+Space'],
      [press('Escape', { shiftKey: true }), 'Shift+Escape'],
      [press('v', { altKey: true, shiftKey: true }), 'Alt+Shift+V'],
      [press('f12'), 'F12'],
      [press('ArrowUp', { ctrlKey: true }), 'CommandOrControl+Up'],
      [press('7'), '7'],
    ];
    for (const [event, shortcut] of cases) expect(captureShortcut(event)).toEqual({ kind: 'shortcut', shortcut });
    expect(captureShortcut(press('Escape'))).toEqual({ kind: 'cancelled', message: 'Shortcut capture cancelled.' });
    expect(captureShortcut(press('Shift', { shiftKey: true }))).toEqual({
      kind: 'rejected',
      message: 'You need to add a primary key too.',
    });
    for (const key of ['ş', '-', 'Insert', '']) {
      expect(captureShortcut(press(key))).toEqual({
        kind: 'rejected',
        message: 'This key is not supported as a global shortcut.',
      });
    }
    expect(displayShortcut('Alt+Shift+V', true)).toBe('Option + Shift + V');
    expect(displayShortcut('CommandOrControl+Shift+V', true)).toBe('Cmd + Shift + V');
    expect(displayShortcut('CommandOrControl+Alt+Shift+V', false)).toBe('Ctrl + Alt + Shift + V');
    expect(displayShortcut('', false)).toBe('No shortcut assigned');
  });
});

describe('registering with the host', () => {
  it('outside the host says it works only in the desktop app', async () => {
    const { startPushToTalk, useSettingsStore } = await load();
    const stop = startPushToTalk(() => {});
    expect(useSettingsStore.getState().pushToTalkRegistrationStatus).toBe('unsupported');
    expect(useSettingsStore.getState().pushToTalkRegistrationError).toBe('Global push-to-talk only works in the desktop app.');
    stop();
    expect(useSettingsStore.getState().pushToTalkRegistrationStatus).toBe('idle');
  });

  it('keeps exactly the last shortcut registered, refuses with a text, and releases on every failure', async () => {
    const held = new Set<string>();
    const log: string[] = [];
    const host = installFakeHost((_kind, name, args) => {
      const shortcuts = (args as { shortcuts?: string[] }).shortcuts ?? [];
      log.push(`${name} ${shortcuts.join(',')}`);
      if (name === 'shortcut.register') {
        if (shortcuts.includes('Alt+Shift+G'))
          return { ok: false, payload: 'Kısayol kaydedilemedi; başka bir uygulama kullanıyor.' };
        shortcuts.forEach((s) => held.add(s));
      }
      if (name === 'shortcut.unregister') shortcuts.forEach((s) => held.delete(s));
      return { ok: true, payload: null };
    });
    const { startPushToTalk, runPushToTalkRegistration, useSettingsStore } = await load();
    const pressed: boolean[] = [];
    const stop = startPushToTalk((value) => pressed.push(value));
    await runPushToTalkRegistration();
    expect(log.filter((line) => line.startsWith('shortcut.register'))).toEqual([]);
    expect(useSettingsStore.getState().pushToTalkRegistrationStatus).toBe('idle');

    useSettingsStore.getState().setVoiceActivationMode('push-to-talk');
    await runPushToTalkRegistration();
    expect([...held]).toEqual(['Alt+Shift+V']);
    expect(useSettingsStore.getState().pushToTalkRegistrationStatus).toBe('registered');

    // The same shortcut again is left alone; two quick changes leave the last one.
    log.length = 0;
    useSettingsStore.getState().setPushToTalkShortcut('Alt+Shift+V');
    useSettingsStore.getState().setPushToTalkShortcut('Alt+Shift+B');
    useSettingsStore.getState().setPushToTalkShortcut('Alt+Shift+N');
    await runPushToTalkRegistration();
    expect([...held]).toEqual(['Alt+Shift+N']);

    // Only the registered shortcut's events reach the session.
    pressed.length = 0;
    host.emit('shortcut://event', { shortcut: 'Alt+Shift+N', state: 'Pressed' });
    host.emit('shortcut://event', { shortcut: 'Alt+Shift+V', state: 'Released' });
    host.emit('shortcut://event', { shortcut: 'Alt+Shift+N', state: 'Released' });
    await vi.waitFor(() => expect(pressed).toEqual([true, false]));

    useSettingsStore.getState().setPushToTalkShortcut('Alt+Shift+G');
    await runPushToTalkRegistration();
    expect(held.size).toBe(0);
    expect(useSettingsStore.getState().pushToTalkRegistrationStatus).toBe('error');
    expect(useSettingsStore.getState().pushToTalkRegistrationError).toBe(
      'The shortcut could not be registered. Another app may already be using it.',
    );
    expect(pressed.at(-1)).toBe(false);

    useSettingsStore.getState().setPushToTalkShortcut('  ');
    await runPushToTalkRegistration();
    expect(useSettingsStore.getState().pushToTalkRegistrationError).toBe('Choose a shortcut for push-to-talk.');

    useSettingsStore.getState().setPushToTalkShortcut('Alt+Shift+V');
    await runPushToTalkRegistration();
    stop();
    await vi.waitFor(() => expect(held.size).toBe(0));
    expect(useSettingsStore.getState().pushToTalkRegistrationStatus).toBe('idle');
  });
});

describe('a desktop without global shortcuts', () => {
  it('says so and lets the focused window keys drive push-to-talk: one press per hold, released by any of its keys or a lost focus', async () => {
    const log: string[] = [];
    installFakeHost((_kind, name) => {
      log.push(name);
      if (name === 'shortcut.register') return { ok: false, payload: 'Global kısayollar bu masaüstünde kullanılamıyor.' };
      return { ok: true, payload: null };
    });
    const { startPushToTalk, runPushToTalkRegistration, useSettingsStore } = await load();
    const pressed: boolean[] = [];
    const stop = startPushToTalk((value) => pressed.push(value));
    useSettingsStore.getState().setVoiceActivationMode('push-to-talk');
    await runPushToTalkRegistration();
    expect(useSettingsStore.getState().pushToTalkRegistrationStatus).toBe('unsupported');
    expect(useSettingsStore.getState().pushToTalkRegistrationError).toBe(
      'Global shortcuts are not available on this desktop. Push-to-talk works only while the Mirvest window has focus.',
    );
    pressed.length = 0;
    const key = (type: 'keydown' | 'keyup', init: KeyboardEventInit) =>
      window.dispatchEvent(new KeyboardEvent(type, { altKey: true, shiftKey: true, ...init }));
    key('keydown', { key: 'V' });
    key('keydown', { key: 'V', repeat: true });
    key('keyup', { key: 'Shift', shiftKey: false });
    key('keydown', { key: 'B' });
    key('keydown', { key: 'V' });
    window.dispatchEvent(new Event('blur'));
    expect(pressed).toEqual([true, false, true, false]);

    // Back to open mic: the window keys no longer count.
    useSettingsStore.getState().setVoiceActivationMode('open-mic');
    await runPushToTalkRegistration();
    pressed.length = 0;
    key('keydown', { key: 'V' });
    expect(pressed.filter(Boolean)).toEqual([]);
    stop();
  });
});
