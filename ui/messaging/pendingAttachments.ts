import { create } from 'zustand';
import { describeApiError } from '../api/errors';
import { ApiError } from '../api/http';
import { translate } from '../i18n';
import { messageApi } from '../api/messageApi';
import { UploadError, uploadWithSession } from '../api/presignedUpload';
import type { AttachmentRef } from '../api/wire';
import { withEntry, withoutEntry } from '../state/storeUtils';

export const MAX_ATTACHMENTS = 5;
export const MAX_FILE_BYTES = 26214400;

export type PendingStatus = 'pending' | 'uploading' | 'uploaded' | 'error';

export interface PendingAttachment {
  id: string;
  file: File;
  /** A local object address for images, released when the entry leaves the list. */
  previewUrl: string | null;
  objectKey: string | null;
  publicUrl: string | null;
  status: PendingStatus;
  error: string | null;
}

const EXTENSION_TYPES: Record<string, string> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  webp: 'image/webp',
  gif: 'image/gif',
  pdf: 'application/pdf',
};

/** The media type announced for a file: its own, else one read from the extension. */
export function contentTypeOf(file: { name: string; type: string }): string {
  if (file.type) return file.type;
  const dot = file.name.lastIndexOf('.');
  const extension = dot >= 0 ? file.name.slice(dot + 1).toLowerCase() : '';
  return EXTENSION_TYPES[extension] ?? 'application/octet-stream';
}

function acceptable(file: File): boolean {
  return file.name.trim() !== '' && file.size >= 1 && file.size <= MAX_FILE_BYTES;
}

function release(entries: readonly PendingAttachment[]) {
  for (const entry of entries) if (entry.previewUrl) URL.revokeObjectURL(entry.previewUrl);
}

interface PendingAttachmentState {
  /** Per channel, in the order added. */
  lists: Record<string, PendingAttachment[]>;
  /** Appends what fits; answers how many files were refused. */
  add: (channelId: string, files: readonly File[]) => number;
  remove: (channelId: string, id: string) => void;
  clear: (channelId: string) => void;
  patch: (channelId: string, id: string, fields: Partial<Omit<PendingAttachment, 'id' | 'file'>>) => void;
  replace: (channelId: string, entry: PendingAttachment) => void;
}

export const EMPTY_PENDING: PendingAttachment[] = [];

export const usePendingAttachmentStore = create<PendingAttachmentState>()((set, get) => ({
  lists: {},
  add: (channelId, files) => {
    if (files.length === 0) return 0;
    const list = get().lists[channelId] ?? EMPTY_PENDING;
    let free = MAX_ATTACHMENTS - list.length;
    const added: PendingAttachment[] = [];
    let refused = 0;
    for (const file of files) {
      if (!acceptable(file) || free <= 0) {
        refused += 1;
        continue;
      }
      free -= 1;
      added.push({
        id: crypto.randomUUID(),
        file,
        previewUrl: file.type.startsWith('image/') ? URL.createObjectURL(file) : null,
        objectKey: null,
        publicUrl: null,
        status: 'pending',
        error: null,
      });
    }
    if (added.length > 0) set((state) => ({ lists: withEntry(state.lists, channelId, [...list, ...added]) }));
    return refused;
  },
  remove: (channelId, id) => {
    const list = get().lists[channelId] ?? EMPTY_PENDING;
    const gone = list.filter((entry) => entry.id === id);
    if (gone.length === 0) return;
    release(gone);
    const rest = list.filter((entry) => entry.id !== id);
    set((state) => ({ lists: rest.length > 0 ? withEntry(state.lists, channelId, rest) : withoutEntry(state.lists, channelId) }));
  },
  clear: (channelId) => {
    const list = get().lists[channelId];
    if (!list) return;
    release(list);
    set((state) => ({ lists: withoutEntry(state.lists, channelId) }));
  },
  patch: (channelId, id, fields) =>
    set((state) => {
      const list = state.lists[channelId];
      if (!list?.some((entry) => entry.id === id)) return state;
      return {
        lists: withEntry(
          state.lists,
          channelId,
          list.map((entry) => (entry.id === id ? { ...entry, ...fields } : entry)),
        ),
      };
    }),
  replace: (channelId, next) =>
    set((state) => {
      const list = state.lists[channelId];
      if (!list?.some((entry) => entry.id === next.id)) return state;
      return {
        lists: withEntry(
          state.lists,
          channelId,
          list.map((entry) => (entry.id === next.id ? next : entry)),
        ),
      };
    }),
}));

function fieldOf(error: ApiError): unknown {
  const body = error.body as { metadata?: { field?: unknown } } | null | undefined;
  return body?.metadata?.field;
}

/** The text of a failed upload: the storage's own reason, the service's text for a known code, else the general one. */
function uploadFailureText(error: unknown): string {
  if (error instanceof UploadError) return error.message;
  if (error instanceof ApiError && fieldOf(error) === 'contentType') return translate('chat.uploadTypeRefused');
  return describeApiError(error, 'chat.uploadFailed');
}

/**
 * Uploads the channel's pending files one after another, skipping those an earlier send already
 * stored. The first failure marks its file and stops: the caller keeps the message unsent.
 */
export async function uploadPendingAttachments(channelId: string): Promise<AttachmentRef[]> {
  const store = usePendingAttachmentStore.getState();
  const refs: AttachmentRef[] = [];
  for (const entry of store.lists[channelId] ?? EMPTY_PENDING) {
    const fileName = entry.file.name;
    if (entry.objectKey) {
      refs.push({ objectKey: entry.objectKey, fileName });
      continue;
    }
    store.patch(channelId, entry.id, { status: 'uploading', error: null });
    try {
      const session = await messageApi.createAttachmentUploadSession(channelId, {
        fileName,
        contentType: contentTypeOf(entry.file),
        size: entry.file.size,
      });
      await uploadWithSession(session, entry.file);
      store.patch(channelId, entry.id, {
        status: 'uploaded',
        objectKey: session.objectKey,
        publicUrl: session.publicUrl,
        error: null,
      });
      refs.push({ objectKey: session.objectKey, fileName });
    } catch (error) {
      const text = uploadFailureText(error);
      store.patch(channelId, entry.id, { status: 'error', error: text });
      throw new UploadError(text);
    }
  }
  return refs;
}
