import type { Room } from 'livekit-client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSystemLanguageStore } from '../i18n/locale';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { DEFAULT_SCREEN_SHARE_PREFERENCES, initialVoiceState, useVoiceStore } from '../state/voiceStore';
import { startScreenShare, stopScreenShare } from './screenShare';
import { screenShareProfile, surfaceLabel, withPreference } from './screenShareProfile';

describe('screen share profiles', () => {
  it.each([
    ['720p', 30, 1280, 720, 2_500_000, 'text'],
    ['720p', 60, 1280, 720, 4_000_000, 'motion'],
    ['900p', 30, 1600, 900, 3_500_000, 'text'],
    ['900p', 60, 1600, 900, 5_500_000, 'motion'],
    ['1080p', 30, 1920, 1080, 5_000_000, 'detail'],
    ['1080p', 60, 1920, 1080, 8_000_000, 'motion'],
  ] as const)('%s at %i fps: %ix%i, at most %i bit/s, hint %s', (resolution, frameRate, width, height, maxBitrate, hint) => {
    expect(screenShareProfile({ resolution, frameRate })).toEqual({ width, height, frameRate, maxBitrate, contentHint: hint });
  });

  it('derives the content hint again whenever a preference changes', () => {
    let preferences = DEFAULT_SCREEN_SHARE_PREFERENCES;
    expect(preferences.contentHint).toBe('text');
    preferences = withPreference(preferences, { frameRate: 60 });
    expect(preferences).toMatchObject({ resolution: '1080p', frameRate: 60, contentHint: 'motion' });
    preferences = withPreference(preferences, { frameRate: 30 });
    expect(preferences.contentHint).toBe('detail');
    preferences = withPreference(preferences, { resolution: '900p', includeAudio: true });
    expect(preferences).toEqual({ resolution: '900p', frameRate: 30, includeAudio: true, contentHint: 'text' });
  });

  it.each([
    ['browser', 'Browser tab'],
    ['window', 'Window'],
    ['monitor', 'Full screen'],
    ['application', 'Screen'],
    [undefined, 'Screen'],
  ])('names the surface %s "%s"', (surface, label) => {
    useSystemLanguageStore.setState({ tag: 'en-US' });
    useSettingsStore.setState({ localePreference: 'system' });
    expect(surfaceLabel(surface)).toBe(label);
  });
});

/** A room whose local participant only records how screen sharing was switched. */
function fakeRoom(setScreenShareEnabled: (...args: unknown[]) => Promise<unknown>) {
  const localParticipant = {
    identity: 'ada',
    name: 'Ada',
    isScreenShareEnabled: false,
    setScreenShareEnabled: vi.fn(setScreenShareEnabled),
    getTrackPublication: () => undefined,
    unpublishTrack: vi.fn(() => Promise.resolve()),
  };
  return { room: { localParticipant, remoteParticipants: new Map() } as unknown as Room, localParticipant };
}

const toasts = () => useToastStore.getState().toasts.map((item) => `${item.type}: ${item.message}`);

describe('starting and stopping a share', () => {
  beforeEach(() => {
    useSystemLanguageStore.setState({ tag: 'en-US' });
    useSettingsStore.setState({ localePreference: 'system' });
    useToastStore.setState({ toasts: [] });
    useVoiceStore.setState({ ...initialVoiceState, activeScope: 'channel', activeChannelId: 'gaming', canShareScreen: true });
    vi.stubGlobal('navigator', { mediaDevices: { getDisplayMedia: () => Promise.reject(new Error('unused')) } });
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('asks livekit for the preset, its hint and its encoder limits', async () => {
    const { room, localParticipant } = fakeRoom(() => Promise.resolve(undefined));
    useVoiceStore
      .getState()
      .setScreenSharePreferences(withPreference(DEFAULT_SCREEN_SHARE_PREFERENCES, { resolution: '900p', frameRate: 60 }));
    await startScreenShare(() => room, false);
    expect(localParticipant.setScreenShareEnabled).toHaveBeenCalledWith(
      true,
      {
        audio: false,
        systemAudio: 'exclude',
        resolution: { width: 1600, height: 900, frameRate: 60 },
        contentHint: 'motion',
        surfaceSwitching: 'include',
        selfBrowserSurface: 'exclude',
        video: true,
      },
      { screenShareEncoding: { maxBitrate: 5_500_000, maxFramerate: 60 } },
    );
    expect(toasts()).toEqual(['success: The stream started.']);
    expect(useVoiceStore.getState().screenShareStarting).toBe(false);
  });

  it.each([
    [
      'no voice channel',
      { activeScope: 'conversation', activeChannelId: null },
      true,
      'info: You need to be in a voice channel first to start a stream.',
    ],
    [
      'no permission',
      { canShareScreen: false },
      true,
      'info: You do not have permission to start a screen share in this channel.',
    ],
    ['no display capture', {}, false, 'error: Screen sharing is not supported on this device.'],
  ] as const)('refuses with %s', async (_case, state, capture, expected) => {
    const { room, localParticipant } = fakeRoom(() => Promise.resolve(undefined));
    useVoiceStore.setState(state);
    if (!capture) vi.stubGlobal('navigator', { mediaDevices: {} });
    await startScreenShare(() => room, false);
    expect(localParticipant.setScreenShareEnabled).not.toHaveBeenCalled();
    expect(toasts()).toEqual([expected]);
  });

  it.each([
    ['AbortError', []],
    ['NotAllowedError', []],
    ['NotReadableError', ['error: Screen sharing could not be started.']],
  ])('a start failing with %s shows %j', async (name, expected) => {
    const failure = Object.assign(new Error('capture failed'), { name });
    const { room } = fakeRoom(() => Promise.reject(failure));
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await startScreenShare(() => room, false);
    expect(toasts()).toEqual(expected);
    expect(useVoiceStore.getState().screenShareStarting).toBe(false);
  });

  it('shares the picture alone when the system audio cannot be opened', async () => {
    const failure = Object.assign(new Error('Could not start audio source'), { name: 'NotReadableError' });
    const { room, localParticipant } = fakeRoom((_on, options) =>
      (options as { audio: boolean }).audio ? Promise.reject(failure) : Promise.resolve(undefined),
    );
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    useVoiceStore.getState().setScreenSharePreferences({ includeAudio: true });
    await startScreenShare(() => room, false);
    const asked = localParticipant.setScreenShareEnabled.mock.calls.map((call) => (call[1] as { audio: boolean }).audio);
    expect(asked).toEqual([true, false]);
    expect(toasts()).toEqual(['success: The stream started.']);
  });

  it('stops only what is on, and quietly when asked', async () => {
    const { room, localParticipant } = fakeRoom(() => Promise.resolve(undefined));
    await stopScreenShare(room, false);
    expect(localParticipant.setScreenShareEnabled).not.toHaveBeenCalled();
    localParticipant.isScreenShareEnabled = true;
    await stopScreenShare(room, true);
    expect(localParticipant.setScreenShareEnabled).toHaveBeenCalledWith(false);
    expect(toasts()).toEqual([]);
    await stopScreenShare(room, false);
    expect(toasts()).toEqual(['info: The stream ended.']);
  });
});
