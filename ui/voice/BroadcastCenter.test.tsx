import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { Room, Track } from 'livekit-client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../state/settingsStore';
import { useServerStore } from '../state/serverStore';
import { initialVoiceState, useVoiceStore, type ScreenShare } from '../state/voiceStore';
import { BroadcastCenter } from './BroadcastCenter';

const ownShare = (audioTrack: Track | null): ScreenShare => ({
  userId: 'ada',
  displayName: 'Ada',
  label: 'Window share',
  surfaceLabel: 'Window',
  isLocal: true,
  videoTrack: {} as Track,
  audioTrack,
});

function inChannel(changes: Partial<typeof initialVoiceState> = {}) {
  useVoiceStore.setState({
    ...initialVoiceState,
    activeScope: 'channel',
    activeChannelId: 'gaming',
    room: {} as Room,
    canShareScreen: true,
    screenShareModalOpen: true,
    ...changes,
  });
}

const text = (selector: string) => document.querySelector(selector)?.textContent;

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useServerStore.setState({
    channels: { lounge: [{ id: 'gaming', serverId: 'lounge', name: 'Gaming', type: 'voice' } as never] },
  });
  vi.stubGlobal('navigator', { ...navigator, mediaDevices: { getDisplayMedia: () => Promise.resolve() } });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('broadcast center', () => {
  it.each([
    ['live with the audio it asked for', true, ownShare({} as Track), 'System audio is currently being included in the stream.'],
    [
      'live, audio asked for but not given',
      true,
      ownShare(null),
      'System audio was requested, but this source did not provide an audio track.',
    ],
    ['live without audio', false, ownShare(null), 'System audio is off.'],
    ['not live, audio to be asked for', true, null, 'System audio will also be requested when the stream starts.'],
    ['not live, picture only', false, null, 'The stream will start as video only.'],
  ])('says plainly what happens to system audio: %s', (_case, includeAudio, share, expected) => {
    inChannel({
      screenShares: share ? [share] : [],
      screenSharePreferences: { ...initialVoiceState.screenSharePreferences, includeAudio },
    });
    render(<BroadcastCenter />);
    expect(text('[data-broadcast-audio]')).toBe(expected);
    expect(text('[data-broadcast-chip]')).toBe(share ? 'Live' : 'Ready');
    expect(text('[data-broadcast-card] strong')).toBe(share ? 'Window share' : 'Stream off');
  });

  it('offers the start only in a channel where sharing is allowed', () => {
    inChannel({ canShareScreen: false });
    render(<BroadcastCenter />);
    expect(text('[data-broadcast-channel]')).toBe('Connected channel: Gaming');
    expect(document.querySelector('[data-broadcast-no-permission]')).not.toBeNull();
    expect(screen.getByText('Start stream').hasAttribute('disabled')).toBe(true);

    act(() => useVoiceStore.setState({ canShareScreen: true }));
    expect(screen.getByText('Start stream').hasAttribute('disabled')).toBe(false);

    act(() => useVoiceStore.setState({ screenShareStarting: true }));
    expect(screen.getByText('Preparing...').hasAttribute('disabled')).toBe(true);

    act(() => useVoiceStore.setState({ ...initialVoiceState, screenShareModalOpen: true }));
    expect(text('[data-broadcast-channel]')).toBe('You need to be in a voice channel first to start a stream.');
    expect(text('[data-broadcast-card] p')).toBe('This feature is only active in the voice channel you are connected to.');
  });

  it('stores each choice with its derived hint', () => {
    inChannel();
    render(<BroadcastCenter />);
    fireEvent.click(screen.getByText('900p'));
    fireEvent.click(screen.getByText('60 FPS'));
    expect(useVoiceStore.getState().screenSharePreferences).toEqual({
      resolution: '900p',
      frameRate: 60,
      includeAudio: false,
      contentHint: 'motion',
    });
    expect(text('[data-broadcast-profile]')).toBe('Selected profile: 900p • 60 FPS');
    fireEvent.click(screen.getByText('Close'));
    expect(useVoiceStore.getState().screenShareModalOpen).toBe(false);
  });
});
