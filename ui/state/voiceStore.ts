import type { Room, Track } from 'livekit-client';
import { create } from 'zustand';
import type {
  ConnectionQuality,
  ScreenShareContentHint,
  ScreenShareFrameRate,
  ScreenShareResolution,
  UserProfileChanges,
  VoiceParticipant,
  VoiceScope,
} from './records';
import { changed, mapEntries, mapList, mergeGiven, removeFromList, withEntry } from './storeUtils';
import { resetWithSession } from './sessionStores';

/** One participant's published screen share. */
export interface ScreenShare {
  /** The participant's identity. */
  userId: string;
  displayName: string;
  label: string;
  surfaceLabel: string;
  /** The user's own share. */
  isLocal: boolean;
  /** null until the track is available. */
  videoTrack: Track | null;
  audioTrack: Track | null;
}

export interface ScreenSharePreferences {
  resolution: ScreenShareResolution;
  frameRate: ScreenShareFrameRate;
  includeAudio: boolean;
  contentHint: ScreenShareContentHint;
}

export interface PublishCapabilities {
  canPublishMicrophone: boolean;
  canShareScreen: boolean;
}

export interface VoiceState {
  activeScope: VoiceScope | null;
  activeChannelId: string | null;
  activeConversationId: string | null;
  room: Room | null;
  /** The people in the user's own session. */
  participants: VoiceParticipant[];
  /** Per voice channel, who is in it. */
  channelParticipants: Record<string, VoiceParticipant[]>;
  /** Per conversation, who is in its call. */
  conversationParticipants: Record<string, VoiceParticipant[]>;
  isMuted: boolean;
  isServerMuted: boolean;
  canPublishMicrophone: boolean;
  canShareScreen: boolean;
  manualMutePreference: boolean;
  pushToTalkPressed: boolean;
  isDeafened: boolean;
  connecting: boolean;
  connectionQuality: ConnectionQuality;
  screenShares: ScreenShare[];
  activeScreenShareUserId: string | null;
  screenShareStarting: boolean;
  screenShareModalOpen: boolean;
  screenSharePreferences: ScreenSharePreferences;
}

export interface VoiceActions {
  setActiveChannel: (channelId: string | null) => void;
  setActiveConversation: (conversationId: string | null) => void;
  setParticipants: (participants: readonly VoiceParticipant[]) => void;
  addParticipant: (participant: VoiceParticipant) => void;
  removeParticipant: (userId: string) => void;
  updateParticipant: (userId: string, changes: Partial<VoiceParticipant>) => void;
  setChannelParticipantsSnapshot: (
    channelIds: readonly string[],
    participants: Readonly<Record<string, readonly VoiceParticipant[]>>,
  ) => void;
  setConversationParticipantsSnapshot: (
    conversationIds: readonly string[],
    participants: Readonly<Record<string, readonly VoiceParticipant[]>>,
  ) => void;
  upsertChannelParticipant: (channelId: string, participant: VoiceParticipant) => void;
  removeChannelParticipant: (channelId: string, userId: string) => void;
  upsertConversationParticipant: (conversationId: string, participant: VoiceParticipant) => void;
  removeConversationParticipant: (conversationId: string, userId: string) => void;
  updateUserProfile: (userId: string, changes: Pick<UserProfileChanges, 'displayName' | 'avatarUrl'>) => void;
  setRoom: (room: Room | null) => void;
  setMuted: (isMuted: boolean) => void;
  setServerMuted: (isServerMuted: boolean) => void;
  setSessionPublishCapabilities: (capabilities: PublishCapabilities) => void;
  setManualMutePreference: (manualMutePreference: boolean) => void;
  setPushToTalkPressed: (pushToTalkPressed: boolean) => void;
  setDeafened: (isDeafened: boolean) => void;
  setConnecting: (connecting: boolean) => void;
  setConnectionQuality: (connectionQuality: ConnectionQuality) => void;
  setScreenShares: (screenShares: readonly ScreenShare[]) => void;
  setActiveScreenShare: (userId: string | null) => void;
  setScreenShareStarting: (screenShareStarting: boolean) => void;
  setScreenShareModalOpen: (screenShareModalOpen: boolean) => void;
  setScreenSharePreferences: (preferences: Partial<ScreenSharePreferences>) => void;
  resetConnection: () => void;
  resetAll: () => void;
}

export const DEFAULT_SCREEN_SHARE_PREFERENCES: ScreenSharePreferences = {
  resolution: '1080p',
  frameRate: 30,
  includeAudio: false,
  contentHint: 'text',
};

export const initialVoiceState: VoiceState = {
  activeScope: null,
  activeChannelId: null,
  activeConversationId: null,
  room: null,
  participants: [],
  channelParticipants: {},
  conversationParticipants: {},
  isMuted: false,
  isServerMuted: false,
  canPublishMicrophone: false,
  canShareScreen: false,
  manualMutePreference: false,
  pushToTalkPressed: false,
  isDeafened: false,
  connecting: false,
  connectionQuality: 'unknown',
  screenShares: [],
  activeScreenShareUserId: null,
  screenShareStarting: false,
  screenShareModalOpen: false,
  screenSharePreferences: DEFAULT_SCREEN_SHARE_PREFERENCES,
};

type ScopeMapKey = 'channelParticipants' | 'conversationParticipants';

/** The map entry that mirrors the live session, if a session is active. */
function activeEntry(state: VoiceState): { key: ScopeMapKey; id: string } | null {
  if (state.activeScope === 'channel' && state.activeChannelId !== null) {
    return { key: 'channelParticipants', id: state.activeChannelId };
  }
  if (state.activeScope === 'conversation' && state.activeConversationId !== null) {
    return { key: 'conversationParticipants', id: state.activeConversationId };
  }
  return null;
}

type ListChange = (list: VoiceParticipant[]) => VoiceParticipant[];

/**
 * Applies one change to the live list and to the active scope's map entry. An entry that does
 * not exist yet starts as a copy of the live list, since it is meant to mirror it.
 */
function changeLive(state: VoiceState, change: ListChange): Partial<VoiceState> {
  const participants = change(state.participants);
  const entry = activeEntry(state);
  if (!entry) return { participants };
  const map = state[entry.key];
  const current = map[entry.id];
  const next = change(current ?? state.participants);
  if (!current && next === state.participants) return { participants };
  return { participants, [entry.key]: withEntry(map, entry.id, next) };
}

const withoutUser =
  (userId: string): ListChange =>
  (list) =>
    removeFromList(list, (participant) => participant.userId === userId);

/** Replaces the user's entry where it stands, or appends a new one. */
function upsertIn(list: readonly VoiceParticipant[], participant: VoiceParticipant): VoiceParticipant[] {
  const at = list.findIndex((entry) => entry.userId === participant.userId);
  if (at < 0) return [...list, participant];
  if (list[at] === participant) return list as VoiceParticipant[];
  const next = list.slice();
  next[at] = participant;
  return next;
}

function snapshotInto(
  map: Record<string, VoiceParticipant[]>,
  ids: readonly string[],
  participants: Readonly<Record<string, readonly VoiceParticipant[]>>,
): Record<string, VoiceParticipant[]> {
  const next = { ...map };
  for (const id of ids) next[id] = (participants[id] ?? []).slice();
  return next;
}

function keyed(key: ScopeMapKey, id: string, change: ListChange) {
  return (state: VoiceState) => {
    const list = state[key][id];
    if (!list) return state;
    return changed(state, { [key]: withEntry(state[key], id, change(list)) });
  };
}

/** Voice presence everywhere, and the user's own voice session. */
export const useVoiceStore = create<VoiceState & VoiceActions>()((set) => ({
  ...initialVoiceState,

  setActiveChannel: (activeChannelId) =>
    set((state) =>
      changed(state, {
        activeScope: activeChannelId === null ? null : 'channel',
        activeChannelId,
        activeConversationId: null,
      }),
    ),

  setActiveConversation: (activeConversationId) =>
    set((state) =>
      changed(state, {
        activeScope: activeConversationId === null ? null : 'conversation',
        activeConversationId,
        activeChannelId: null,
      }),
    ),

  setParticipants: (list) =>
    set((state) => {
      const participants = list.slice();
      const entry = activeEntry(state);
      if (!entry) return { participants };
      return { participants, [entry.key]: { ...state[entry.key], [entry.id]: participants } };
    }),

  addParticipant: (participant) =>
    set((state) => changeLive(state, (list) => [...withoutUser(participant.userId)(list), participant])),

  removeParticipant: (userId) =>
    set((state) => {
      const live = changeLive(state, withoutUser(userId));
      const screenShares = removeFromList(state.screenShares, (share) => share.userId === userId);
      const activeScreenShareUserId = state.activeScreenShareUserId === userId ? null : state.activeScreenShareUserId;
      return changed(state, { ...live, screenShares, activeScreenShareUserId });
    }),

  updateParticipant: (userId, changes) =>
    set((state) => {
      const merge = (list: VoiceParticipant[]) =>
        mapList(list, (participant) => (participant.userId === userId ? mergeGiven(participant, changes) : participant));
      return changed(state, changeLive(state, merge));
    }),

  setChannelParticipantsSnapshot: (channelIds, participants) =>
    set((state) => ({ channelParticipants: snapshotInto(state.channelParticipants, channelIds, participants) })),

  setConversationParticipantsSnapshot: (conversationIds, participants) =>
    set((state) => ({
      conversationParticipants: snapshotInto(state.conversationParticipants, conversationIds, participants),
    })),

  upsertChannelParticipant: (channelId, participant) =>
    set((state) =>
      changed(state, {
        channelParticipants: withEntry(
          state.channelParticipants,
          channelId,
          upsertIn(state.channelParticipants[channelId] ?? [], participant),
        ),
      }),
    ),

  removeChannelParticipant: (channelId, userId) => set(keyed('channelParticipants', channelId, withoutUser(userId))),

  upsertConversationParticipant: (conversationId, participant) =>
    set((state) =>
      changed(state, {
        conversationParticipants: withEntry(
          state.conversationParticipants,
          conversationId,
          upsertIn(state.conversationParticipants[conversationId] ?? [], participant),
        ),
      }),
    ),

  removeConversationParticipant: (conversationId, userId) =>
    set(keyed('conversationParticipants', conversationId, withoutUser(userId))),

  updateUserProfile: (userId, changes) =>
    set((state) => {
      const given = { displayName: changes.displayName, avatarUrl: changes.avatarUrl };
      const merge = (list: VoiceParticipant[]) =>
        mapList(list, (participant) => (participant.userId === userId ? mergeGiven(participant, given) : participant));
      return changed(state, {
        participants: merge(state.participants),
        channelParticipants: mapEntries(state.channelParticipants, merge),
        conversationParticipants: mapEntries(state.conversationParticipants, merge),
        screenShares: mapList(state.screenShares, (share) =>
          share.userId === userId ? mergeGiven(share, { displayName: given.displayName }) : share,
        ),
      });
    }),

  setRoom: (room) => set((state) => changed(state, { room })),
  setMuted: (isMuted) => set((state) => changed(state, { isMuted })),
  setServerMuted: (isServerMuted) => set((state) => changed(state, { isServerMuted })),
  setSessionPublishCapabilities: ({ canPublishMicrophone, canShareScreen }) =>
    set((state) => changed(state, { canPublishMicrophone, canShareScreen })),
  setManualMutePreference: (manualMutePreference) => set((state) => changed(state, { manualMutePreference })),
  setPushToTalkPressed: (pushToTalkPressed) => set((state) => changed(state, { pushToTalkPressed })),
  setDeafened: (isDeafened) => set((state) => changed(state, { isDeafened })),
  setConnecting: (connecting) => set((state) => changed(state, { connecting })),
  setConnectionQuality: (connectionQuality) => set((state) => changed(state, { connectionQuality })),

  setScreenShares: (list) =>
    set((state) => {
      const screenShares = list.slice();
      const stillListed = screenShares.some((share) => share.userId === state.activeScreenShareUserId);
      return { screenShares, activeScreenShareUserId: stillListed ? state.activeScreenShareUserId : null };
    }),

  setActiveScreenShare: (activeScreenShareUserId) => set((state) => changed(state, { activeScreenShareUserId })),
  setScreenShareStarting: (screenShareStarting) => set((state) => changed(state, { screenShareStarting })),
  setScreenShareModalOpen: (screenShareModalOpen) => set((state) => changed(state, { screenShareModalOpen })),
  setScreenSharePreferences: (preferences) =>
    set((state) => changed(state, { screenSharePreferences: mergeGiven(state.screenSharePreferences, preferences) })),

  resetConnection: () =>
    set((state) => ({
      ...initialVoiceState,
      channelParticipants: state.channelParticipants,
      conversationParticipants: state.conversationParticipants,
    })),

  resetAll: () => set({ ...initialVoiceState }),
}));

resetWithSession('voice', () => useVoiceStore.getState().resetAll());
