import { create } from 'zustand';
import { isPresence, type Presence } from './valueSets';

export { isPresence, PRESENCE_VALUES, type Presence } from './valueSets';
export const PRESENCE_STORAGE_KEY = 'presencePreference';

function storedPreference(): Presence {
  const value = typeof localStorage === 'undefined' ? null : localStorage.getItem(PRESENCE_STORAGE_KEY);
  return isPresence(value) ? value : 'online';
}

interface PresenceStore {
  preference: Presence;
  /** A change is on its way to the service. */
  saving: boolean;
  setPreference: (value: Presence) => void;
  setSaving: (saving: boolean) => void;
  reset: () => void;
}

/** The presence the user chose (the effective status may differ, e.g. while away). */
export const usePresenceStore = create<PresenceStore>()((set) => ({
  preference: storedPreference(),
  saving: false,
  setSaving: (saving) => set({ saving }),
  setPreference: (preference) => {
    localStorage.setItem(PRESENCE_STORAGE_KEY, preference);
    set({ preference });
  },
  reset: () => {
    localStorage.removeItem(PRESENCE_STORAGE_KEY);
    set({ preference: 'online', saving: false });
  },
}));
