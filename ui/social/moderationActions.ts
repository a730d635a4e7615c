import { create } from 'zustand';
import { conversationApi } from '../api/conversationApi';
import { describeApiError } from '../api/errors';
import { refreshServerSnapshot } from '../api/serverSnapshot';
import { serverApi } from '../api/serverApi';
import { assignableRoles, hasServerPermission, memberGate, type Actor } from '../communities/permissions';
import { collateText, translate } from '../i18n';
import { reloadFriendsOverview } from '../realtime/reloads';
import { useAuthStore } from '../state/authStore';
import { useConversationStore } from '../state/conversationStore';
import { logFailure } from '../state/failureLog';
import { useFriendsStore } from '../state/friendsStore';
import { memberLabel, type Role, type Server, type ServerMember } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import { selectConversation } from './socialActions';

// What the member menu and the kick, timeout and ban windows do. Every failure ends in one toast
// (the service's text for a known code) and a refresh, so the menu shows the truth again.

export type MenuSource = 'member-list' | 'message-author';

export interface MemberMenuRequest {
  serverId: string;
  userId: string;
  x: number;
  y: number;
  source: MenuSource;
}

export type ModerationDialogKind = 'kick' | 'timeout' | 'ban';

export interface ModerationDialogRequest {
  kind: ModerationDialogKind;
  serverId: string;
  userId: string;
  source: MenuSource;
}

interface ModerationUiState {
  menu: MemberMenuRequest | null;
  dialog: ModerationDialogRequest | null;
  /** The running role change, mute change and invite of the menu. */
  savingRole: string | null;
  savingMute: boolean;
  sendingInvite: string | null;
  openMenu: (menu: MemberMenuRequest) => void;
  closeMenu: () => void;
  openDialog: (dialog: ModerationDialogRequest) => void;
  closeDialog: () => void;
}

export const useModerationUiStore = create<ModerationUiState>()((set) => ({
  menu: null,
  dialog: null,
  savingRole: null,
  savingMute: false,
  sendingInvite: null,
  openMenu: (menu) => set({ menu }),
  closeMenu: () => set((state) => (state.menu ? { menu: null } : state)),
  openDialog: (dialog) => set({ dialog, menu: null }),
  closeDialog: () => set((state) => (state.dialog ? { dialog: null } : state)),
}));

export interface MemberCapabilities {
  roles: Role[];
  kick: boolean;
  mute: boolean;
  timeout: boolean;
  ban: boolean;
  localAudio: boolean;
  message: boolean;
  block: boolean;
  inviteServers: Server[];
}

/** What the signed-in user may do to `target` in `serverId`, from the stores as they are now. */
export function memberCapabilities(serverId: string, target: ServerMember): MemberCapabilities {
  const servers = useServerStore.getState();
  const selfId = useAuthStore.getState().user?.id ?? null;
  const server = servers.servers.find((entry) => entry.id === serverId);
  const roles = servers.roles[serverId] ?? [];
  const actor: Actor = { server, userId: selfId, member: selfId ? servers.members[serverId]?.get(selfId) : null, roles };
  const gate = memberGate(actor, target);
  const assignable = gate.roles ? assignableRoles(actor) : [];
  const other = target.userId !== selfId;
  const person = other && !target.isBot;
  const inviteServers = person
    ? servers.servers
        .filter((entry) => {
          const members = servers.members[entry.id];
          return hasServerPermission(entry, selfId, 'CreateInvites') && members && !members.get(target.userId);
        })
        .sort((a, b) => collateText(a.name, b.name))
    : [];
  return {
    roles: assignable,
    kick: gate.kick,
    mute: gate.mute,
    timeout: gate.timeout,
    ban: gate.ban,
    localAudio: other,
    message: person,
    block: person,
    inviteServers,
  };
}

export const isTimedOut = (member: Pick<ServerMember, 'timedOutUntil'>, now = Date.now()) =>
  member.timedOutUntil !== null && new Date(member.timedOutUntil).getTime() > now;

/** A right click on a member of the list: the menu opens only when something is offered. */
export function openMemberMenuFromList(serverId: string, member: ServerMember, x: number, y: number): void {
  if (!hasAnyCapability(memberCapabilities(serverId, member))) return;
  useModerationUiStore.getState().openMenu({ serverId, userId: member.userId, x, y, source: 'member-list' });
}

export function hasAnyCapability(capabilities: MemberCapabilities): boolean {
  return (
    capabilities.roles.length > 0 ||
    capabilities.kick ||
    capabilities.mute ||
    capabilities.timeout ||
    capabilities.ban ||
    capabilities.localAudio ||
    capabilities.message ||
    capabilities.block ||
    capabilities.inviteServers.length > 0
  );
}

/** The refresh after an action: the whole snapshot from the list, the member data from a message. */
export async function refreshAfterAction(serverId: string, source: MenuSource): Promise<void> {
  try {
    if (source === 'member-list') {
      await refreshServerSnapshot(serverId);
      return;
    }
    const [server, members, directory] = await Promise.all([
      serverApi.getServer(serverId),
      serverApi.getMembers(serverId),
      serverApi.getMemberDirectoryPage(serverId),
    ]);
    const store = useServerStore.getState();
    store.updateServer(server);
    store.setMembers(serverId, members);
    store.setMemberDirectoryPage(serverId, directory);
  } catch (error) {
    logFailure('[moderation] refresh after an action failed')(error);
  }
}

function memberNow(serverId: string, userId: string): ServerMember | undefined {
  const state = useServerStore.getState();
  return state.members[serverId]?.get(userId) ?? state.memberDirectory[serverId]?.get(userId);
}

export async function toggleMemberRole(serverId: string, userId: string, roleId: string, source: MenuSource): Promise<void> {
  const ui = useModerationUiStore.getState();
  const member = memberNow(serverId, userId);
  if (!member || ui.savingRole) return;
  const before = member.roleIds;
  const after = before.includes(roleId) ? before.filter((id) => id !== roleId) : [...before, roleId];
  useModerationUiStore.setState({ savingRole: roleId });
  useServerStore.getState().updateMemberRoles(serverId, userId, after);
  try {
    await serverApi.updateMemberRoles(serverId, userId, after);
  } catch (error) {
    useServerStore.getState().updateMemberRoles(serverId, userId, before);
    toast.error(describeApiError(error, 'moderation.memberRolesUpdateFailed'));
    void refreshAfterAction(serverId, source);
  } finally {
    useModerationUiStore.setState({ savingRole: null });
  }
}

export async function toggleServerMute(serverId: string, userId: string, source: MenuSource): Promise<void> {
  const member = memberNow(serverId, userId);
  if (!member || useModerationUiStore.getState().savingMute) return;
  const muted = !member.isMuted;
  useModerationUiStore.setState({ savingMute: true });
  useServerStore.getState().updateMemberMute(serverId, userId, muted);
  try {
    await serverApi.updateMemberMute(serverId, userId, muted);
  } catch (error) {
    useServerStore.getState().updateMemberMute(serverId, userId, !muted);
    toast.error(describeApiError(error, 'moderation.memberMuteUpdateFailed'));
    void refreshAfterAction(serverId, source);
  } finally {
    useModerationUiStore.setState({ savingMute: false });
  }
}

export async function clearMemberTimeout(serverId: string, member: ServerMember, source: MenuSource): Promise<boolean> {
  try {
    await serverApi.clearMemberTimeout(serverId, member.userId);
  } catch (error) {
    toast.error(describeApiError(error, 'moderation.timeoutLiftFailed'));
    return false;
  }
  toast.success(translate('moderation.toast.timeoutCleared', { name: memberLabel(member) }));
  if (source === 'message-author') useServerStore.getState().updateMemberTimeout(serverId, member.userId, null);
  useModerationUiStore.getState().closeMenu();
  void refreshAfterAction(serverId, source);
  return true;
}

export const TIMEOUT_PRESETS = [
  { value: '30', key: 'moderation.timeoutPreset.30m', minutes: 30 },
  { value: '60', key: 'moderation.timeoutPreset.1h', minutes: 60 },
  { value: '360', key: 'moderation.timeoutPreset.6h', minutes: 360 },
  { value: '1440', key: 'moderation.timeoutPreset.24h', minutes: 1440 },
  { value: '4320', key: 'moderation.timeoutPreset.3d', minutes: 4320 },
  { value: '10080', key: 'moderation.timeoutPreset.7d', minutes: 10080 },
] as const;

export type TimeoutChoice = { preset: string } | { customEnd: string };

/** The local time `minutes` from now as a date-and-time field wants it ("2026-12-15T17:20"). */
export function localDateTime(date: Date): string {
  const two = (value: number) => String(value).padStart(2, '0');
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}T${two(date.getHours())}:${two(date.getMinutes())}`;
}

/** A preset's whole minutes above 0, or a custom end that parses and lies ahead; null when invalid. */
export function timeoutRequest(choice: TimeoutChoice, now: number): { durationMinutes: number } | { untilUtc: string } | null {
  if ('preset' in choice) {
    const minutes = Number.parseInt(choice.preset, 10);
    return Number.isInteger(minutes) && minutes > 0 ? { durationMinutes: minutes } : null;
  }
  const end = new Date(choice.customEnd).getTime();
  return Number.isFinite(end) && end > now ? { untilUtc: new Date(end).toISOString() } : null;
}

export async function applyMemberTimeout(
  serverId: string,
  member: ServerMember,
  choice: TimeoutChoice,
  reason: string,
  source: MenuSource,
): Promise<boolean> {
  const now = Date.now();
  const request = timeoutRequest(choice, now);
  if (!request) {
    toast.error(translate('moderation.dialog.timeoutInvalid'));
    return false;
  }
  try {
    await serverApi.applyMemberTimeout(serverId, member.userId, { ...request, reason: reason.trim() || null });
  } catch (error) {
    toast.error(describeApiError(error, 'moderation.timeoutApplyFailed'));
    void refreshAfterAction(serverId, source);
    return false;
  }
  if (source === 'message-author') {
    const until = 'untilUtc' in request ? request.untilUtc : new Date(now + request.durationMinutes * 60_000).toISOString();
    useServerStore.getState().updateMemberTimeout(serverId, member.userId, until);
  }
  toast.success(translate('moderation.toast.timeoutApplied', { name: memberLabel(member) }));
  void refreshAfterAction(serverId, source);
  return true;
}

export async function banMember(serverId: string, member: ServerMember, reason: string, source: MenuSource): Promise<boolean> {
  try {
    await serverApi.applyMemberBan(serverId, member.userId, reason.trim() || null);
  } catch (error) {
    toast.error(describeApiError(error, 'moderation.banApplyFailed'));
    void refreshAfterAction(serverId, source);
    return false;
  }
  toast.success(translate('moderation.toast.banApplied', { name: memberLabel(member) }));
  void refreshAfterAction(serverId, source);
  return true;
}

export async function kickMember(serverId: string, member: ServerMember, source: MenuSource): Promise<boolean> {
  try {
    await serverApi.kickMember(serverId, member.userId);
  } catch (error) {
    toast.error(describeApiError(error, 'moderation.memberKickFailed'));
    void refreshAfterAction(serverId, source);
    return false;
  }
  toast.success(translate('moderation.toast.kickSuccess', { name: memberLabel(member) }));
  void refreshAfterAction(serverId, source);
  return true;
}

/** Sends one server's invite to one person's direct conversation. */
export async function sendServerInvite(server: Server, person: ServerMember, source: MenuSource): Promise<boolean> {
  const ui = useModerationUiStore.getState();
  if (ui.sendingInvite) return false;
  useModerationUiStore.setState({ sendingInvite: server.id });
  const name = memberLabel(person);
  try {
    let members = useServerStore.getState().members[server.id];
    if (!members) {
      useServerStore.getState().setMembers(server.id, await serverApi.getMembers(server.id));
      members = useServerStore.getState().members[server.id];
    }
    if (members?.get(person.userId)) {
      toast.info(
        source === 'message-author'
          ? translate('moderation.toast.inviteAlreadyMember', { name, server: server.name })
          : translate('app.page.inviteMemberAlreadyThere', { member: name, server: server.name }),
      );
      return false;
    }
    const result = await serverApi.sendDirectInvite(server.id, person.userId);
    if (source === 'message-author') {
      if (result?.conversationId) await storeConversation(result.conversationId);
      toast.success(translate('moderation.toast.inviteSent', { server: server.name, name }));
      useModerationUiStore.getState().closeMenu();
      return true;
    }
    await reloadFriendsOverview();
    const friend = useFriendsStore.getState().friends.find((entry) => entry.userId === person.userId);
    const conversationId = friend?.directConversationId ?? result?.conversationId ?? null;
    if (conversationId) {
      await storeConversation(conversationId);
      selectConversation(conversationId);
    } else {
      useWorkspaceStore.getState().setActiveWorkspace('friends');
      useWorkspaceStore.getState().setSelectedDirectContact({ userId: person.userId, directConversationId: null });
    }
    useModerationUiStore.getState().closeMenu();
    toast.success(translate('app.page.serverInviteSent', { server: server.name, member: name }));
    return true;
  } catch (error) {
    toast.error(describeApiError(error, 'social.serverInviteSendFailed'));
    return false;
  } finally {
    useModerationUiStore.setState({ sendingInvite: null });
  }
}

async function storeConversation(conversationId: string): Promise<void> {
  const summary = await conversationApi.getConversation(conversationId).catch((error: unknown) => {
    logFailure('[moderation] invited conversation could not be read')(error);
    return null;
  });
  if (summary) useConversationStore.getState().upsertConversationSummary(summary);
}
