import { create } from 'zustand';
import { KeyedList } from './keyedList';
import type {
  Channel,
  ChannelCategory,
  MemberDirectoryPage,
  MemberDirectoryState,
  Presence,
  Role,
  Server,
  ServerCommand,
  ServerMember,
  UserProfileChanges,
} from './records';
import { forgetServerSnapshots, invalidateServerSnapshots } from './serverSnapshotSequence';
import { changed, mapEntries, mergeGiven, withEntry, withoutEntry } from './storeUtils';
import { resetWithSession } from './sessionStores';

export type MemberList = KeyedList<ServerMember>;

export interface ServerState {
  servers: Server[];
  activeServerId: string | null;
  categories: Record<string, ChannelCategory[]>;
  channels: Record<string, Channel[]>;
  /** Per server, every member (keyed by user id, in the service's order). */
  members: Record<string, MemberList>;
  /** Per server, the member directory pages loaded so far. */
  memberDirectory: Record<string, MemberList>;
  roles: Record<string, Role[]>;
  commands: Record<string, ServerCommand[]>;
  memberDirectoryState: Record<string, MemberDirectoryState>;
  /** The channel shown in the centre, text or voice. */
  activeChannelId: string | null;
  /** The text channel last shown. */
  activeTextChannelId: string | null;
}

export interface ServerActions {
  setServers: (servers: readonly Server[]) => void;
  addServer: (server: Server) => void;
  updateServer: (server: Server) => void;
  removeServer: (serverId: string) => void;
  setActiveServer: (serverId: string | null) => void;
  setCategories: (serverId: string, categories: readonly ChannelCategory[]) => void;
  addCategory: (category: ChannelCategory) => void;
  setChannels: (serverId: string, channels: readonly Channel[]) => void;
  addChannel: (channel: Channel) => void;
  setMembers: (serverId: string, members: readonly ServerMember[]) => void;
  setRoles: (serverId: string, roles: readonly Role[]) => void;
  setCommands: (serverId: string, commands: readonly ServerCommand[]) => void;
  setMemberDirectoryPage: (serverId: string, page: MemberDirectoryPage) => void;
  appendMemberDirectoryPage: (serverId: string, page: MemberDirectoryPage) => void;
  setMemberDirectoryLoading: (serverId: string, loading: boolean) => void;
  updateMemberRoles: (serverId: string, userId: string, roleIds: string[]) => void;
  updateMemberMute: (serverId: string, userId: string, isMuted: boolean) => void;
  updateMemberTextMute: (serverId: string, userId: string, isTextMuted: boolean) => void;
  updateMemberTimeout: (serverId: string, userId: string, timedOutUntil: string | null) => void;
  updateMemberMentionsEnabled: (serverId: string, userId: string, mentionsEnabled: boolean) => void;
  updateMemberStatus: (userId: string, status: Presence) => void;
  updateMemberProfile: (userId: string, changes: UserProfileChanges) => void;
  setActiveChannel: (channelId: string | null) => void;
  setActiveTextChannel: (channelId: string | null) => void;
  reset: () => void;
}

export const initialServerState: ServerState = {
  servers: [],
  activeServerId: null,
  categories: {},
  channels: {},
  members: {},
  memberDirectory: {},
  roles: {},
  commands: {},
  memberDirectoryState: {},
  activeChannelId: null,
  activeTextChannelId: null,
};

export const memberKey = (member: ServerMember): string => member.userId;

export function memberList(members: Iterable<ServerMember> = []): MemberList {
  return KeyedList.from(members, memberKey);
}

/** The first text channel in stored order, or null. */
export function firstTextChannelId(channels: readonly Channel[] | undefined): string | null {
  return channels?.find((channel) => channel.type === 'text')?.id ?? null;
}

type MemberChange = (member: ServerMember) => ServerMember;

/** Applies a change to one user in both member lists of one server. */
function changeServerMember(state: ServerState, serverId: string, userId: string, change: MemberChange) {
  const inMembers = state.members[serverId];
  const inDirectory = state.memberDirectory[serverId];
  const members = inMembers ? withEntry(state.members, serverId, inMembers.update(userId, change)) : state.members;
  const memberDirectory = inDirectory
    ? withEntry(state.memberDirectory, serverId, inDirectory.update(userId, change))
    : state.memberDirectory;
  return changed(state, { members, memberDirectory });
}

/** Applies a change to one user in both member lists of every server. */
function changeMemberEverywhere(state: ServerState, userId: string, change: MemberChange) {
  const members = mapEntries(state.members, (list) => list.update(userId, change));
  const memberDirectory = mapEntries(state.memberDirectory, (list) => list.update(userId, change));
  return changed(state, { members, memberDirectory });
}

function setField<K extends keyof ServerMember>(key: K, value: ServerMember[K]): MemberChange {
  return (member) => (Object.is(member[key], value) ? member : { ...member, [key]: value });
}

function appendTo<T>(map: Record<string, T[]>, serverId: string, item: T): Record<string, T[]> {
  const list = map[serverId];
  // A server whose list is not loaded gets it with the next snapshot.
  return list ? { ...map, [serverId]: [...list, item] } : map;
}

/** Servers, their structure and their members. */
export const useServerStore = create<ServerState & ServerActions>()((set) => ({
  ...initialServerState,

  setServers: (servers) => set({ servers: servers.slice() }),

  addServer: (server) =>
    set((state) => {
      const at = state.servers.findIndex((entry) => entry.id === server.id);
      if (at < 0) return { servers: [...state.servers, server] };
      // Listing a server twice would break every view keyed by server id.
      if (state.servers[at] === server) return state;
      const servers = state.servers.slice();
      servers[at] = server;
      return { servers };
    }),

  updateServer: (server) =>
    set((state) => {
      const at = state.servers.findIndex((entry) => entry.id === server.id);
      if (at < 0 || state.servers[at] === server) return state;
      const servers = state.servers.slice();
      servers[at] = server;
      return { servers };
    }),

  removeServer: (serverId) => {
    forgetServerSnapshots(serverId);
    set((state) => {
      const wasActive = state.activeServerId === serverId;
      return changed(state, {
        servers: state.servers.some((server) => server.id === serverId)
          ? state.servers.filter((server) => server.id !== serverId)
          : state.servers,
        categories: withoutEntry(state.categories, serverId),
        channels: withoutEntry(state.channels, serverId),
        members: withoutEntry(state.members, serverId),
        memberDirectory: withoutEntry(state.memberDirectory, serverId),
        roles: withoutEntry(state.roles, serverId),
        commands: withoutEntry(state.commands, serverId),
        memberDirectoryState: withoutEntry(state.memberDirectoryState, serverId),
        ...(wasActive ? { activeServerId: null, activeChannelId: null, activeTextChannelId: null } : {}),
      });
    });
  },

  setActiveServer: (serverId) =>
    set((state) => {
      const channelId = serverId === null ? null : firstTextChannelId(state.channels[serverId]);
      return changed(state, { activeServerId: serverId, activeChannelId: channelId, activeTextChannelId: channelId });
    }),

  setCategories: (serverId, categories) =>
    set((state) => ({ categories: { ...state.categories, [serverId]: categories.slice() } })),
  addCategory: (category) =>
    set((state) => changed(state, { categories: appendTo(state.categories, category.serverId, category) })),
  setChannels: (serverId, channels) => set((state) => ({ channels: { ...state.channels, [serverId]: channels.slice() } })),
  addChannel: (channel) => set((state) => changed(state, { channels: appendTo(state.channels, channel.serverId, channel) })),
  setMembers: (serverId, members) => set((state) => ({ members: { ...state.members, [serverId]: memberList(members) } })),
  setRoles: (serverId, roles) => set((state) => ({ roles: { ...state.roles, [serverId]: roles.slice() } })),
  setCommands: (serverId, commands) => set((state) => ({ commands: { ...state.commands, [serverId]: commands.slice() } })),

  setMemberDirectoryPage: (serverId, page) =>
    set((state) => ({
      memberDirectory: { ...state.memberDirectory, [serverId]: memberList(page.members) },
      memberDirectoryState: {
        ...state.memberDirectoryState,
        [serverId]: { nextCursor: page.nextCursor, loading: false },
      },
    })),

  appendMemberDirectoryPage: (serverId, page) =>
    set((state) => {
      const current = state.memberDirectory[serverId] ?? memberList();
      return {
        memberDirectory: withEntry(state.memberDirectory, serverId, current.upsertAll(page.members)),
        memberDirectoryState: {
          ...state.memberDirectoryState,
          [serverId]: { nextCursor: page.nextCursor, loading: false },
        },
      };
    }),

  setMemberDirectoryLoading: (serverId, loading) =>
    set((state) => {
      const current = state.memberDirectoryState[serverId];
      if (current && current.loading === loading) return state;
      return {
        memberDirectoryState: {
          ...state.memberDirectoryState,
          [serverId]: { nextCursor: current?.nextCursor ?? null, loading },
        },
      };
    }),

  updateMemberRoles: (serverId, userId, roleIds) =>
    set((state) => changeServerMember(state, serverId, userId, setField('roleIds', roleIds))),
  updateMemberMute: (serverId, userId, isMuted) =>
    set((state) => changeServerMember(state, serverId, userId, setField('isMuted', isMuted))),
  updateMemberTextMute: (serverId, userId, isTextMuted) =>
    set((state) => changeServerMember(state, serverId, userId, setField('isTextMuted', isTextMuted))),
  updateMemberTimeout: (serverId, userId, timedOutUntil) =>
    set((state) => changeServerMember(state, serverId, userId, setField('timedOutUntil', timedOutUntil))),
  updateMemberMentionsEnabled: (serverId, userId, mentionsEnabled) =>
    set((state) => changeServerMember(state, serverId, userId, setField('mentionsEnabled', mentionsEnabled))),

  updateMemberStatus: (userId, status) => set((state) => changeMemberEverywhere(state, userId, setField('status', status))),

  updateMemberProfile: (userId, changes) =>
    set((state) => {
      const given: UserProfileChanges = {
        displayName: changes.displayName,
        avatarUrl: changes.avatarUrl,
        username: changes.username,
      };
      return changeMemberEverywhere(state, userId, (member) => mergeGiven(member, given));
    }),

  setActiveChannel: (activeChannelId) => set((state) => changed(state, { activeChannelId })),
  setActiveTextChannel: (activeTextChannelId) => set((state) => changed(state, { activeTextChannelId })),

  reset: () => {
    invalidateServerSnapshots();
    set({ ...initialServerState });
  },
}));

/** One member of a server, for selectors that show a single member. */
export function selectMember(state: ServerState, serverId: string, userId: string): ServerMember | undefined {
  return state.members[serverId]?.get(userId) ?? state.memberDirectory[serverId]?.get(userId);
}

export function selectActiveServer(state: ServerState): Server | undefined {
  return state.activeServerId === null ? undefined : state.servers.find((server) => server.id === state.activeServerId);
}

resetWithSession('servers', () => useServerStore.getState().reset());
