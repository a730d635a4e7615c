import { describe, expect, it, vi } from 'vitest';
import { useAuthStore, withUserDefaults } from './authStore';
import { useConversationStore } from './conversationStore';
import { useFriendsStore } from './friendsStore';
import { useMessageStore } from './messageStore';
import { useNotificationStore } from './notificationStore';
import { useReadStateStore } from './readStateStore';
import { useRealtimeStore } from './realtimeStore';
import { useServerStore } from './serverStore';
import { useVoiceStore } from './voiceStore';
import { useWorkspaceStore } from './workspaceStore';

describe('sign-out', () => {
  it('resets the session stores in their fixed order and leaves the notification centre to the main view', async () => {
    const order: string[] = [];
    const watch = (name: string, state: object, method: string) =>
      vi.spyOn(state as Record<string, () => void>, method).mockImplementation(() => void order.push(name));
    watch('messages', useMessageStore.getState(), 'reset');
    watch('realtime', useRealtimeStore.getState(), 'reset');
    watch('servers', useServerStore.getState(), 'reset');
    watch('read state', useReadStateStore.getState(), 'reset');
    watch('voice', useVoiceStore.getState(), 'resetAll');
    watch('friends', useFriendsStore.getState(), 'reset');
    watch('conversations', useConversationStore.getState(), 'reset');
    watch('workspace', useWorkspaceStore.getState(), 'reset');
    watch('notifications', useNotificationStore.getState(), 'reset');

    useAuthStore.getState().setAuth(withUserDefaults({ id: 'u1' }), 'access', 'refresh');
    await useAuthStore.getState().logout();

    expect(order).toEqual(['messages', 'realtime', 'servers', 'read state', 'voice', 'friends', 'conversations', 'workspace']);
    expect(useAuthStore.getState()).toMatchObject({ user: null, isAuthenticated: false });
  });
});
