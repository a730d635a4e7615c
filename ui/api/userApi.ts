import type { CurrentUser } from '../state/records';
import { api } from './http';
import { path, uploadBody } from './requestParts';
import type {
  CustomEmoji,
  ProfileFields,
  ProfileSummary,
  UpdatedMe,
  UpdateMeInput,
  UploadFileInfo,
  UploadSession,
  UserNote,
} from './wire';

/** The one setting the caller changes, and nothing else. */
function updateMeBody(input: UpdateMeInput): Record<string, unknown> {
  if (input.displayName !== undefined) return { displayName: input.displayName.trim() };
  if (input.status !== undefined) return { status: input.status };
  return { allowDirectMessagesFromNonFriends: input.allowDirectMessagesFromNonFriends };
}

export const userApi = {
  getMe: () => api.get<CurrentUser>('/users/me'),
  updateMe: (input: UpdateMeInput) => api.patch<UpdatedMe>('/users/me', updateMeBody(input)),
  createAvatarUploadSession: (file: UploadFileInfo) =>
    api.post<UploadSession>('/users/me/avatar/upload-session', uploadBody(file)),
  finalizeAvatarUpload: (objectKey: string) => api.post<ProfileFields>('/users/me/avatar/complete', { objectKey }),
  deleteAvatar: () => api.delete<ProfileFields>('/users/me/avatar'),
  getEmojis: () => api.get<CustomEmoji[]>('/users/me/emojis'),
  getProfileSummary: (userId: string) => api.get<ProfileSummary>(path`/users/${userId}/profile`),
  getNote: (userId: string) => api.get<UserNote>(path`/users/${userId}/note`),
  saveNote: (userId: string, content: string) => api.put<UserNote>(path`/users/${userId}/note`, { content: content.trim() }),
};
