import { logFailure } from '../state/failureLog';
import { useSettingsStore } from '../state/settingsStore';

// The two short sounds of a voice room: someone (or the user) came in, someone left. They play on
// the chosen speaker at the chosen output level and may overlap.

export type VoiceSound = 'join' | 'leave';

export const VOICE_SOUND_PATHS: Record<VoiceSound, string> = {
  join: '/sounds/voice/join.wav',
  leave: '/sounds/voice/out.wav',
};

type SinkElement = HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };

const playing = new Set<HTMLAudioElement>();

/** How many sounds are playing now (a test reads it). */
export function playingVoiceSounds(): number {
  return playing.size;
}

export function playVoiceSound(sound: VoiceSound): void {
  if (typeof Audio === 'undefined') return;
  const { outputDeviceId, outputVolume } = useSettingsStore.getState();
  const player: SinkElement = new Audio();
  player.preload = 'auto';
  player.volume = Math.min(1, Math.max(0, outputVolume / 100));
  const drop = () => {
    player.removeEventListener('ended', drop);
    player.removeEventListener('error', drop);
    playing.delete(player);
  };
  player.addEventListener('ended', drop);
  player.addEventListener('error', drop);
  playing.add(player);
  // A speaker that is gone plays on the default one rather than not at all.
  if (outputDeviceId && player.setSinkId) {
    void player.setSinkId(outputDeviceId).catch(logFailure('[voice] the chosen speaker refused a sound'));
  }
  player.src = VOICE_SOUND_PATHS[sound];
  void player.play().catch(() => {
    // A refused start (no playback allowed yet) only loses this chime.
    drop();
  });
}
