import type { Notification } from '../state/records';

// The operating-system notification for a new notification. Showing it (only while the window
// is not focused and visible, through the host's notification facility, with the click that
// opens its target) lands with the notification layer; until then nothing is shown.
export function showOsNotification(notification: Notification): void {
  void notification;
}
