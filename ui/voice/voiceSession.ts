import { conversationApi } from '../api/conversationApi';
import { translate } from '../i18n';
import { logFailure } from '../state/failureLog';
import { voiceParticipant } from '../state/records';
import { useSettingsStore } from '../state/settingsStore';
import { toast } from '../state/toastStore';
import { useVoiceStore } from '../state/voiceStore';

// The entry points of the user's own voice session. The session and livekit-client are a chunk of
// their own, imported the first time a room is joined, so the first paint never pays for them;
// the calls that only matter with a live room do nothing while nothing is loaded.

type Engine = typeof import('./voiceEngine');
let engine: Engine | null = null;
let loading: Promise<Engine> | null = null;

function loadEngine(): Promise<Engine> {
  loading ??= import('./voiceEngine').then(
    (module) => {
      engine = module;
      return module;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

export async function joinVoiceChannel(channelId: string): Promise<void> {
  await (await loadEngine()).joinVoice('channel', channelId);
}

export async function joinConversationVoice(conversationId: string): Promise<void> {
  await (await loadEngine()).joinVoice('conversation', conversationId);
}

/** Leaves whatever session is active. */
export async function leaveActiveVoiceSession(): Promise<void> {
  if (engine) await engine.leaveActiveVoiceSession();
}

export const leaveVoiceChannel = leaveActiveVoiceSession;
export const leaveConversationVoice = leaveActiveVoiceSession;

/** The user panel's microphone button. */
export function toggleSelfMute(): void {
  engine?.toggleSelfMute();
}

export function toggleDeafen(): void {
  engine?.toggleDeafen();
}

/** The push-to-talk key: held or let go. Without a room only the mark is kept. */
export function setPushToTalkPressed(pressed: boolean): void {
  if (engine) engine.setPushToTalkPressed(pressed);
  else useVoiceStore.getState().setPushToTalkPressed(pressed);
}

/** Screen sharing rides on the session's room: without a loaded session there is no channel to share in. */
export async function startScreenShare(): Promise<void> {
  if (engine) await engine.startOwnScreenShare();
  else toast.info(translate('voice.screenShare.requireVoice'));
}

export async function stopScreenShare(): Promise<void> {
  if (engine) await engine.stopOwnScreenShare();
}

export async function restartScreenShare(): Promise<void> {
  if (engine) await engine.restartOwnScreenShare();
}

/** Applies a server voice mute to the live microphone. */
export function syncServerVoiceMuteState(serverId: string, isMuted: boolean): void {
  engine?.syncServerVoiceMuteState(serverId, isMuted);
}

/** Reads who is in a conversation's call; nobody when the read fails. */
export async function refreshConversationVoiceParticipants(conversationId: string): Promise<void> {
  const list = await conversationApi.getVoiceParticipants(conversationId).catch((error: unknown) => {
    logFailure('[voice] call participants failed to load')(error);
    return [];
  });
  const participants = (Array.isArray(list) ? list : []).map((p) => voiceParticipant(p.userId, p.displayName, p.avatarUrl));
  useVoiceStore.getState().setConversationParticipantsSnapshot([conversationId], { [conversationId]: participants });
}

let watching = false;

/**
 * Settings that act on a live session: noise suppression rebuilds the chain, the input gain moves
 * the chain's gain, mutes and volumes re-gain playback.
 */
export function watchVoiceSettings(): void {
  if (watching) return;
  watching = true;
  useSettingsStore.subscribe((state, previous) => {
    if (!engine?.hasRoom()) return;
    if (state.noiseSuppressionEnabled !== previous.noiseSuppressionEnabled) {
      void engine.refreshMicrophonePipeline().catch(logFailure('[voice] rebuilding the microphone chain failed'));
    } else if (state.inputGain !== previous.inputGain) {
      void engine.applyInputGain().catch(logFailure('[voice] applying the input gain failed'));
    }
    if (
      state.localMutedUsersByServer !== previous.localMutedUsersByServer ||
      state.memberVolumesByServer !== previous.memberVolumesByServer
    ) {
      engine.applyPlaybackGains();
    }
    if (state.voiceActivationMode !== previous.voiceActivationMode) {
      if (state.voiceActivationMode !== 'push-to-talk') engine.setPushToTalkPressed(false);
      else void engine.syncMicrophoneEnabled().catch(logFailure('[voice] applying the voice mode failed'));
    }
  });
}

export { readVoiceResume } from './voiceResume';
