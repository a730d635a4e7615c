import { create } from 'zustand';

// A click on a message author asks for the person's menu; the feature that owns people (social)
// draws it. The timeline only says who and where.

export interface AuthorMenuRequest {
  userId: string;
  displayName: string;
  username: string;
  avatarUrl: string | null;
  /** The server whose timeline it came from, for the shared servers; null in a conversation. */
  serverId: string | null;
  x: number;
  y: number;
  /** A right click (the member menu) rather than a click (the member card). */
  context?: boolean;
}

interface AuthorMenuState {
  request: AuthorMenuRequest | null;
  open: (request: AuthorMenuRequest) => void;
  close: () => void;
}

export const useAuthorMenuStore = create<AuthorMenuState>()((set) => ({
  request: null,
  open: (request) => set({ request }),
  close: () => set((state) => (state.request ? { request: null } : state)),
}));
