import { beforeEach, describe, expect, it } from 'vitest';
import type { Channel, Server, ServerMember } from './records';
import { beginServerSnapshot, claimServerSnapshot } from './serverSnapshotSequence';
import { selectMember, useServerStore } from './serverStore';
import { expectNoNotification } from './testSupport';

function server(id: string, name = id): Server {
  return {
    id,
    name,
    ownerId: 'owner',
    iconUrl: null,
    backgroundUrl: null,
    memberCount: 1,
    createdAt: '2026-01-01T00:00:00Z',
    currentUserPermissions: [],
  };
}

function channel(id: string, type: Channel['type'], serverId = 's1'): Channel {
  return { id, serverId, name: id, type, topic: null, categoryId: null, position: 0 };
}

function member(userId: string, changes: Partial<ServerMember> = {}): ServerMember {
  return {
    userId,
    username: userId,
    displayName: userId.toUpperCase(),
    nickname: null,
    avatarUrl: null,
    status: 'online',
    roleIds: [],
    isMuted: false,
    isTextMuted: false,
    timedOutUntil: null,
    mentionsEnabled: true,
    joinedAt: '2026-01-01T00:00:00Z',
    isBot: false,
    ...changes,
  };
}

const store = useServerStore;
const ids = (list: Iterable<{ userId: string }> | undefined) => (list ? Array.from(list, (m) => m.userId) : undefined);

beforeEach(() => store.getState().reset());

function loadTwoServers() {
  const s = store.getState();
  s.setServers([server('s1'), server('s2')]);
  s.setChannels('s1', [channel('v1', 'voice'), channel('t1', 'text'), channel('t2', 'text')]);
  s.setChannels('s2', [channel('t3', 'text', 's2')]);
  s.setCategories('s1', []);
  s.setMembers('s1', [member('a'), member('b')]);
  s.setMembers('s2', [member('a')]);
  s.setMemberDirectoryPage('s1', { members: [member('a')], nextCursor: 'n1' });
  s.setRoles('s1', []);
  s.setCommands('s1', []);
}

describe('server store', () => {
  it('makes the first text channel active with the server, or none before channels are loaded', () => {
    loadTwoServers();
    store.getState().setActiveServer('s1');
    expect(store.getState()).toMatchObject({ activeServerId: 's1', activeChannelId: 't1', activeTextChannelId: 't1' });
    store.getState().setActiveServer('s9');
    expect(store.getState()).toMatchObject({ activeServerId: 's9', activeChannelId: null, activeTextChannelId: null });
  });

  it.each([
    ['updateServer of a server not listed', () => store.getState().updateServer(server('s9'))],
    ['removeServer of a server not loaded', () => store.getState().removeServer('s9')],
    ['addChannel to a server whose channels are not loaded', () => store.getState().addChannel(channel('x', 'text', 's9'))],
    [
      'addCategory to a server whose categories are not loaded',
      () => store.getState().addCategory({ id: 'k', serverId: 's9', name: 'k', position: 0 }),
    ],
    ['updateMemberMute of someone not a member', () => store.getState().updateMemberMute('s1', 'zz', true)],
    ['updateMemberRoles in a server not loaded', () => store.getState().updateMemberRoles('s9', 'a', ['r'])],
    ['updateMemberStatus to the status held', () => store.getState().updateMemberStatus('a', 'online')],
    ['updateMemberStatus of an unknown user', () => store.getState().updateMemberStatus('zz', 'dnd')],
    ['updateMemberProfile with nothing given', () => store.getState().updateMemberProfile('a', {})],
    ['setMemberDirectoryLoading with the current flag', () => store.getState().setMemberDirectoryLoading('s1', false)],
    ['setActiveChannel with the current id', () => store.getState().setActiveChannel('t1')],
    ['setActiveServer with the current server and channels', () => store.getState().setActiveServer('s1')],
  ])('%s changes nothing', (_, action) => {
    loadTwoServers();
    store.getState().setActiveServer('s1');
    const before = store.getState();
    expectNoNotification(store, action);
    expect(store.getState()).toBe(before);
  });

  it.each([
    ['the active server', 's1', { activeServerId: null, activeChannelId: null, activeTextChannelId: null }],
    ['another server', 's2', { activeServerId: 's1', activeChannelId: 't1', activeTextChannelId: 't1' }],
  ])('removing %s drops it from every map and clears the active ids only if it was active', (_, removed, active) => {
    loadTwoServers();
    store.getState().setActiveServer('s1');
    store.getState().removeServer(removed);
    const state = store.getState();
    expect(state).toMatchObject(active);
    expect(state.servers.map((s) => s.id)).not.toContain(removed);
    for (const map of [
      'categories',
      'channels',
      'members',
      'memberDirectory',
      'roles',
      'commands',
      'memberDirectoryState',
    ] as const) {
      expect(state[map]).not.toHaveProperty(removed);
    }
  });

  it('sets a member field in both member lists of that server only', () => {
    loadTwoServers();
    store.getState().updateMemberTimeout('s1', 'a', '2026-02-01T00:00:00Z');
    const state = store.getState();
    expect(state.members.s1.get('a')?.timedOutUntil).toBe('2026-02-01T00:00:00Z');
    expect(state.memberDirectory.s1.get('a')?.timedOutUntil).toBe('2026-02-01T00:00:00Z');
    expect(state.members.s2.get('a')?.timedOutUntil).toBeNull();
  });

  it('carries status and profile changes to the user in every server, leaving fields not given', () => {
    loadTwoServers();
    const untouched = store.getState().members.s1.get('b');
    store.getState().updateMemberStatus('a', 'dnd');
    store.getState().updateMemberProfile('a', { displayName: 'Ayla', avatarUrl: null });
    const state = store.getState();
    for (const found of [state.members.s1.get('a'), state.members.s2.get('a'), state.memberDirectory.s1.get('a')]) {
      expect(found).toMatchObject({ status: 'dnd', displayName: 'Ayla', username: 'a', avatarUrl: null });
    }
    expect(selectMember(state, 's1', 'b')).toBe(untouched);
  });

  it('merges directory pages by user id and keeps the cursor while loading', () => {
    loadTwoServers();
    store.getState().setMemberDirectoryLoading('s1', true);
    expect(store.getState().memberDirectoryState.s1).toEqual({ nextCursor: 'n1', loading: true });
    store
      .getState()
      .appendMemberDirectoryPage('s1', { members: [member('c'), member('a', { nickname: 'Aa' })], nextCursor: null });
    const state = store.getState();
    expect(ids(state.memberDirectory.s1)).toEqual(['a', 'c']);
    expect(state.memberDirectory.s1.get('a')?.nickname).toBe('Aa');
    expect(state.memberDirectoryState.s1).toEqual({ nextCursor: null, loading: false });
    store.getState().setMemberDirectoryLoading('s9', true);
    expect(store.getState().memberDirectoryState.s9).toEqual({ nextCursor: null, loading: true });
  });

  it('lists a server once even when it is added again', () => {
    store.getState().addServer(server('s1'));
    store.getState().addServer(server('s1', 'renamed'));
    expect(store.getState().servers.map((s) => s.name)).toEqual(['renamed']);
  });

  it('refuses snapshots of loads that started before the server was removed or the store was reset', () => {
    const beforeRemoval = beginServerSnapshot('s1');
    store.getState().removeServer('s1');
    const afterRemoval = beginServerSnapshot('s1');
    const beforeReset = beginServerSnapshot('s2');
    store.getState().reset();
    expect([claimServerSnapshot(beforeRemoval), claimServerSnapshot(afterRemoval), claimServerSnapshot(beforeReset)]).toEqual([
      false,
      false,
      false,
    ]);
    expect(claimServerSnapshot(beginServerSnapshot('s1'))).toBe(true);
  });
});
