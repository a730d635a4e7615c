// What a share's preferences mean for capture and encoding. Kept apart from the engine so the
// settings window and the tests read the same figures without loading livekit-client.
import { translate } from '../i18n';
import type { ScreenShareContentHint, ScreenShareFrameRate, ScreenShareResolution } from '../state/records';
import type { ScreenSharePreferences } from '../state/voiceStore';

export interface ScreenShareProfile {
  width: number;
  height: number;
  frameRate: ScreenShareFrameRate;
  /** bit/s, the encoder's ceiling for the top layer. */
  maxBitrate: number;
  contentHint: ScreenShareContentHint;
}

const SIZES: Record<ScreenShareResolution, { width: number; height: number; bitrate: Record<ScreenShareFrameRate, number> }> = {
  '720p': { width: 1280, height: 720, bitrate: { 30: 2_500_000, 60: 4_000_000 } },
  '900p': { width: 1600, height: 900, bitrate: { 30: 3_500_000, 60: 5_500_000 } },
  '1080p': { width: 1920, height: 1080, bitrate: { 30: 5_000_000, 60: 8_000_000 } },
};

/** Fast motion wants frames; a sharp 1080p picture wants detail; smaller ones keep text legible. */
export function contentHintFor(resolution: ScreenShareResolution, frameRate: ScreenShareFrameRate): ScreenShareContentHint {
  if (frameRate >= 60) return 'motion';
  return resolution === '1080p' ? 'detail' : 'text';
}

export function screenShareProfile(preferences: Pick<ScreenSharePreferences, 'resolution' | 'frameRate'>): ScreenShareProfile {
  const size = SIZES[preferences.resolution];
  return {
    width: size.width,
    height: size.height,
    frameRate: preferences.frameRate,
    maxBitrate: size.bitrate[preferences.frameRate],
    contentHint: contentHintFor(preferences.resolution, preferences.frameRate),
  };
}

/** The preferences after a change, with the content hint derived again. */
export function withPreference(
  current: ScreenSharePreferences,
  change: Partial<Omit<ScreenSharePreferences, 'contentHint'>>,
): ScreenSharePreferences {
  const next = { ...current, ...change };
  return { ...next, contentHint: contentHintFor(next.resolution, next.frameRate) };
}

/** The words for what is captured, from the video track's reported display surface. */
export function surfaceLabel(displaySurface: string | undefined): string {
  switch (displaySurface) {
    case 'browser':
      return translate('voice.screenShare.surface.browser');
    case 'window':
      return translate('voice.screenShare.surface.window');
    case 'monitor':
      return translate('voice.screenShare.surface.monitor');
    default:
      return translate('voice.screenShare.surface.default');
  }
}

export function shareLabel(surface: string): string {
  return translate('voice.screenShare.label', { value: surface });
}

/** Display capture exists in this browser or web view. */
export function hasDisplayCapture(): boolean {
  return typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.getDisplayMedia === 'function';
}
