import type { Notification } from '../state/records';
import { callHostFacility, isHostBridgePresent, listenHostEvent } from './hostBridge';
import { hostWindow, type WindowState } from './hostFacilities';

// Operating-system notifications: shown through the host's notification facility while the
// window is not in front, and a click on one brings the window forward and opens its target.

export const NOTIFICATION_ACTION_TYPE = 'mirvest-notification-actions';
export const OPEN_NOTIFICATION_ACTION = 'open-notification';
export const OS_NOTIFICATION_BODY_MAX = 180;
const FALLBACK_TEXT = 'Yeni bildirim';

/** What a click on an operating-system notification carries back. */
export interface NotificationPayload {
  kind: 'notification';
  notificationId: string;
  friendshipId: string | null;
  serverId: string | null;
  channelId: string | null;
  messageId: string | null;
  conversationId: string | null;
  conversationMessageId: string | null;
}

export interface OsNotification {
  title: string;
  body: string;
  autoCancel: true;
  extra: NotificationPayload;
  actionTypeId?: string;
}

interface ActionEvent {
  actionTypeId?: unknown;
  actionId?: unknown;
  extra?: unknown;
}

export const hostNotifications = {
  isPermissionGranted: () => callHostFacility<boolean>('notification.isPermissionGranted'),
  requestPermission: () => callHostFacility<string>('notification.requestPermission'),
  registerActionTypes: () =>
    callHostFacility<void>('notification.registerActionTypes', {
      types: [{ id: NOTIFICATION_ACTION_TYPE, actions: [{ id: OPEN_NOTIFICATION_ACTION, title: 'Aç', foreground: true }] }],
    }),
  show: (notification: OsNotification) =>
    callHostFacility<void>('notification.show', {
      title: notification.title,
      body: notification.body,
      autoCancel: notification.autoCancel,
      extra: { ...notification.extra },
      ...(notification.actionTypeId ? { actionTypeId: notification.actionTypeId } : {}),
    }),
  onAction: (handler: (payload: unknown) => void) =>
    listenHostEvent<ActionEvent>('notification://action', (event) => handler(event?.extra)),
};

// ---- texts ----

const trimmed = (text: string | null | undefined): string => (text ?? '').trim();

export function osNotificationTitle(notification: Notification): string {
  const context = trimmed(notification.conversationName) || trimmed(notification.serverName) || 'Mirvest';
  const actor = trimmed(notification.actorDisplayName);
  return actor ? `${actor} · ${context}` : context;
}

export function osNotificationBody(notification: Notification): string {
  const channel = trimmed(notification.channelName);
  const conversation = trimmed(notification.conversationName);
  const prefix = channel ? `#${channel}: ` : conversation ? `${conversation}: ` : '';
  const text = `${prefix}${notification.body || notification.title || FALLBACK_TEXT}`.replace(/\s+/g, ' ').trim();
  // Cut by code points, so that an emoji is never split in half.
  const points = Array.from(text);
  const body =
    points.length > OS_NOTIFICATION_BODY_MAX
      ? `${points
          .slice(0, OS_NOTIFICATION_BODY_MAX - 1)
          .join('')
          .trimEnd()}…`
      : text;
  return body || FALLBACK_TEXT;
}

export function notificationPayload(notification: Notification): NotificationPayload {
  return {
    kind: 'notification',
    notificationId: notification.id,
    friendshipId: notification.friendshipId,
    serverId: notification.serverId,
    channelId: notification.channelId,
    messageId: notification.messageId,
    conversationId: notification.conversationId,
    conversationMessageId: notification.conversationMessageId,
  };
}

/** A click's payload as the host hands it back; null unless it is one of ours. */
export function readNotificationPayload(value: unknown): NotificationPayload | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const fields = value as Record<string, unknown>;
  if (fields.kind !== 'notification' || typeof fields.notificationId !== 'string') return null;
  const text = (key: string): string | null => (typeof fields[key] === 'string' ? fields[key] : null);
  return {
    kind: 'notification',
    notificationId: fields.notificationId,
    friendshipId: text('friendshipId'),
    serverId: text('serverId'),
    channelId: text('channelId'),
    messageId: text('messageId'),
    conversationId: text('conversationId'),
    conversationMessageId: text('conversationMessageId'),
  };
}

// ---- foreground state ----

interface Foreground {
  pageFocused: boolean;
  documentVisible: boolean;
  windowFocused: boolean | null;
  windowVisible: boolean | null;
  windowMinimized: boolean | null;
}

const foreground: Foreground = {
  pageFocused: true,
  documentVisible: true,
  windowFocused: null,
  windowVisible: null,
  windowMinimized: null,
};
let actionTypeRegistered = false;
let bootstrapped = false;
let clickHandler: ((payload: NotificationPayload) => Promise<void> | void) | null = null;
let logFailure: (area: string, error: unknown) => void = (area, error) => console.warn(area, error);

async function refreshWindowState(): Promise<void> {
  const [focused, visible, minimized] = await Promise.all([
    hostWindow.isFocused().catch(() => null),
    hostWindow.isVisible().catch(() => null),
    hostWindow.isMinimized().catch(() => null),
  ]);
  foreground.windowFocused = focused;
  foreground.windowVisible = visible;
  foreground.windowMinimized = minimized;
}

/** In front: the page has focus and is visible, and the window is not known to be unfocused, hidden or minimised. */
export async function isWindowInForeground(): Promise<boolean> {
  if (!foreground.pageFocused || !foreground.documentVisible) return false;
  if (isHostBridgePresent()) await refreshWindowState();
  return foreground.windowFocused !== false && foreground.windowVisible !== false && foreground.windowMinimized !== true;
}

async function hasPermission(): Promise<boolean> {
  const page = typeof window.Notification === 'function' ? window.Notification.permission : 'default';
  const granted = page === 'default' ? await hostNotifications.isPermissionGranted() : page === 'granted';
  if (granted) return true;
  return (await hostNotifications.requestPermission()) === 'granted';
}

/** Offers a new notification to the operating system; anything in the way means no notification. */
export async function showOsNotification(notification: Notification): Promise<void> {
  if (!isHostBridgePresent()) return;
  try {
    if (await isWindowInForeground()) return;
    if (!(await hasPermission())) return;
    await hostNotifications.show({
      title: osNotificationTitle(notification),
      body: osNotificationBody(notification),
      autoCancel: true,
      extra: notificationPayload(notification),
      ...(actionTypeRegistered ? { actionTypeId: NOTIFICATION_ACTION_TYPE } : {}),
    });
  } catch (error) {
    logFailure('[notifications] showing failed', error);
  }
}

/** The shell's handler for clicks, present while a user is signed in. */
export function setNotificationClickHandler(handler: ((payload: NotificationPayload) => Promise<void> | void) | null): void {
  clickHandler = handler;
}

async function bringWindowForward(): Promise<void> {
  const minimized = await hostWindow.isMinimized().catch(() => false);
  if (minimized) await hostWindow.unminimize().catch(() => undefined);
  await hostWindow.show().catch(() => undefined);
  await hostWindow.setFocus().catch(() => undefined);
  await hostWindow.requestUserAttention().catch(() => undefined);
}

export async function handleNotificationAction(value: unknown): Promise<void> {
  const payload = readNotificationPayload(value);
  const handler = clickHandler;
  if (!payload || !handler) return;
  await bringWindowForward();
  await handler(payload);
}

/**
 * Once per start: follows the page's focus and visibility and, inside the host, the window's
 * state, registers the action type and listens for clicks. A failure is logged and left behind.
 */
export async function bootstrapNotifications(log: (area: string, error: unknown) => void): Promise<void> {
  if (bootstrapped) return;
  bootstrapped = true;
  logFailure = log;
  foreground.pageFocused = document.hasFocus();
  foreground.documentVisible = document.visibilityState === 'visible';
  window.addEventListener('focus', () => (foreground.pageFocused = true));
  window.addEventListener('blur', () => (foreground.pageFocused = false));
  document.addEventListener('visibilitychange', () => (foreground.documentVisible = document.visibilityState === 'visible'));
  if (!isHostBridgePresent()) return;
  try {
    await refreshWindowState();
    actionTypeRegistered = await hostNotifications.registerActionTypes().then(
      () => true,
      (error: unknown) => {
        log('[notifications] action type not registered', error);
        return false;
      },
    );
    await hostWindow.onFocusChanged(({ focused }) => (foreground.windowFocused = focused));
    await hostWindow.onResized((state: WindowState) => (foreground.windowMinimized = state.minimized));
    if (actionTypeRegistered) {
      await hostNotifications.onAction((payload) => {
        handleNotificationAction(payload).catch((error: unknown) => log('[notifications] opening failed', error));
      });
    }
  } catch (error) {
    log('[notifications] bootstrap failed', error);
  }
}
