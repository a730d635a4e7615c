import { isPresence, type Presence } from '../state/records';
import {
  callHostFacility,
  HostCommandError,
  invokeHostCommand,
  isHostBridgePresent,
  listenHostEvent,
  type Unlisten,
} from './hostBridge';

/** What `check_for_app_update` answers when a newer release exists. */
export interface AppUpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
  pubDate: string | null;
}

export interface UpdaterProgressEvent {
  kind: 'started' | 'progress' | 'finished' | 'error' | string;
  version: string | null;
  contentLength: number | null;
  chunkLength: number | null;
  downloadedBytes: number | null;
}

const DESKTOP_ONLY_UPDATER = 'Updater yalnızca masaüstü uygulamasında çalışır.';
/** The host's answer to both update commands when the system's package manager owns the install. */
export const PACKAGE_MANAGED_UPDATES = 'Bu kurulum paket yöneticisiyle güncellenir.';

export function isPackageManagedUpdateError(error: unknown): boolean {
  return error instanceof Error && error.message === PACKAGE_MANAGED_UPDATES;
}

export function openExternalUrl(url: string): Promise<void> {
  return invokeHostCommand<void>('open_external_url', { url });
}

/** Saves an attachment where the user picks: the saved path, or null when the dialog was cancelled. */
export async function downloadAttachmentToPath(url: string, fileName: string): Promise<string | null> {
  return (await invokeHostCommand<string | null>('download_attachment_to_path', { url, fileName })) ?? null;
}

/**
 * Bytes as Base64 text: the host takes `fileBytes` as an array of byte values, as this text, or
 * as the id of bytes staged on its loopback endpoint; an array of numbers is about four bytes of
 * JSON per file byte, serialised twice on the way.
 */
export function bytesToBase64(bytes: Uint8Array): string {
  const CHUNK = 0x8000;
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]);
  }
  return btoa(binary);
}

/** Puts the file on the host's loopback endpoint (a Blob body is streamed by the engine, never read here); null when it is not there. */
async function stageFile(file: Blob): Promise<string | null> {
  try {
    const url = await callHostFacility<string | null>('files.stagingUrl');
    if (!url) return null;
    const response = await fetch(url, { method: 'POST', body: file });
    return response.ok ? await response.text() : null;
  } catch {
    return null;
  }
}

/** Posts a file to the object storage with a presigned form. */
export async function uploadPresignedPost(
  url: string,
  fields: Record<string, string>,
  fileName: string,
  file: Blob,
): Promise<void> {
  const staged = await stageFile(file);
  const fileBytes = staged ? { staged } : bytesToBase64(new Uint8Array(await file.arrayBuffer()));
  await invokeHostCommand<void>('upload_presigned_post', { url, fields, fileName, fileBytes });
}

/** Mirrors the signed-in flag and the presence preference in the tray menu. */
export function syncTrayMenuState(isAuthenticated: boolean, presencePreference: string): Promise<void> {
  return invokeHostCommand<void>('sync_tray_menu_state', { isAuthenticated, presencePreference });
}

export type TrayAction = { kind: 'logout' } | { kind: 'setPresence'; presence: Presence };

/** The tray's request as the interface acts on it; anything else is ignored (null). */
export function trayActionFrom(payload: unknown): TrayAction | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { kind, presence } = payload as { kind?: unknown; presence?: unknown };
  if (kind === 'logout') return { kind: 'logout' };
  if (kind === 'setPresence' && isPresence(presence)) return { kind: 'setPresence', presence };
  return null;
}

export function onTrayAction(handler: (action: TrayAction) => void): Promise<Unlisten> {
  return listenHostEvent<unknown>('mirvest://tray-action', (payload) => {
    const action = trayActionFrom(payload);
    if (action) handler(action);
  });
}

/** "Is the updater available" is the same question as "is the host bridge present". */
export const isUpdaterAvailable = isHostBridgePresent;

export async function checkForAppUpdate(): Promise<AppUpdateInfo | null> {
  if (!isHostBridgePresent()) throw new HostCommandError(DESKTOP_ONLY_UPDATER);
  return (await invokeHostCommand<AppUpdateInfo | null>('check_for_app_update')) ?? null;
}

export async function installAppUpdate(): Promise<void> {
  if (!isHostBridgePresent()) throw new HostCommandError(DESKTOP_ONLY_UPDATER);
  await invokeHostCommand<void>('install_app_update');
}

export function onUpdaterProgress(handler: (event: UpdaterProgressEvent) => void): Promise<Unlisten> {
  return listenHostEvent<UpdaterProgressEvent>('mirvest://updater-progress', handler);
}
