import { create } from 'zustand';
import type { Workspace } from './records';
import { changed } from './storeUtils';
import { resetWithSession } from './sessionStores';

/** Someone picked for a direct chat before a conversation with them is open. */
export interface DirectContact {
  userId: string;
  directConversationId: string | null;
}

export interface WorkspaceState {
  activeWorkspace: Workspace;
  selectedFriendId: string | null;
  selectedConversationId: string | null;
  selectedDirectContact: DirectContact | null;
}

export interface WorkspaceActions {
  setActiveWorkspace: (workspace: Workspace) => void;
  setSelectedFriendId: (userId: string | null) => void;
  setSelectedConversationId: (conversationId: string | null) => void;
  setSelectedDirectContact: (contact: DirectContact | null) => void;
  updateSelectedDirectConversationId: (userId: string, conversationId: string) => void;
  reset: () => void;
}

export const initialWorkspaceState: WorkspaceState = {
  activeWorkspace: 'server',
  selectedFriendId: null,
  selectedConversationId: null,
  selectedDirectContact: null,
};

/** What the main view shows. The three selections exclude each other. */
export const useWorkspaceStore = create<WorkspaceState & WorkspaceActions>()((set) => ({
  ...initialWorkspaceState,

  setActiveWorkspace: (activeWorkspace) => set((state) => changed(state, { activeWorkspace })),
  setSelectedFriendId: (selectedFriendId) =>
    set((state) => changed(state, { selectedFriendId, selectedConversationId: null, selectedDirectContact: null })),
  setSelectedConversationId: (selectedConversationId) =>
    set((state) => changed(state, { selectedConversationId, selectedFriendId: null, selectedDirectContact: null })),
  setSelectedDirectContact: (selectedDirectContact) =>
    set((state) => changed(state, { selectedDirectContact, selectedFriendId: null, selectedConversationId: null })),

  // The conversation was just created for the picked contact: open it without losing the pick.
  updateSelectedDirectConversationId: (userId, conversationId) =>
    set((state) => {
      const contact = state.selectedDirectContact;
      if (!contact || contact.userId !== userId) return state;
      return changed(state, {
        selectedConversationId: conversationId,
        selectedDirectContact:
          contact.directConversationId === conversationId ? contact : { ...contact, directConversationId: conversationId },
      });
    }),

  reset: () => set({ ...initialWorkspaceState }),
}));

resetWithSession('workspace', () => useWorkspaceStore.getState().reset());
