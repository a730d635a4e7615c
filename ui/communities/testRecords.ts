import type { Channel, ChannelCategory, Role, Server, ServerMember } from '../state/records';

// Small record builders for the community tests.

export function server(changes: Partial<Server> = {}): Server {
  return {
    id: 's1',
    name: 'Mirvest Lounge',
    ownerId: 'owner',
    iconUrl: null,
    backgroundUrl: null,
    memberCount: 3,
    createdAt: '2026-01-01T00:00:00Z',
    currentUserPermissions: [],
    ...changes,
  };
}

export function role(id: string, position: number, changes: Partial<Role> = {}): Role {
  return {
    id,
    name: id,
    colorHex: null,
    position,
    isSystemDefault: false,
    mentionable: false,
    displaySeparately: false,
    permissions: [],
    memberCount: 0,
    ...changes,
  };
}

export function member(userId: string, roleIds: string[] = [], changes: Partial<ServerMember> = {}): ServerMember {
  return {
    userId,
    username: userId,
    displayName: userId,
    nickname: null,
    avatarUrl: null,
    status: 'online',
    roleIds,
    isMuted: false,
    isTextMuted: false,
    timedOutUntil: null,
    mentionsEnabled: true,
    joinedAt: '2026-01-01T00:00:00Z',
    isBot: false,
    ...changes,
  };
}

export function category(id: string, position: number): ChannelCategory {
  return { id, serverId: 's1', name: id, position };
}

export function channel(id: string, categoryId: string | null, position: number, changes: Partial<Channel> = {}): Channel {
  return { id, serverId: 's1', name: id, type: 'text', topic: null, categoryId, position, ...changes };
}
