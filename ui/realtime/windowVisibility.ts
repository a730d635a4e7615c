import { isHostBridgePresent } from '../platform/hostBridge';
import { hostWindow } from '../platform/hostFacilities';
import { logFailure } from '../state/failureLog';

// Whether the user can see the window at all. A hidden or minimised window shows no channel and
// no conversation, so what arrives meanwhile must stay unread rather than be acknowledged for a
// screen nobody is looking at.
//
// The page's own visibility covers a hidden window (closing it only hides it) and a background
// tab in a plain browser; the host's window state adds minimising, which the web view inside the
// desktop window does not always report as hidden.

let hostMinimized = false;
let watching = false;
let heardFromWindow = false;

export function isWindowVisible(): boolean {
  if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return false;
  return !hostMinimized;
}

/** Starts following the host's window state; once per page, and only inside the host. */
export function watchWindowVisibility(): void {
  if (watching || !isHostBridgePresent()) return;
  watching = true;
  hostWindow
    .onResized((state) => {
      heardFromWindow = true;
      hostMinimized = state?.minimized === true;
    })
    .catch(() => console.warn('[realtime] window state is not available'));
  hostWindow
    .isMinimized()
    .then((minimized) => {
      // A state change reported meanwhile is newer than this answer.
      if (!heardFromWindow) hostMinimized = minimized === true;
    })
    .catch(logFailure('[realtime] window minimized state is not available'));
}
