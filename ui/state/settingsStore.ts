import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { setLanguagePreference, type LocalePreference } from '../i18n/locale';

export type { LocalePreference } from '../i18n/locale';
export type VoiceActivationMode = 'open-mic' | 'push-to-talk';
export type PushToTalkRegistrationStatus = 'idle' | 'registered' | 'unsupported' | 'error';

export interface SettingsState {
  localePreference: LocalePreference;
  micDeviceId: string | null;
  outputDeviceId: string | null;
  noiseSuppressionEnabled: boolean;
  inputGain: number;
  outputVolume: number;
  localMutedUsersByServer: Record<string, string[]>;
  memberVolumesByServer: Record<string, Record<string, number>>;
  voiceActivationMode: VoiceActivationMode;
  pushToTalkShortcut: string;
  pushToTalkRegistrationStatus: PushToTalkRegistrationStatus;
  pushToTalkRegistrationError: string | null;
}

export interface SettingsActions {
  setLocalePreference: (value: LocalePreference) => void;
  setMicDeviceId: (value: string | null) => void;
  setOutputDeviceId: (value: string | null) => void;
  setNoiseSuppressionEnabled: (value: boolean) => void;
  setInputGain: (value: number) => void;
  setOutputVolume: (value: number) => void;
  setVoiceActivationMode: (value: VoiceActivationMode) => void;
  setPushToTalkShortcut: (value: string) => void;
  setMemberLocallyMuted: (serverId: string, userId: string, muted: boolean) => void;
  setMemberVolume: (serverId: string, userId: string, volume: number) => void;
  setPushToTalkRegistrationState: (status: PushToTalkRegistrationStatus, error?: string | null) => void;
}

export const SETTINGS_STORAGE_KEY = 'mirvest-settings';

export const initialSettings: SettingsState = {
  localePreference: 'system',
  micDeviceId: null,
  outputDeviceId: null,
  noiseSuppressionEnabled: true,
  inputGain: 100,
  outputVolume: 100,
  localMutedUsersByServer: {},
  memberVolumesByServer: {},
  voiceActivationMode: 'open-mic',
  pushToTalkShortcut: 'Alt+Shift+V',
  pushToTalkRegistrationStatus: 'idle',
  pushToTalkRegistrationError: null,
};

export function clampMemberVolume(volume: number): number {
  if (!Number.isFinite(volume)) return 100;
  return Math.min(200, Math.max(0, Math.round(volume)));
}

/** A person's volume in a server: the stored value, 100 when none is stored. */
export function memberVolume(state: Pick<SettingsState, 'memberVolumesByServer'>, serverId: string, userId: string): number {
  return state.memberVolumesByServer[serverId]?.[userId] ?? 100;
}

export const useSettingsStore = create<SettingsState & SettingsActions>()(
  persist(
    (set) => ({
      ...initialSettings,
      setLocalePreference: (localePreference) => set({ localePreference }),
      setMicDeviceId: (micDeviceId) => set({ micDeviceId }),
      setOutputDeviceId: (outputDeviceId) => set({ outputDeviceId }),
      setNoiseSuppressionEnabled: (noiseSuppressionEnabled) => set({ noiseSuppressionEnabled }),
      setInputGain: (inputGain) => set({ inputGain }),
      setOutputVolume: (outputVolume) => set({ outputVolume }),
      setVoiceActivationMode: (voiceActivationMode) => set({ voiceActivationMode }),
      setPushToTalkShortcut: (pushToTalkShortcut) => set({ pushToTalkShortcut }),
      setMemberLocallyMuted: (serverId, userId, muted) =>
        set((state) => {
          const current = state.localMutedUsersByServer[serverId] ?? [];
          const next = muted
            ? current.includes(userId)
              ? current
              : [...current, userId]
            : current.filter((id) => id !== userId);
          if (next === current) return state;
          const map = { ...state.localMutedUsersByServer };
          if (next.length === 0) delete map[serverId];
          else map[serverId] = next;
          return { localMutedUsersByServer: map };
        }),
      setMemberVolume: (serverId, userId, volume) =>
        set((state) => {
          const value = clampMemberVolume(volume);
          const serverMap = { ...(state.memberVolumesByServer[serverId] ?? {}) };
          if (value === 100) delete serverMap[userId];
          else serverMap[userId] = value;
          const map = { ...state.memberVolumesByServer };
          if (Object.keys(serverMap).length === 0) delete map[serverId];
          else map[serverId] = serverMap;
          return { memberVolumesByServer: map };
        }),
      setPushToTalkRegistrationState: (pushToTalkRegistrationStatus, pushToTalkRegistrationError = null) =>
        set({ pushToTalkRegistrationStatus, pushToTalkRegistrationError }),
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      // The registration outcome belongs to this run of the program, never to the next one.
      partialize: ({ pushToTalkRegistrationStatus: _status, pushToTalkRegistrationError: _error, ...rest }) => {
        const persisted: Partial<SettingsState> = {};
        for (const [key, value] of Object.entries(rest)) {
          if (typeof value !== 'function') (persisted as Record<string, unknown>)[key] = value;
        }
        return persisted;
      },
      merge: (stored, current) => ({ ...current, ...((stored as Partial<SettingsState> | undefined) ?? {}) }),
    },
  ),
);

// The dictionaries know no store: they follow the stored language from the first render on.
setLanguagePreference(useSettingsStore.getState().localePreference);
useSettingsStore.subscribe((state) => setLanguagePreference(state.localePreference));

// Another window of the interface (a second tab of a browser) changed the stored settings: follow
// it, so a choice such as noise suppression applies wherever a session runs.
if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event) => {
    if (event.key === SETTINGS_STORAGE_KEY) void useSettingsStore.persist.rehydrate();
  });
}
