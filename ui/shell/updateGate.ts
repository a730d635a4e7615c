import { formatBytes } from '../i18n/format';
import type { TranslationParams } from '../i18n/template';
import { isPackageManagedUpdateError, type AppUpdateInfo, type UpdaterProgressEvent } from '../platform/hostCommands';

export type UpdatePhase = 'idle' | 'checking' | 'downloading' | 'error';

/** `detail` holds a dictionary key with its parameters, or the release notes as they came. */
export interface UpdateDetail {
  key?: string;
  params?: TranslationParams;
  text?: string;
}

export interface UpdateGate {
  phase: UpdatePhase;
  version: string | null;
  detail: UpdateDetail | null;
  progress: number | null;
  downloadedBytes: number;
  totalBytes: number | null;
}

export const IDLE_GATE: UpdateGate = {
  phase: 'idle',
  version: null,
  detail: null,
  progress: null,
  downloadedBytes: 0,
  totalBytes: null,
};

export const CHECKING_GATE: UpdateGate = { ...IDLE_GATE, phase: 'checking', detail: { key: 'app.updater.startupChecking' } };

export const STARTUP_CHECK_SAFETY_MS = 20_000;

function finiteNumber(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** How a progress event of the host's installer moves the gate. */
export function applyProgressEvent(gate: UpdateGate, event: UpdaterProgressEvent): UpdateGate {
  switch (event?.kind) {
    case 'started':
      return {
        phase: 'downloading',
        version: event.version ?? gate.version,
        detail: { key: 'app.updater.downloading' },
        progress: 0,
        downloadedBytes: 0,
        totalBytes: finiteNumber(event.contentLength),
      };
    case 'progress': {
      const downloaded = finiteNumber(event.downloadedBytes) ?? gate.downloadedBytes;
      const total = finiteNumber(event.contentLength) ?? gate.totalBytes;
      const known = total !== null && total > 0;
      return {
        ...gate,
        phase: 'downloading',
        version: event.version ?? gate.version,
        downloadedBytes: downloaded,
        totalBytes: total,
        progress: known ? Math.min(downloaded / total, 1) : null,
        detail: known
          ? {
              key: 'app.updater.downloadProgressWithTotal',
              params: { downloaded: formatBytes(downloaded), total: formatBytes(total) },
            }
          : { key: 'app.updater.downloadProgress', params: { downloaded: formatBytes(downloaded) } },
      };
    }
    case 'finished':
      return { ...gate, phase: 'downloading', progress: 1, detail: { key: 'app.updater.finishing' } };
    default:
      return gate;
  }
}

export interface StartupCheckDeps {
  isHost: boolean;
  check: () => Promise<AppUpdateInfo | null>;
  install: () => Promise<void>;
  onProgress: (handler: (event: UpdaterProgressEvent) => void) => Promise<() => void>;
  getGate: () => UpdateGate;
  setGate: (gate: UpdateGate) => void;
  /** The package manager owns this install: the user hears that updates come through it. */
  onPackageManaged?: () => void;
  log?: (message: string) => void;
}

/**
 * The start-up check: look for a release and install it before the user goes on. Skipping or
 * the safety timeout only open the gate; a check still running may find an update and close it
 * again. Returns the cancel function (unmount or retry).
 */
export function runStartupUpdateCheck(deps: StartupCheckDeps): () => void {
  if (!deps.isHost) {
    deps.setGate(IDLE_GATE);
    return () => {};
  }
  let cancelled = false;
  let updateFound = false;
  let unlisten: (() => void) | null = null;

  const safetyTimer = setTimeout(() => {
    if (cancelled || updateFound) return;
    (deps.log ?? console.warn)('[app] startup updater check exceeded safety timeout, skipping');
    deps.setGate(IDLE_GATE);
  }, STARTUP_CHECK_SAFETY_MS);

  deps
    .onProgress((event) => {
      if (!cancelled) deps.setGate(applyProgressEvent(deps.getGate(), event));
    })
    .then(
      (stop) => {
        if (cancelled) stop();
        else unlisten = stop;
      },
      () => {},
    );

  deps.setGate(CHECKING_GATE);

  void (async () => {
    let update: AppUpdateInfo | null;
    try {
      update = await deps.check();
    } catch (error) {
      if (cancelled || updateFound) return;
      deps.setGate(IDLE_GATE);
      if (isPackageManagedUpdateError(error)) deps.onPackageManaged?.();
      return;
    }
    if (cancelled) return;
    if (!update) {
      deps.setGate(IDLE_GATE);
      return;
    }
    updateFound = true;
    clearTimeout(safetyTimer);
    const notes = update.notes?.trim();
    deps.setGate({
      ...IDLE_GATE,
      phase: 'downloading',
      version: update.version,
      detail: notes ? { text: notes } : { key: 'app.updater.updateFound' },
      progress: 0,
    });
    try {
      await deps.install();
    } catch {
      if (!cancelled) deps.setGate({ ...deps.getGate(), phase: 'error', detail: { key: 'app.updater.downloadFailed' } });
    }
  })();

  return () => {
    cancelled = true;
    clearTimeout(safetyTimer);
    unlisten?.();
    unlisten = null;
  };
}
