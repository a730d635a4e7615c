import { create } from 'zustand';
import { usePresenceStore, type Presence } from './presenceStore';
import { resetSessionStores } from './sessionStores';

export const USER_STORAGE_KEY = 'user';

/**
 * Where the signed-in session is kept besides this store (the tokens) and how it ends (the hub
 * first, then the stored session). The session layer registers itself at start-up: this store
 * calls no API and knows no hub.
 */
export interface SessionKeeper {
  writeTokens: (accessToken: string, refreshToken: string) => void;
  readAccessToken: () => string | null;
  /** The account a token was issued to, or null when the token does not say. */
  tokenSubject: (token: string) => string | null;
  clearStoredSession: () => void;
  /** Stops what runs on the session's behalf, then clears the stored session. */
  endSession: () => Promise<void>;
}

let keeper: SessionKeeper = {
  writeTokens: () => {},
  readAccessToken: () => null,
  tokenSubject: () => null,
  clearStoredSession: () => {},
  endSession: async () => {},
};

export function registerSessionKeeper(sessionKeeper: SessionKeeper): void {
  keeper = sessionKeeper;
}

export interface CurrentUser {
  id: string;
  username: string;
  displayName: string;
  email: string;
  avatarUrl: string | null;
  status: Presence;
  isPlatformAdmin: boolean;
  allowDirectMessagesFromNonFriends: boolean;
}

export const CURRENT_USER_DEFAULTS: CurrentUser = {
  id: '',
  username: '',
  displayName: '',
  email: '',
  avatarUrl: null,
  status: 'offline',
  isPlatformAdmin: false,
  allowDirectMessagesFromNonFriends: true,
};

export function withUserDefaults(record: Partial<CurrentUser> | null | undefined): CurrentUser {
  const user = { ...CURRENT_USER_DEFAULTS };
  if (!record || typeof record !== 'object') return user;
  for (const key of Object.keys(CURRENT_USER_DEFAULTS) as Array<keyof CurrentUser>) {
    const value = record[key];
    if (value !== undefined) (user as Record<string, unknown>)[key] = value;
  }
  return user;
}

interface AuthStore {
  user: CurrentUser | null;
  isAuthenticated: boolean;
  setAuth: (user: CurrentUser, accessToken: string, refreshToken: string) => void;
  updateUser: (changes: Partial<CurrentUser>) => void;
  logout: () => Promise<void>;
  initFromStorage: () => void;
}

export const useAuthStore = create<AuthStore>()((set, get) => ({
  user: null,
  isAuthenticated: false,
  setAuth: (user, accessToken, refreshToken) => {
    keeper.writeTokens(accessToken, refreshToken);
    localStorage.setItem(USER_STORAGE_KEY, JSON.stringify(user));
    set({ user, isAuthenticated: true });
  },
  updateUser: (changes) => {
    const { user, isAuthenticated } = get();
    if (!isAuthenticated || !user) return;
    const merged = { ...user, ...changes };
    localStorage.setItem(USER_STORAGE_KEY, JSON.stringify(merged));
    set({ user: merged });
  },
  logout: async () => {
    await keeper.endSession();
    usePresenceStore.getState().reset();
    // The stores of the session's data (the notification store is not among them: it is reset
    // when the main view closes).
    resetSessionStores();
    set({ user: null, isAuthenticated: false });
  },
  initFromStorage: () => {
    const stored = localStorage.getItem(USER_STORAGE_KEY);
    const token = keeper.readAccessToken();
    if (!stored || !token) return;
    let record: unknown;
    try {
      record = JSON.parse(stored);
    } catch {
      // A damaged record leaves the interface signed out.
      return;
    }
    if (!record || typeof record !== 'object' || Array.isArray(record)) return;
    const user = withUserDefaults(record);
    // The tokens (keyring) and the user (web storage) are kept apart and may come from two
    // different sign-ins; pairing them would show one account while acting as another.
    const subject = keeper.tokenSubject(token);
    if (subject !== null && subject !== user.id) {
      console.warn('[auth] the stored tokens belong to another account than the stored user: signing out');
      keeper.clearStoredSession();
      return;
    }
    set({ user, isAuthenticated: true });
  },
}));
