import { attachHubEvents, registerVoiceSession } from '../realtime/hubEvents';
import { onHubConnectionBuilt, restartSignalR, stopSignalR } from '../realtime/signalr';
import * as voiceSession from '../voice/voiceSession';

// The registrations of the code that travels with the workspace (`workspace.ts` imports this
// module first): the hub's event handling and the voice entry points its events call. They are
// made when this module is evaluated, so whatever can build a hub connection finds them in place.
// The session's hooks of `wiring.ts` reach the hub and the voice session through here.

onHubConnectionBuilt(attachHubEvents);
registerVoiceSession(voiceSession);
voiceSession.watchVoiceSettings();

export { restartSignalR, stopSignalR };
export const leaveActiveVoiceSession = voiceSession.leaveActiveVoiceSession;
