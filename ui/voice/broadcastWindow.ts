import { useVoiceStore } from '../state/voiceStore';

/** Opens the "Broadcast center" window (its code arrives with it). */
export function openBroadcastCenter(): void {
  useVoiceStore.getState().setScreenShareModalOpen(true);
}
