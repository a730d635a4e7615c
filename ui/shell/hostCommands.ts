import { HostCommandError, invokeHostCommand, isHostBridgePresent, listenHostEvent, type Unlisten } from './hostBridge';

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

export function openExternalUrl(url: string): Promise<void> {
  return invokeHostCommand<void>('open_external_url', { url });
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
