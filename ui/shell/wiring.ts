import { onSessionEnding, onSessionRefreshed } from '../api/session';
// The interface language follows the stored settings through the settings store's own
// subscription; nothing else of the start-up reads that store, so it is loaded here.
import '../state/settingsStore';

// Lower layers never import upward: where one must tell a higher one something, it offers a
// registration, and this module connects them once at start-up, before the first render.
//
// The hub and the voice session are the workspace's: their code is a chunk loaded with it
// (`workspaceWiring.ts` makes their own registrations when it is evaluated). The session's hooks
// are registered here all the same, so a refresh or an end of the session reaches them however
// early it comes; one that comes before the workspace loads that code first.

const workspaceWiring = () => import('./workspaceWiring');

let wired = false;

export function wireLayers(): void {
  if (wired) return;
  wired = true;
  // A refreshed session reconnects the hub with the new token; an ending one stops it before the
  // stored session is cleared.
  onSessionRefreshed(() => workspaceWiring().then((module) => module.restartSignalR()));
  onSessionEnding(() => workspaceWiring().then((module) => module.stopSignalR()));
  // Signing out leaves the voice room first, so the service hears of it while the token is good.
  onSessionEnding(() => workspaceWiring().then((module) => module.leaveActiveVoiceSession()));
}
