import { afterEach, describe, expect, it, vi } from 'vitest';
import { initialSettings, SETTINGS_STORAGE_KEY, useSettingsStore } from './settingsStore';
import { TOAST_LIFETIME_MS, toast, useToastStore } from './toastStore';

describe('settings store', () => {
  it('persists every field but the push-to-talk registration outcome as { state, version: 0 }', () => {
    useSettingsStore.getState().setLocalePreference('tr');
    useSettingsStore.getState().setPushToTalkRegistrationState('error', 'busy');
    const stored = JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY)!);
    expect(stored.version).toBe(0);
    expect(stored.state.localePreference).toBe('tr');
    expect(stored.state).not.toHaveProperty('pushToTalkRegistrationStatus');
    expect(stored.state).not.toHaveProperty('pushToTalkRegistrationError');
    expect(Object.keys(stored.state).sort()).toEqual(
      Object.keys(initialSettings)
        .filter((name) => !name.startsWith('pushToTalkRegistration'))
        .sort(),
    );
  });

  it('merges stored fields over the defaults on start', async () => {
    localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify({ state: { localePreference: 'en', inputGain: 80 }, version: 0 }));
    await useSettingsStore.persist.rehydrate();
    const state = useSettingsStore.getState();
    expect(state).toMatchObject({ localePreference: 'en', inputGain: 80, outputVolume: 100, pushToTalkShortcut: 'Alt+Shift+V' });
  });

  it('keeps member volumes rounded within 0–200 and drops entries back at 100', () => {
    const { setMemberVolume } = useSettingsStore.getState();
    setMemberVolume('s', 'a', 250.4);
    setMemberVolume('s', 'b', Number.NaN);
    setMemberVolume('s', 'c', 33.6);
    expect(useSettingsStore.getState().memberVolumesByServer).toEqual({ s: { a: 200, c: 34 } });
    setMemberVolume('s', 'a', 100);
    setMemberVolume('s', 'c', 100);
    expect(useSettingsStore.getState().memberVolumesByServer).toEqual({});
  });

  it('adds and removes locally muted members, dropping empty servers', () => {
    const { setMemberLocallyMuted } = useSettingsStore.getState();
    setMemberLocallyMuted('s', 'a', true);
    setMemberLocallyMuted('s', 'a', true);
    expect(useSettingsStore.getState().localMutedUsersByServer).toEqual({ s: ['a'] });
    setMemberLocallyMuted('s', 'a', false);
    expect(useSettingsStore.getState().localMutedUsersByServer).toEqual({});
  });
});

describe('toasts', () => {
  afterEach(() => vi.useRealTimers());

  it('live for 4000 ms each, in order', () => {
    vi.useFakeTimers();
    useToastStore.setState({ toasts: [] });
    toast.success('saved');
    vi.advanceTimersByTime(1000);
    toast.error('failed');
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([
      ['success', 'saved'],
      ['error', 'failed'],
    ]);
    vi.advanceTimersByTime(TOAST_LIFETIME_MS - 1000);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['failed']);
    vi.advanceTimersByTime(1000);
    expect(useToastStore.getState().toasts).toEqual([]);
  });
});
