// Records for the messaging tests.
import type { Channel, Message, Role, Server, ServerMember } from '../state/records';

export const SERVER_ID = '00000000-0000-4000-8000-000000000001';
export const SELF_ID = '00000000-0000-4000-8000-0000000000aa';
export const ANN_ID = '00000000-0000-4000-8000-0000000000a1';
export const BOB_ID = '00000000-0000-4000-8000-0000000000b1';
export const MODS_ID = '00000000-0000-4000-8000-0000000000f1';
export const EVERYONE_ID = '00000000-0000-4000-8000-0000000000f0';

let sequence = 0;

export function message(changes: Partial<Message> = {}): Message {
  sequence += 1;
  return {
    id: `msg-${sequence}`,
    channelId: 'chan-1',
    authorId: ANN_ID,
    authorUsername: 'ann',
    authorDisplayName: 'Ann',
    authorAvatarUrl: null,
    content: 'hello',
    createdAt: '2026-01-01T10:00:00Z',
    editedAt: null,
    isDeleted: false,
    replyTo: null,
    reactions: [],
    attachments: [],
    linkPreview: null,
    pinnedAt: null,
    ...changes,
  };
}

export function member(userId: string, changes: Partial<ServerMember> = {}): ServerMember {
  return {
    userId,
    username: 'user',
    displayName: 'User',
    nickname: null,
    avatarUrl: null,
    status: 'online',
    roleIds: [],
    isMuted: false,
    isTextMuted: false,
    timedOutUntil: null,
    mentionsEnabled: true,
    joinedAt: '2025-01-01T00:00:00Z',
    isBot: false,
    ...changes,
  };
}

export function role(id: string, changes: Partial<Role> = {}): Role {
  return {
    id,
    name: 'Role',
    colorHex: null,
    position: 1,
    isSystemDefault: false,
    mentionable: true,
    displaySeparately: false,
    permissions: [],
    memberCount: 0,
    ...changes,
  };
}

export function server(changes: Partial<Server> = {}): Server {
  return {
    id: SERVER_ID,
    name: 'Lounge',
    ownerId: 'someone-else',
    iconUrl: null,
    backgroundUrl: null,
    memberCount: 3,
    createdAt: '2025-01-01T00:00:00Z',
    currentUserPermissions: [],
    ...changes,
  };
}

export function channel(changes: Partial<Channel> = {}): Channel {
  return {
    id: 'chan-1',
    serverId: SERVER_ID,
    name: 'general',
    type: 'text',
    topic: null,
    categoryId: null,
    position: 0,
    ...changes,
  };
}

export const MEMBERS: ServerMember[] = [
  member(SELF_ID, { username: 'me', displayName: 'Me Myself' }),
  member(ANN_ID, { username: 'ann', displayName: 'Ann', roleIds: [MODS_ID] }),
  member(BOB_ID, { username: 'bob', displayName: 'Bob', nickname: 'Bobby' }),
];

export const ROLES: Role[] = [
  role(EVERYONE_ID, { name: 'everyone', isSystemDefault: true, position: 0 }),
  role(MODS_ID, { name: 'Mods', colorHex: '#E67E22', position: 5 }),
];
