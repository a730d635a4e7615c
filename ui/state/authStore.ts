import { create } from 'zustand';

// The session store. Sign-in, tokens and restoring a stored session arrive with the session
// work; until then nobody is signed in and the shell shows the sign-in stage.
interface AuthStore {
  isAuthenticated: boolean;
  initFromStorage: () => void;
}

export const useAuthStore = create<AuthStore>()(() => ({
  isAuthenticated: false,
  initFromStorage: () => {},
}));
