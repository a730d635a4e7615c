import type {
  Channel,
  ChannelCategory,
  ChannelReadState,
  MemberDirectoryPage,
  Role,
  Server,
  ServerCommand,
  ServerMember,
} from '../state/records';
import { api } from './http';
import { optional, path, trimmedOrNull, uploadBody } from './requestParts';
import type {
  ChannelInput,
  ChannelLayout,
  ChannelVoiceState,
  CreateChannelInput,
  CreateEmojiInput,
  CustomEmoji,
  DirectInviteResult,
  MentionPreference,
  ModerationLogEntry,
  PermissionOverride,
  PermissionOverrideInput,
  RoleInput,
  ServerBan,
  ServerInvite,
  TimeoutInput,
  UploadFileInfo,
  UploadSession,
} from './wire';

const serverPath = (serverId: string) => path`/servers/${serverId}`;
const channelPath = (serverId: string, channelId: string) => path`/servers/${serverId}/channels/${channelId}`;
const categoryPath = (serverId: string, categoryId: string) => path`/servers/${serverId}/channels/categories/${categoryId}`;
const memberPath = (serverId: string, userId: string) => path`/servers/${serverId}/members/${userId}`;

/** The service assigns override ids, so one read back from it must not be sent again with its id. */
function overridesBody(overrides: PermissionOverrideInput[]): { overrides: PermissionOverrideInput[] } {
  return {
    overrides: overrides.map(({ targetType, targetRoleId, targetUserId, allowPermissions, denyPermissions }) => ({
      targetType,
      targetRoleId,
      targetUserId,
      allowPermissions,
      denyPermissions,
    })),
  };
}

export const serverApi = {
  // ---- Servers ----
  getAll: () => api.get<Server[]>('/servers'),
  getServer: (serverId: string) => api.get<Server>(serverPath(serverId)),
  create: (name: string) => api.post<Server>('/servers', { name: name.trim() }),
  update: (serverId: string, name: string) => api.patch<Server>(serverPath(serverId), { name: name.trim() }),
  createIconUploadSession: (serverId: string, file: UploadFileInfo) =>
    api.post<UploadSession>(`${serverPath(serverId)}/icon/upload-session`, uploadBody(file)),
  finalizeIconUpload: (serverId: string, objectKey: string) =>
    api.post<Server>(`${serverPath(serverId)}/icon/complete`, { objectKey }),
  deleteIcon: (serverId: string) => api.delete<Server>(`${serverPath(serverId)}/icon`),
  createBackgroundUploadSession: (serverId: string, file: UploadFileInfo) =>
    api.post<UploadSession>(`${serverPath(serverId)}/background/upload-session`, uploadBody(file)),
  finalizeBackgroundUpload: (serverId: string, objectKey: string) =>
    api.post<Server>(`${serverPath(serverId)}/background/complete`, { objectKey }),
  deleteBackground: (serverId: string) => api.delete<Server>(`${serverPath(serverId)}/background`),
  delete: (serverId: string) => api.delete<void>(serverPath(serverId)),
  leave: (serverId: string) => api.delete<void>(`${serverPath(serverId)}/membership`),
  updateOwnMentionPreference: (serverId: string, mentionsEnabled: boolean) =>
    api.put<MentionPreference>(`${serverPath(serverId)}/membership/mentions`, { mentionsEnabled }),
  getVoiceState: (serverId: string) => api.get<ChannelVoiceState[]>(`${serverPath(serverId)}/voice-state`),
  getCommands: (serverId: string) => api.get<ServerCommand[]>(`${serverPath(serverId)}/commands`),
  getChannelReadStates: (serverId: string) => api.get<ChannelReadState[]>(`${serverPath(serverId)}/read-states`),

  // ---- Channels and categories ----
  getChannels: (serverId: string) => api.get<Channel[]>(`${serverPath(serverId)}/channels`),
  getChannelCategories: (serverId: string) => api.get<ChannelCategory[]>(`${serverPath(serverId)}/channels/categories`),
  createChannel: (serverId: string, input: CreateChannelInput) =>
    api.post<Channel>(`${serverPath(serverId)}/channels`, {
      name: input.name.trim(),
      topic: trimmedOrNull(input.topic),
      type: input.type,
      categoryId: input.categoryId ?? null,
    }),
  updateChannel: (serverId: string, channelId: string, input: ChannelInput) =>
    api.patch<void>(channelPath(serverId, channelId), { name: input.name.trim(), topic: trimmedOrNull(input.topic) }),
  deleteChannel: (serverId: string, channelId: string) => api.delete<void>(channelPath(serverId, channelId)),
  createCategory: (serverId: string, name: string) =>
    api.post<ChannelCategory>(`${serverPath(serverId)}/channels/categories`, { name: name.trim() }),
  updateCategory: (serverId: string, categoryId: string, name: string) =>
    api.patch<void>(categoryPath(serverId, categoryId), { name: name.trim() }),
  deleteCategory: (serverId: string, categoryId: string) => api.delete<void>(categoryPath(serverId, categoryId)),
  /** The whole layout after the move, not just what moved. */
  reorderChannelLayout: (serverId: string, layout: ChannelLayout) =>
    api.put<void>(`${serverPath(serverId)}/channels/layout`, {
      categories: layout.categories.map(({ id, position }) => ({ id, position })),
      channels: layout.channels.map(({ id, categoryId, position }) => ({ id, categoryId, position })),
    }),
  getChannelPermissions: (serverId: string, channelId: string) =>
    api.get<PermissionOverride[]>(`${channelPath(serverId, channelId)}/permissions`),
  replaceChannelPermissions: (serverId: string, channelId: string, overrides: PermissionOverrideInput[]) =>
    api.put<void>(`${channelPath(serverId, channelId)}/permissions`, overridesBody(overrides)),
  // Category permissions live under /categories, not under /channels/categories.
  getCategoryPermissions: (serverId: string, categoryId: string) =>
    api.get<PermissionOverride[]>(path`/servers/${serverId}/categories/${categoryId}/permissions`),
  replaceCategoryPermissions: (serverId: string, categoryId: string, overrides: PermissionOverrideInput[]) =>
    api.put<void>(path`/servers/${serverId}/categories/${categoryId}/permissions`, overridesBody(overrides)),

  // ---- Members, roles and moderation ----
  getMembers: (serverId: string) => api.get<ServerMember[]>(`${serverPath(serverId)}/members`),
  /** The first page goes out without any `cursor` parameter. */
  getMemberDirectoryPage: (serverId: string, { limit = 120, cursor }: { limit?: number; cursor?: string | null } = {}) =>
    api.get<MemberDirectoryPage>(`${serverPath(serverId)}/members/directory`, { query: { limit, cursor: optional(cursor) } }),
  getRoles: (serverId: string) => api.get<Role[]>(`${serverPath(serverId)}/roles`),
  createRole: (serverId: string) => api.post<Role>(`${serverPath(serverId)}/roles`, {}),
  updateRole: (serverId: string, roleId: string, input: RoleInput) =>
    api.patch<Role>(path`/servers/${serverId}/roles/${roleId}`, {
      name: input.name,
      colorHex: input.colorHex,
      permissions: input.permissions,
      displaySeparately: input.displaySeparately,
      mentionable: input.mentionable,
    }),
  deleteRole: (serverId: string, roleId: string) => api.delete<void>(path`/servers/${serverId}/roles/${roleId}`),
  /** Every role but the default one, most senior first. */
  reorderRoles: (serverId: string, roleIds: string[]) => api.put<void>(`${serverPath(serverId)}/roles/order`, { roleIds }),
  /** The member's complete new role list. */
  updateMemberRoles: (serverId: string, userId: string, roleIds: string[]) =>
    api.put<void>(`${memberPath(serverId, userId)}/roles`, { roleIds }),
  updateMemberMute: (serverId: string, userId: string, isMuted: boolean) =>
    api.put<void>(`${memberPath(serverId, userId)}/mute`, { isMuted }),
  applyMemberTimeout: (serverId: string, userId: string, input: TimeoutInput) =>
    api.put<void>(`${memberPath(serverId, userId)}/timeout`, {
      durationMinutes: input.durationMinutes ?? null,
      untilUtc: input.durationMinutes === undefined ? (input.untilUtc ?? null) : null,
      reason: trimmedOrNull(input.reason),
    }),
  clearMemberTimeout: (serverId: string, userId: string) => api.delete<void>(`${memberPath(serverId, userId)}/timeout`),
  applyMemberBan: (serverId: string, userId: string, reason?: string | null) =>
    api.put<void>(`${memberPath(serverId, userId)}/ban`, { reason: trimmedOrNull(reason), isActive: true }),
  clearMemberBan: (serverId: string, userId: string) => api.delete<void>(`${memberPath(serverId, userId)}/ban`),
  kickMember: (serverId: string, userId: string) => api.delete<void>(memberPath(serverId, userId)),
  moveMemberVoiceChannel: (serverId: string, userId: string, channelId: string) =>
    api.put<void>(`${memberPath(serverId, userId)}/voice-channel`, { channelId }),
  getBans: (serverId: string) => api.get<ServerBan[]>(`${serverPath(serverId)}/bans`),
  getModerationLogs: (serverId: string) => api.get<ModerationLogEntry[]>(`${serverPath(serverId)}/moderation/logs`),

  // ---- Invites ----
  /** A limited invite lasts 24 hours. */
  createInvite: (serverId: string, isUnlimited: boolean) =>
    api.post<ServerInvite>(`${serverPath(serverId)}/invites`, { expiresInHours: isUnlimited ? null : 24, isUnlimited }),
  getInvites: (serverId: string) => api.get<ServerInvite[]>(`${serverPath(serverId)}/invites`),
  deleteInvite: (serverId: string, inviteId: string) => api.delete<void>(path`/servers/${serverId}/invites/${inviteId}`),
  sendDirectInvite: (serverId: string, targetUserId: string) =>
    api.post<DirectInviteResult>(`${serverPath(serverId)}/invites/direct-messages`, { targetUserId }),

  // ---- Emojis ----
  getEmojis: (serverId: string) => api.get<CustomEmoji[]>(`${serverPath(serverId)}/emojis`),
  createEmojiUploadSession: (serverId: string, file: UploadFileInfo) =>
    api.post<UploadSession>(`${serverPath(serverId)}/emojis/upload-session`, uploadBody(file)),
  createEmoji: (serverId: string, input: CreateEmojiInput) =>
    api.post<void>(`${serverPath(serverId)}/emojis`, {
      name: input.name.trim(),
      objectKey: input.objectKey,
      isAnimated: input.isAnimated,
    }),
  updateEmoji: (serverId: string, emojiId: string, name: string) =>
    api.patch<void>(path`/servers/${serverId}/emojis/${emojiId}`, { name: name.trim() }),
  deleteEmoji: (serverId: string, emojiId: string) => api.delete<void>(path`/servers/${serverId}/emojis/${emojiId}`),
};

/** An emoji file is animated when it is a GIF by type or by name. */
export function isAnimatedEmojiFile(file: { contentType: string; fileName: string }): boolean {
  return file.contentType.toLowerCase() === 'image/gif' || file.fileName.toLowerCase().endsWith('.gif');
}
