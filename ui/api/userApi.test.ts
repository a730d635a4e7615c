import { describeRequests, type WireCase } from './testFetch';
import { userApi } from './userApi';

// Ids carry characters that would change the route if they were not encoded.
const U = 'u/1';
const file = { fileName: 'me.png', contentType: 'image/png', size: 2048 };

const userCases: WireCase[] = [
  { name: 'getMe', call: () => userApi.getMe(), method: 'GET', path: '/users/me' },
  {
    name: 'updateMe displayName (trimmed, alone)',
    call: () => userApi.updateMe({ displayName: '  Ada  ' }),
    method: 'PATCH',
    path: '/users/me',
    body: { displayName: 'Ada' },
  },
  {
    name: 'updateMe status',
    call: () => userApi.updateMe({ status: 'dnd' }),
    method: 'PATCH',
    path: '/users/me',
    body: { status: 'dnd' },
  },
  {
    name: 'updateMe direct-message setting (false is a value)',
    call: () => userApi.updateMe({ allowDirectMessagesFromNonFriends: false }),
    method: 'PATCH',
    path: '/users/me',
    body: { allowDirectMessagesFromNonFriends: false },
  },
  {
    name: 'createAvatarUploadSession sends only the file description',
    call: () => userApi.createAvatarUploadSession({ ...file, extra: 1 } as typeof file),
    method: 'POST',
    path: '/users/me/avatar/upload-session',
    body: file,
  },
  {
    name: 'finalizeAvatarUpload',
    call: () => userApi.finalizeAvatarUpload('k/1'),
    method: 'POST',
    path: '/users/me/avatar/complete',
    body: { objectKey: 'k/1' },
  },
  { name: 'deleteAvatar', call: () => userApi.deleteAvatar(), method: 'DELETE', path: '/users/me/avatar' },
  { name: 'getEmojis', call: () => userApi.getEmojis(), method: 'GET', path: '/users/me/emojis' },
  { name: 'getProfileSummary', call: () => userApi.getProfileSummary(U), method: 'GET', path: '/users/u%2F1/profile' },
  { name: 'getNote', call: () => userApi.getNote(U), method: 'GET', path: '/users/u%2F1/note' },
  {
    name: 'saveNote (trimmed)',
    call: () => userApi.saveNote(U, ' kind \n'),
    method: 'PUT',
    path: '/users/u%2F1/note',
    body: { content: 'kind' },
  },
];

describeRequests('userApi', userCases);
