import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch, type SeenRequest } from '../api/testFetch';
import { useFriendsStore } from '../state/friendsStore';
import { useNotificationStore } from '../state/notificationStore';
import { useReadStateStore } from '../state/readStateStore';
import { useServerStore } from '../state/serverStore';
import { useVoiceStore } from '../state/voiceStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import { onSelectChannel, startWorkspace } from './workspace';

const server = (id: string) => ({ id, name: id, ownerId: 'u1', iconUrl: null, memberCount: 1, currentUserPermissions: [] });
const channels = [
  { id: 'lobby', serverId: 'a', categoryId: null, name: 'lobby', type: 'voice', topic: null, position: 0 },
  { id: 'general', serverId: 'a', categoryId: null, name: 'general', type: 'text', topic: null, position: 1 },
];

function service(overrides: (request: SeenRequest) => { status?: number; body?: unknown } | undefined = () => undefined) {
  return stubFetch((request) => {
    const special = overrides(request);
    if (special) return special;
    if (request.path === '/servers') return { body: [server('a'), server('b')] };
    if (request.path === '/notifications')
      return { body: [{ id: 'n1', type: 'ChannelTag', channelId: 'general', isRead: false }] };
    if (request.path.startsWith('/notifications')) return { body: [] };
    if (request.path === '/friends')
      return {
        body: {
          friends: [{ userId: 'f1', username: 'f', displayName: 'F', status: 'online' }],
          incomingRequests: [],
          outgoingRequests: [],
          blockedUsers: [],
          blockedByUsers: [],
        },
      };
    if (request.path === '/conversations') return { body: [] };
    if (request.path === '/servers/a') return { body: server('a') };
    if (request.path === '/servers/a/channels') return { body: channels };
    if (request.path === '/servers/a/members/directory') return { body: { items: [], nextCursor: null } };
    if (request.path.startsWith('/servers/a/')) return { body: [] };
    return { status: 404 };
  });
}

beforeEach(() => {
  useServerStore.getState().reset();
  useNotificationStore.getState().reset();
  useFriendsStore.getState().reset();
  useReadStateStore.getState().reset();
  useVoiceStore.getState().resetAll();
  useWorkspaceStore.getState().reset();
});
afterEach(() => vi.unstubAllGlobals());

describe('workspace start-up', () => {
  it('loads side by side, stores the servers and opens the first one at its first text channel', async () => {
    const seen = service();
    await startWorkspace();
    const state = useServerStore.getState();
    expect(state.servers.map((s) => s.id)).toEqual(['a', 'b']);
    expect(state).toMatchObject({ activeServerId: 'a', activeTextChannelId: 'general', activeChannelId: 'general' });
    expect(useWorkspaceStore.getState().activeWorkspace).toBe('server');
    expect(useFriendsStore.getState().friends.map((f) => f.userId)).toEqual(['f1']);
    expect(seen.filter((r) => r.path.startsWith('/servers/b'))).toEqual([]);
  });

  it('opens empty when the server list fails, yet the friends still load', async () => {
    service((request) => (request.path === '/servers' ? { status: 500 } : undefined));
    await startWorkspace();
    expect(useServerStore.getState()).toMatchObject({ servers: [], activeServerId: null });
    expect(useFriendsStore.getState().friends).toHaveLength(1);
  });

  it('treats failed side loads as empty and still opens the first server', async () => {
    service((request) =>
      ['/friends', '/conversations'].includes(request.path) || request.path.startsWith('/notifications')
        ? { status: 503 }
        : undefined,
    );
    await startWorkspace();
    expect(useServerStore.getState().activeServerId).toBe('a');
    expect(useNotificationStore.getState().unreadCount).toBe(0);
    expect(useFriendsStore.getState().friends).toEqual([]);
  });
});

describe('choosing a channel', () => {
  it('a text channel is read at once and becomes the active text channel; a voice channel only the active one', async () => {
    const seen = service();
    useServerStore.getState().setActiveTextChannel('general');
    onSelectChannel(channels[0] as never);
    expect(useServerStore.getState()).toMatchObject({ activeChannelId: 'lobby', activeTextChannelId: 'general' });
    expect(seen).toEqual([]);

    onSelectChannel({ ...channels[1], id: 'news' } as never);
    expect(useServerStore.getState()).toMatchObject({ activeChannelId: 'news', activeTextChannelId: 'news' });
    await vi.waitFor(() =>
      expect(seen.map((r) => [r.method, r.path, r.body])).toEqual([['POST', '/notifications/read', { channelId: 'news' }]]),
    );
  });
});
