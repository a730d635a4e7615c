import { create } from 'zustand';

// Which member card is open: the small popout beside a clicked name, and the full profile window.
// At most one of each; opening another replaces the request.

export interface AnchorRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export type PopoutSource = 'member-list' | 'message-author' | 'message-mention';

export interface PopoutRequest {
  serverId: string;
  userId: string;
  anchorRect: AnchorRect;
  source: PopoutSource;
}

export interface ProfileRequest {
  userId: string;
  serverId: string | null;
}

interface PopoutState {
  request: PopoutRequest | null;
  openPopout: (request: PopoutRequest) => void;
  closePopout: () => void;
}

export const usePopoutStore = create<PopoutState>()((set) => ({
  request: null,
  openPopout: (request) => set({ request }),
  closePopout: () => set((state) => (state.request ? { request: null } : state)),
}));

interface ProfileState {
  request: ProfileRequest | null;
  openProfile: (request: ProfileRequest) => void;
  closeProfile: () => void;
}

export const useProfileStore = create<ProfileState>()((set) => ({
  request: null,
  openProfile: (request) => set({ request }),
  closeProfile: () => set((state) => (state.request ? { request: null } : state)),
}));
