import { translate } from '../i18n';
import { isHostBridgePresent } from '../platform/hostBridge';
import { globalShortcuts } from '../platform/hostFacilities';
import { logFailure } from '../state/failureLog';
import { useSettingsStore } from '../state/settingsStore';

// The push-to-talk shortcut: captured from the keyboard in its one text form, shown in a
// readable form, and registered with the host's global shortcuts while a user is signed in.

export const DEFAULT_PUSH_TO_TALK_SHORTCUT = 'Alt+Shift+V';

export type CaptureResult =
  { kind: 'shortcut'; shortcut: string } | { kind: 'cancelled'; message: string } | { kind: 'rejected'; message: string };

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta']);
const ARROWS: Record<string, string> = { ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right' };
const NAMED = new Set(['Escape', 'Enter', 'Tab', 'Backspace', 'Delete', 'Home', 'End', 'PageUp', 'PageDown']);

function primaryKey(key: string): string | null {
  if (key === ' ') return 'Space';
  const name = key.trim();
  if (name === '') return null;
  if (/^[a-z]$/i.test(name)) return name.toUpperCase();
  if (/^[0-9]$/.test(name)) return name;
  if (/^f[0-9]{1,2}$/i.test(name)) return name.toUpperCase();
  if (ARROWS[name]) return ARROWS[name];
  if (NAMED.has(name)) return name;
  return null;
}

/** One key press while capturing: a shortcut, a cancellation (Escape alone) or a rejection with its text. */
export function captureShortcut(event: KeyPress): CaptureResult {
  const anyModifier = event.metaKey || event.ctrlKey || event.altKey || event.shiftKey;
  if (event.key === 'Escape' && !anyModifier) return { kind: 'cancelled', message: translate('pushToTalk.captureCancelled') };
  if (MODIFIER_KEYS.has(event.key)) return { kind: 'rejected', message: translate('pushToTalk.primaryKeyRequired') };
  const key = primaryKey(event.key);
  if (!key) return { kind: 'rejected', message: translate('pushToTalk.unsupportedKey') };
  const parts: string[] = [];
  if (event.metaKey || event.ctrlKey) parts.push('CommandOrControl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  parts.push(key);
  return { kind: 'shortcut', shortcut: parts.join('+') };
}

export function isMacPlatform(platform: string = navigator.platform): boolean {
  return platform.toLowerCase().includes('mac');
}

export function displayShortcut(shortcut: string | null | undefined, mac: boolean = isMacPlatform()): string {
  if (!shortcut) return translate('pushToTalk.unassigned');
  return shortcut
    .split('+')
    .map((part) => (part === 'CommandOrControl' ? (mac ? 'Cmd' : 'Ctrl') : part === 'Alt' && mac ? 'Option' : part))
    .join(' + ');
}

// ---- registration ----

interface Registration {
  registered: string | null;
  running: Promise<void> | null;
  again: boolean;
}

const registration: Registration = { registered: null, running: null, again: false };
let pressedInput: (pressed: boolean) => void = () => {};

/** The host's fixed sentence when its desktop session offers no global shortcuts at all (Wayland without the portal). */
export const HOST_SHORTCUTS_UNAVAILABLE = 'Global kısayollar bu masaüstünde kullanılamıyor.';

// Without global shortcuts the window's own keys drive push-to-talk while it has focus.
let stopWindowKeys: (() => void) | null = null;

function primaryOf(shortcut: string): string {
  return shortcut.slice(shortcut.lastIndexOf('+') + 1);
}

/** Listens to the window's keys for `shortcut`: one press per hold, released with any of its keys or a lost focus. */
export function followWindowKeys(shortcut: string, onPressed: (pressed: boolean) => void, target: Window = window): () => void {
  let held = false;
  const release = () => {
    if (!held) return;
    held = false;
    onPressed(false);
  };
  const onDown = (event: KeyboardEvent) => {
    if (held || event.repeat) return;
    const result = captureShortcut(event);
    if (result.kind !== 'shortcut' || result.shortcut !== shortcut) return;
    held = true;
    onPressed(true);
  };
  const onUp = (event: KeyboardEvent) => {
    if (!held) return;
    const key = primaryKey(event.key);
    if (MODIFIER_KEYS.has(event.key) || key === primaryOf(shortcut)) release();
  };
  target.addEventListener('keydown', onDown);
  target.addEventListener('keyup', onUp);
  target.addEventListener('blur', release);
  return () => {
    target.removeEventListener('keydown', onDown);
    target.removeEventListener('keyup', onUp);
    target.removeEventListener('blur', release);
    release();
  };
}

function endWindowKeys(): void {
  const stop = stopWindowKeys;
  stopWindowKeys = null;
  stop?.();
}

async function unregisterCurrent(): Promise<void> {
  endWindowKeys();
  const current = registration.registered;
  registration.registered = null;
  if (!current) return;
  await globalShortcuts.unregister([current]).catch(logFailure('[voice] unregistering the shortcut failed'));
}

async function registerOnce(): Promise<void> {
  const settings = useSettingsStore.getState();
  const mode = settings.voiceActivationMode;
  const shortcut = settings.pushToTalkShortcut.trim();
  if (mode !== 'push-to-talk') {
    await unregisterCurrent();
    pressedInput(false);
    settings.setPushToTalkRegistrationState('idle', null);
    return;
  }
  if (!shortcut) {
    await unregisterCurrent();
    pressedInput(false);
    settings.setPushToTalkRegistrationState('error', translate('pushToTalk.shortcutRequired'));
    return;
  }
  if (shortcut === registration.registered) {
    settings.setPushToTalkRegistrationState('registered', null);
    return;
  }
  await unregisterCurrent();
  try {
    await globalShortcuts.register([shortcut]);
    registration.registered = shortcut;
    useSettingsStore.getState().setPushToTalkRegistrationState('registered', null);
  } catch (error) {
    logFailure('[voice] registering the shortcut failed')(error);
    registration.registered = null;
    pressedInput(false);
    if (error instanceof Error && error.message === HOST_SHORTCUTS_UNAVAILABLE) {
      stopWindowKeys = followWindowKeys(shortcut, (pressed) => pressedInput(pressed));
      useSettingsStore.getState().setPushToTalkRegistrationState('unsupported', translate('pushToTalk.focusOnly'));
      return;
    }
    useSettingsStore.getState().setPushToTalkRegistrationState('error', translate('pushToTalk.registerFailed'));
  }
}

/** Runs the registration; a request while one runs is folded into one more run after it. */
export function runPushToTalkRegistration(): Promise<void> {
  if (registration.running) {
    registration.again = true;
    return registration.running;
  }
  registration.running = (async () => {
    do {
      registration.again = false;
      await registerOnce();
    } while (registration.again);
  })().finally(() => {
    registration.running = null;
  });
  return registration.running;
}

/**
 * Starts following the settings (mode and shortcut) and the host's shortcut events; `onPressed`
 * is the voice session's push-to-talk input. Returns the stop for sign-out.
 */
export function startPushToTalk(onPressed: (pressed: boolean) => void): () => void {
  const settings = useSettingsStore.getState();
  if (!isHostBridgePresent()) {
    settings.setPushToTalkRegistrationState('unsupported', translate('pushToTalk.desktopOnly'));
    return () => useSettingsStore.getState().setPushToTalkRegistrationState('idle', null);
  }
  pressedInput = onPressed;
  let stopped = false;
  let unlisten: (() => void) | null = null;
  void globalShortcuts
    .onEvent(({ shortcut, state }) => {
      if (shortcut === registration.registered) onPressed(state === 'Pressed');
    })
    .then((stop) => {
      if (stopped) stop();
      else unlisten = stop;
    }, logFailure('[voice] listening for the shortcut failed'));
  const unsubscribe = useSettingsStore.subscribe((state, previous) => {
    if (state.voiceActivationMode !== previous.voiceActivationMode || state.pushToTalkShortcut !== previous.pushToTalkShortcut) {
      void runPushToTalkRegistration();
    }
  });
  void runPushToTalkRegistration();
  return () => {
    stopped = true;
    unsubscribe();
    unlisten?.();
    onPressed(false);
    pressedInput = () => {};
    void (registration.running ?? Promise.resolve()).then(unregisterCurrent);
    useSettingsStore.getState().setPushToTalkRegistrationState('idle', null);
  };
}
