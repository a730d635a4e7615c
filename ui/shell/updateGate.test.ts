import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translateIn } from '../i18n/translate';
import { HostCommandError } from '../platform/hostBridge';
import { PACKAGE_MANAGED_UPDATES, type AppUpdateInfo, type UpdaterProgressEvent } from '../platform/hostCommands';
import {
  applyProgressEvent,
  CHECKING_GATE,
  IDLE_GATE,
  runStartupUpdateCheck,
  STARTUP_CHECK_SAFETY_MS,
  type UpdateGate,
} from './updateGate';

const progress = (fields: Partial<UpdaterProgressEvent>): UpdaterProgressEvent => ({
  kind: 'progress',
  version: '0.2.0',
  contentLength: null,
  chunkLength: null,
  downloadedBytes: null,
  ...fields,
});

const detailText = (gate: UpdateGate) => translateIn('en', gate.detail!.key!, gate.detail!.params);

describe('progress events', () => {
  it('show sizes and a rounded share when the total is known', () => {
    const started = applyProgressEvent(CHECKING_GATE, progress({ kind: 'started', contentLength: 3145728 }));
    expect(started).toMatchObject({ phase: 'downloading', version: '0.2.0', progress: 0, totalBytes: 3145728 });
    const step = applyProgressEvent(started, progress({ chunkLength: 1536, downloadedBytes: 1536, contentLength: 3145728 }));
    expect(detailText(step)).toBe('1.5 KB / 3.0 MB downloaded');
    expect(Math.round(step.progress! * 100)).toBe(0);
  });

  it('leave the share unknown when the size was never announced', () => {
    const step = applyProgressEvent(
      applyProgressEvent(CHECKING_GATE, progress({ kind: 'started' })),
      progress({ chunkLength: 2048, downloadedBytes: 2048 }),
    );
    expect(step.progress).toBeNull();
    expect(detailText(step)).toBe('2.0 KB downloaded');
  });

  it('keep earlier values a later event leaves out, cap the share at 1, and ignore unknown kinds', () => {
    let gate = applyProgressEvent(CHECKING_GATE, progress({ kind: 'started', contentLength: 100 }));
    gate = applyProgressEvent(gate, progress({ downloadedBytes: 150, version: null }));
    expect(gate).toMatchObject({ progress: 1, version: '0.2.0', totalBytes: 100 });
    expect(applyProgressEvent(gate, progress({ kind: 'finished' }))).toMatchObject({
      progress: 1,
      detail: { key: 'app.updater.finishing' },
    });
    expect(applyProgressEvent(gate, progress({ kind: 'error' }))).toBe(gate);
  });
});

describe('start-up check', () => {
  let gate: UpdateGate;
  const update: AppUpdateInfo = { version: '0.2.0', currentVersion: '0.1.4', notes: '  Faster start  ', pubDate: null };

  function run(check: () => Promise<AppUpdateInfo | null>, install: () => Promise<void> = () => new Promise(() => {})) {
    let emit: (event: UpdaterProgressEvent) => void = () => {};
    const stop = vi.fn();
    const cancel = runStartupUpdateCheck({
      isHost: true,
      check,
      install,
      onProgress: async (handler) => {
        emit = handler;
        return stop;
      },
      getGate: () => gate,
      setGate: (next) => (gate = next),
      log: () => {},
    });
    return { cancel, emit: (event: UpdaterProgressEvent) => emit(event), stop };
  }

  beforeEach(() => {
    vi.useFakeTimers();
    gate = IDLE_GATE;
  });
  afterEach(() => vi.useRealTimers());

  it('stays idle outside the host', () => {
    gate = CHECKING_GATE;
    runStartupUpdateCheck({
      isHost: false,
      check: vi.fn(),
      install: vi.fn(),
      onProgress: vi.fn(),
      getGate: () => gate,
      setGate: (g) => (gate = g),
    });
    expect(gate).toEqual(IDLE_GATE);
  });

  it.each([
    ['no update', () => Promise.resolve(null)],
    ['a failed check', () => Promise.reject(new Error('Güncelleme kontrolü yapılamadı.'))],
  ])('opens the app after %s', async (_name, check) => {
    run(check);
    expect(gate.phase).toBe('checking');
    await vi.runAllTimersAsync();
    expect(gate).toEqual(IDLE_GATE);
  });

  it('says once that a package-managed install updates through the package manager, and opens the app', async () => {
    const told = vi.fn();
    const cases: Array<[string, () => Promise<AppUpdateInfo | null>, number]> = [
      ['package-managed', () => Promise.reject(new HostCommandError(PACKAGE_MANAGED_UPDATES)), 1],
      ['another failure', () => Promise.reject(new HostCommandError('Güncelleme kontrolü yapılamadı.')), 0],
    ];
    for (const [name, check, times] of cases) {
      told.mockClear();
      runStartupUpdateCheck({
        isHost: true,
        check,
        install: vi.fn(),
        onProgress: async () => () => {},
        getGate: () => gate,
        setGate: (next) => (gate = next),
        onPackageManaged: told,
      });
      await vi.runAllTimersAsync();
      expect(gate, name).toEqual(IDLE_GATE);
      expect(told, name).toHaveBeenCalledTimes(times);
    }
    expect(translateIn('en', 'app.updater.packageManaged')).toMatch(/package manager/);
  });

  it('downloads a found update with its notes, follows progress, and shows the error after a failed install', async () => {
    let failInstall!: (error: Error) => void;
    const { emit } = run(
      () => Promise.resolve(update),
      () => new Promise((_, reject) => (failInstall = reject)),
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(gate).toMatchObject({ phase: 'downloading', version: '0.2.0', detail: { text: 'Faster start' }, progress: 0 });
    emit(progress({ kind: 'started', contentLength: 1000 }));
    emit(progress({ downloadedBytes: 500, contentLength: 1000 }));
    expect(gate.progress).toBe(0.5);
    failInstall(new Error('Güncelleme indirilemedi veya kurulamadı.'));
    await vi.advanceTimersByTimeAsync(0);
    expect(gate).toMatchObject({ phase: 'error', detail: { key: 'app.updater.downloadFailed' } });
    // The safety limit no longer applies once an update was found.
    await vi.advanceTimersByTimeAsync(STARTUP_CHECK_SAFETY_MS * 2);
    expect(gate.phase).toBe('error');
  });

  it('gives up waiting after the safety limit, yet a late update still takes over', async () => {
    let answer!: (info: AppUpdateInfo | null) => void;
    run(() => new Promise((resolve) => (answer = resolve)));
    await vi.advanceTimersByTimeAsync(STARTUP_CHECK_SAFETY_MS);
    expect(gate).toEqual(IDLE_GATE);
    answer(update);
    await vi.advanceTimersByTimeAsync(0);
    expect(gate.phase).toBe('downloading');
  });

  it('a cancelled run changes nothing more and stops listening', async () => {
    let answer!: (info: AppUpdateInfo | null) => void;
    const { cancel, stop } = run(() => new Promise((resolve) => (answer = resolve)));
    await vi.advanceTimersByTimeAsync(0);
    cancel();
    expect(stop).toHaveBeenCalled();
    const before = gate;
    answer(update);
    await vi.advanceTimersByTimeAsync(STARTUP_CHECK_SAFETY_MS);
    expect(gate).toBe(before);
  });
});
