import { create } from 'zustand';
import { conversationApi } from '../api/conversationApi';
import { describeApiError } from '../api/errors';
import { friendsApi } from '../api/friendsApi';
import { ApiError } from '../api/http';
import { notificationApi } from '../api/notificationApi';
import { translate, type TranslationKey } from '../i18n';
import { reloadFriendsOverview } from '../realtime/reloads';
import { useAuthStore } from '../state/authStore';
import { useConversationStore } from '../state/conversationStore';
import { useFriendsStore } from '../state/friendsStore';
import { useNotificationStore } from '../state/notificationStore';
import type { ConversationSummary } from '../state/records';
import type { Person } from './contacts';
import type { LinkPreviewFields } from '../messaging/linkPreviewDraft';
import { toast } from '../state/toastStore';
import { useVoiceStore } from '../state/voiceStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import { logFailure } from '../state/failureLog';
import { refreshConversationVoiceParticipants } from '../voice/voiceSession';

// What the friends workspace does: friend requests, blocks, opening and changing conversations,
// sending. Every action ends in a toast (the service's text for a known code, else its own), and
// every change of relation is followed by a fresh overview rather than edited in place.

export const SEARCH_MIN_CHARS = 2;
export const SEARCH_DELAY_MS = 240;
export const GROUP_NAME_MAX = 64;

export type PickerRequest = { mode: 'create' } | { mode: 'add'; conversationId: string };

interface SocialUiState {
  /** Marks of running actions: the action and its user or friendship id. */
  busy: Record<string, true>;
  picker: PickerRequest | null;
  renaming: string | null;
  /** People opened as draft contacts who may not be friends: what the views show of them. */
  people: Record<string, Person>;
  rememberPerson: (person: Person) => void;
  setBusy: (mark: string, on: boolean) => void;
  openPicker: (request: PickerRequest | null) => void;
  openRename: (conversationId: string | null) => void;
  reset: () => void;
}

export const useSocialUiStore = create<SocialUiState>()((set) => ({
  busy: {},
  picker: null,
  renaming: null,
  people: {},
  rememberPerson: (person) => set((state) => ({ people: { ...state.people, [person.userId]: person } })),
  setBusy: (mark, on) =>
    set((state) => {
      if (on === mark in state.busy) return state;
      const busy = { ...state.busy };
      if (on) busy[mark] = true;
      else delete busy[mark];
      return { busy };
    }),
  openPicker: (picker) => set({ picker }),
  openRename: (renaming) => set({ renaming }),
  reset: () => set({ busy: {}, picker: null, renaming: null, people: {} }),
}));

export const busyMark = (action: string, id: string) => `${action}:${id}`;

async function withBusy<T>(mark: string, run: () => Promise<T>): Promise<T> {
  const ui = useSocialUiStore.getState();
  ui.setBusy(mark, true);
  try {
    return await run();
  } finally {
    useSocialUiStore.getState().setBusy(mark, false);
  }
}

export function reloadOverview(): Promise<void> {
  return reloadFriendsOverview();
}

// ---- people search ----

let searchTimer: ReturnType<typeof setTimeout> | undefined;
let searchTicket = 0;

async function runSearch(query: string): Promise<void> {
  const ticket = ++searchTicket;
  const friends = useFriendsStore.getState();
  friends.setSearchLoading(true);
  const results = await friendsApi.search(query).catch(() => []);
  if (ticket !== searchTicket) return;
  useFriendsStore.getState().setSearchResults(Array.isArray(results) ? results : []);
  useFriendsStore.getState().setSearchLoading(false);
}

/** A change of the search field: short queries clear at once, others search after a pause. */
export function changeSearchQuery(query: string): void {
  useFriendsStore.getState().setSearchQuery(query);
  clearTimeout(searchTimer);
  const trimmed = query.trim();
  if (trimmed.length < SEARCH_MIN_CHARS) {
    searchTicket++;
    useFriendsStore.getState().setSearchResults([]);
    useFriendsStore.getState().setSearchLoading(false);
    return;
  }
  searchTimer = setTimeout(() => void runSearch(trimmed), SEARCH_DELAY_MS);
}

/** After a friend action the results may read differently: search the current query again now. */
function searchAgain(): void {
  const trimmed = useFriendsStore.getState().searchQuery.trim();
  if (trimmed.length < SEARCH_MIN_CHARS) return;
  clearTimeout(searchTimer);
  void runSearch(trimmed);
}

// ---- friend requests ----

async function friendAction(
  mark: string,
  request: () => Promise<unknown>,
  success: () => void,
  failureKey: TranslationKey,
  again = true,
): Promise<boolean> {
  return withBusy(mark, async () => {
    try {
      await request();
    } catch (error) {
      toast.error(describeApiError(error, failureKey));
      return false;
    }
    await reloadOverview();
    success();
    if (again) searchAgain();
    return true;
  });
}

export const sendFriendRequest = (userId: string) =>
  friendAction(
    busyMark('send', userId),
    () => friendsApi.sendRequest(userId),
    () => toast.success(translate('social.toast.friendRequestSent')),
    'social.friendRequestSendFailed',
  );

export const acceptFriendRequest = (friendshipId: string, userId: string) =>
  friendAction(
    busyMark('accept', friendshipId),
    () => friendsApi.acceptRequest(friendshipId),
    () => {
      const friend = useFriendsStore.getState().friends.find((entry) => entry.userId === userId);
      if (friend) openDirectConversation(friend);
      toast.success(translate('social.toast.friendRequestAccepted'));
    },
    'social.friendRequestAcceptFailed',
  );

export const rejectFriendRequest = (friendshipId: string) =>
  friendAction(
    busyMark('reject', friendshipId),
    () => friendsApi.rejectRequest(friendshipId),
    () => toast.info(translate('social.toast.friendRequestRejected')),
    'social.friendRequestRejectFailed',
  );

export const cancelFriendRequest = (friendshipId: string) =>
  friendAction(
    busyMark('cancel', friendshipId),
    () => friendsApi.cancelRequest(friendshipId),
    () => toast.info(translate('social.toast.friendRequestCancelled')),
    'social.friendRequestCancelFailed',
  );

export const removeFriend = (userId: string) =>
  friendAction(
    busyMark('remove', userId),
    () => friendsApi.removeFriend(userId),
    () => toast.info(translate('social.toast.friendRemoved')),
    'social.friendRemoveFailed',
    false,
  );

// ---- blocks ----

export interface BlockTexts {
  blocked: TranslationKey;
  unblocked: TranslationKey;
  /** The fallback when lifting a block fails and the service named no known reason. */
  unblockFailed?: TranslationKey;
}

export const DEFAULT_BLOCK_TEXTS: BlockTexts = { blocked: 'app.page.blocked', unblocked: 'app.page.unblocked' };

export function isBlocked(userId: string): boolean {
  return useFriendsStore.getState().blockedUsers.some((entry) => entry.userId === userId);
}

/** Blocks the person or lifts the block, then reloads the relations; true when it worked. */
export async function setBlocked(
  userId: string,
  name: string,
  block: boolean,
  texts: BlockTexts = DEFAULT_BLOCK_TEXTS,
): Promise<boolean> {
  return withBusy(busyMark('block', userId), async () => {
    try {
      if (block) await friendsApi.blockUser(userId);
      else await friendsApi.unblockUser(userId);
    } catch (error) {
      toast.error(
        describeApiError(error, block ? 'social.userBlockFailed' : (texts.unblockFailed ?? 'social.userUnblockFailed')),
      );
      return false;
    }
    await reloadOverview();
    toast.success(translate(block ? texts.blocked : texts.unblocked, { name }));
    searchAgain();
    return true;
  });
}

/** Blocks the person, or lifts the block when there is one; true when it worked. */
export function toggleBlock(userId: string, name: string, texts: BlockTexts = DEFAULT_BLOCK_TEXTS): Promise<boolean> {
  return setBlocked(userId, name, !isBlocked(userId), texts);
}

// ---- opening conversations ----

function showFriendsWorkspace(): void {
  const workspace = useWorkspaceStore.getState();
  if (workspace.activeWorkspace !== 'friends') {
    useVoiceStore.getState().setActiveScreenShare(null);
    workspace.setActiveWorkspace('friends');
  }
}

export function selectConversation(conversationId: string): void {
  showFriendsWorkspace();
  useWorkspaceStore.getState().setSelectedConversationId(conversationId);
}

/**
 * Opens a direct conversation with a person without asking the service: the one already known,
 * else the person as a draft contact whose first message creates it.
 */
export function openDirectConversation(person: Person & { directConversationId?: string | null }): void {
  useSocialUiStore.getState().rememberPerson({
    userId: person.userId,
    username: person.username,
    displayName: person.displayName,
    avatarUrl: person.avatarUrl,
    status: person.status,
  });
  const friend = useFriendsStore.getState().friends.find((entry) => entry.userId === person.userId);
  const known = friend?.directConversationId ?? person.directConversationId ?? findDirectConversation(person.userId);
  showFriendsWorkspace();
  if (known) useWorkspaceStore.getState().setSelectedConversationId(known);
  else useWorkspaceStore.getState().setSelectedDirectContact({ userId: person.userId, directConversationId: null });
}

function findDirectConversation(userId: string): string | null {
  const summaries = Object.values(useConversationStore.getState().summaries);
  return summaries.find((summary) => summary.type === 'direct' && summary.members.some((m) => m.userId === userId))?.id ?? null;
}

/** Opens the direct conversation at once, creating it when needed (the author menu's "Send message"). */
export async function openDirectConversationNow(userId: string): Promise<boolean> {
  const friend = useFriendsStore.getState().friends.find((entry) => entry.userId === userId);
  const known = friend?.directConversationId ?? findDirectConversation(userId);
  if (known) {
    selectConversation(known);
    return true;
  }
  return withBusy(busyMark('message', userId), async () => {
    try {
      const summary = await conversationApi.createDirectConversation(userId);
      useConversationStore.getState().upsertConversationSummary(summary);
      selectConversation(summary.id);
      return true;
    } catch (error) {
      toast.error(describeApiError(error, 'social.directMessageOpenFailed'));
      return false;
    }
  });
}

/** A conversation named by a notification: selected, and its summary fetched. */
export async function openConversationById(conversationId: string): Promise<void> {
  selectConversation(conversationId);
  const summary = await conversationApi.getConversation(conversationId).catch(() => null);
  if (summary) useConversationStore.getState().upsertConversationSummary(summary);
}

/** What opening a conversation's timeline does besides loading it: its notifications are read. */
export function markConversationSeen(conversationId: string): void {
  useConversationStore.getState().setActiveConversation(conversationId);
  useNotificationStore.getState().markConversationNotificationsAsRead(conversationId);
  void notificationApi.markRead({ conversationId }).catch(logFailure('[social] marking the conversation read failed'));
}

// ---- sending ----

/**
 * Sends a message to the shown conversation, creating the direct conversation with the draft
 * contact first. A refusal (403: blocked, or direct messages closed) reloads the overview, since
 * the relation has changed under the user; the error goes back to the composer.
 */
export async function sendConversationMessage(
  conversationId: string | null,
  contactUserId: string | null,
  content: string,
  replyToMessageId: string | null,
  linkPreview: LinkPreviewFields = {},
): Promise<void> {
  if (!useAuthStore.getState().user) return;
  let target = conversationId;
  try {
    if (!target) {
      if (!contactUserId) return;
      const summary = await conversationApi.createDirectConversation(contactUserId);
      useConversationStore.getState().upsertConversationSummary(summary);
      useWorkspaceStore.getState().updateSelectedDirectConversationId(contactUserId, summary.id);
      useWorkspaceStore.getState().setSelectedConversationId(summary.id);
      target = summary.id;
      void reloadOverview();
    }
    const message = await conversationApi.sendMessage(target, { content, replyToMessageId, ...linkPreview });
    if (message && typeof message.id === 'string') useConversationStore.getState().appendMessage(message);
  } catch (error) {
    if (error instanceof ApiError && error.status === 403) void reloadOverview();
    throw error;
  }
}

// ---- groups ----

export async function createGroup(userIds: string[], name: string): Promise<boolean> {
  try {
    const summary = await conversationApi.createGroupConversation(userIds, name);
    useConversationStore.getState().upsertConversationSummary(summary);
    void refreshConversationVoiceParticipants(summary.id);
    selectConversation(summary.id);
    useSocialUiStore.getState().openPicker(null);
    toast.success(translate('app.page.groupCreated'));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, 'social.groupCreateFailed'));
    return false;
  }
}

/** Adds people; a direct conversation comes back as a new group, which is then shown. */
export async function addMembers(conversation: ConversationSummary, userIds: string[], name: string): Promise<boolean> {
  try {
    const summary = await conversationApi.addMembers(conversation.id, userIds, name);
    useConversationStore.getState().upsertConversationSummary(summary);
    selectConversation(summary.id);
    useSocialUiStore.getState().openPicker(null);
    toast.success(
      translate(
        conversation.type === 'direct'
          ? 'social.conversationCenter.directUpgradedToGroup'
          : 'social.conversationCenter.membersAdded',
      ),
    );
    return true;
  } catch (error) {
    toast.error(describeApiError(error, 'social.addMembersFailed'));
    return false;
  }
}

export async function renameGroup(conversationId: string, name: string): Promise<boolean> {
  const trimmed = name.trim();
  if (trimmed === '') return false;
  try {
    const summary = await conversationApi.updateConversation(conversationId, trimmed);
    useConversationStore.getState().upsertConversationSummary(summary);
    useSocialUiStore.getState().openRename(null);
    toast.success(translate('social.conversationCenter.groupRenamed'));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, 'social.groupRenameFailed'));
    return false;
  }
}

/** Leaves a group: it goes from the inbox, and the selection moves on. */
export async function leaveGroup(conversationId: string): Promise<boolean> {
  return withBusy(busyMark('leaveGroup', conversationId), async () => {
    try {
      await conversationApi.leaveConversation(conversationId);
    } catch (error) {
      toast.error(describeApiError(error, 'social.groupLeaveFailed'));
      return false;
    }
    const conversations = useConversationStore.getState();
    conversations.removeConversation(conversationId);
    if (useWorkspaceStore.getState().selectedConversationId === conversationId)
      useWorkspaceStore.getState().setSelectedConversationId(null);
    toast.info(translate('social.conversationCenter.groupLeft'));
    return true;
  });
}

// Marks, windows and remembered people belong to the signed-in user.
useAuthStore.subscribe((state, previous) => {
  if (previous.user && !state.user) {
    clearTimeout(searchTimer);
    searchTicket++;
    useSocialUiStore.getState().reset();
  }
});
