import { onSessionEnding, onSessionRefreshed } from '../api/session';
import { attachHubEvents, registerVoiceSession } from '../realtime/hubEvents';
import { onHubConnectionBuilt, restartSignalR, stopSignalR } from '../realtime/signalr';
// The interface language follows the stored settings through the settings store's own
// subscription; nothing else of the start-up reads that store, so it is loaded here.
import '../state/settingsStore';
import * as voiceSession from '../voice/voiceSession';

// Lower layers never import upward: where one must tell a higher one something, it offers a
// registration, and this module connects them once at start-up, before the first render.

let wired = false;

export function wireLayers(): void {
  if (wired) return;
  wired = true;
  onHubConnectionBuilt(attachHubEvents);
  registerVoiceSession(voiceSession);
  voiceSession.watchVoiceSettings();
  // A refreshed session reconnects the hub with the new token; an ending one stops it before the
  // stored session is cleared.
  onSessionRefreshed(restartSignalR);
  onSessionEnding(stopSignalR);
  // Signing out leaves the voice room first, so the service hears of it while the token is good.
  onSessionEnding(voiceSession.leaveActiveVoiceSession);
}
