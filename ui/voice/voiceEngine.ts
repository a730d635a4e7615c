// The voice session itself: the LiveKit room, the microphone publication and its noise
// suppression, remote playback, speaking flags and the moderator's orders. This module and
// livekit-client form their own chunk, loaded the first time a session is needed (voiceSession.ts).
import {
  ConnectionError,
  ConnectionErrorReason,
  ConnectionQuality as LiveKitQuality,
  DisconnectReason,
  ParticipantEvent,
  Room,
  RoomEvent,
  Track,
  createLocalAudioTrack,
  type AudioCaptureOptions,
  type LocalAudioTrack,
  type LocalTrackPublication,
  type Participant,
  type RemoteParticipant,
  type RemoteTrack,
  type RemoteTrackPublication,
} from 'livekit-client';
import { ApiError } from '../api/http';
import { describeApiError } from '../api/errors';
import { voiceApi } from '../api/voiceApi';
import type { VoiceJoin } from '../api/wire';
import { translate } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { logFailure } from '../state/failureLog';
import type { ConnectionQuality, VoiceParticipant, VoiceScope } from '../state/records';
import { voiceParticipant } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { toast } from '../state/toastStore';
import { useVoiceStore } from '../state/voiceStore';
import { buildGainStage, inputGainFactor, setGainStageGain, teardownGainStage } from './microphoneGain';
import { buildNoiseSuppressionChain, setNoiseSuppressionChainGain, teardownNoiseSuppressionChain } from './rnnoiseChain';
import { closePlayback, openPlayback } from './voiceOutput';
import { clearVoiceResume, writeVoiceResume } from './voiceResume';
import { playVoiceSound } from './voiceSounds';
import { collectScreenShares, restartScreenShare, startScreenShare, stopScreenShare } from './screenShare';

/** livekit-client may retry a wrong address for ever: past this the join gives up. */
export const CONNECT_DEADLINE_MS = 15000;

const SPEAKING_RMS_THRESHOLD = 0.018;
const SPEAKING_HOLD_MS = 180;

interface Session {
  room: Room | null;
  disposeSpeakingMonitor: (() => void) | null;
  localTrack: LocalAudioTrack | null;
  publication: LocalTrackPublication | null;
  processedTrack: MediaStreamTrack | null;
  publishedNoiseSuppression: boolean | null;
  /** The publication was built with a gain graph of its own (noise suppression off, gain not 100 %). */
  publishedGainStage: boolean | null;
  pendingPipelineRefresh: boolean;
  pipelineRefresh: Promise<void> | null;
  pendingMicrophoneSync: boolean;
  microphoneSync: Promise<void> | null;
  appliedMicrophoneEnabled: boolean | null;
  manualMute: boolean;
  pushToTalkPressed: boolean;
  remoteAudio: Map<string, HTMLMediaElement>;
  remoteScreenAudio: Map<string, HTMLMediaElement>;
}

const session: Session = {
  room: null,
  disposeSpeakingMonitor: null,
  localTrack: null,
  publication: null,
  processedTrack: null,
  publishedNoiseSuppression: null,
  publishedGainStage: null,
  pendingPipelineRefresh: false,
  pipelineRefresh: null,
  pendingMicrophoneSync: false,
  microphoneSync: null,
  appliedMicrophoneEnabled: null,
  manualMute: false,
  pushToTalkPressed: false,
  remoteAudio: new Map(),
  remoteScreenAudio: new Map(),
};

const voice = () => useVoiceStore.getState();

// ---- Joins and leaves, one at a time ----

let queue: Promise<unknown> = Promise.resolve();

/** Joins and leaves run one after the other, so two quick clicks never leave two rooms open. */
function serialized<T>(task: () => Promise<T>): Promise<T> {
  const run = queue.then(task, task);
  // The queue only orders; each caller receives its own outcome from `run`.
  queue = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

export function joinVoice(scope: VoiceScope, id: string): Promise<void> {
  return serialized(() => join(scope, id));
}

export function leaveActiveVoiceSession(): Promise<void> {
  return serialized(async () => leave());
}

// ---- Whose server, whose mute ----

function serverOfChannel(channelId: string | null): string | null {
  if (!channelId) return null;
  const { channels } = useServerStore.getState();
  for (const [serverId, list] of Object.entries(channels)) {
    if (list.some((channel) => channel.id === channelId)) return serverId;
  }
  return null;
}

function ownUserId(): string | null {
  return useAuthStore.getState().user?.id ?? null;
}

function isServerMuted(): boolean {
  const state = voice();
  if (state.activeScope !== 'channel') return false;
  const serverId = serverOfChannel(state.activeChannelId);
  const userId = ownUserId();
  if (!serverId || !userId) return false;
  return useServerStore.getState().members[serverId]?.find((member) => member.userId === userId)?.isMuted ?? false;
}

function wantedMicrophoneEnabled(): boolean {
  const state = voice();
  if (state.isDeafened || session.manualMute || isServerMuted()) return false;
  if (useSettingsStore.getState().voiceActivationMode === 'push-to-talk') return session.pushToTalkPressed;
  return true;
}

// ---- Participants ----

function knownAvatar(userId: string): string | null {
  const state = voice();
  const lists = [
    state.participants,
    state.activeChannelId ? state.channelParticipants[state.activeChannelId] : undefined,
    state.activeConversationId ? state.conversationParticipants[state.activeConversationId] : undefined,
  ];
  for (const list of lists) {
    const avatar = list?.find((entry) => entry.userId === userId)?.avatarUrl;
    if (avatar) return avatar;
  }
  const user = useAuthStore.getState().user;
  return user && user.id === userId ? (user.avatarUrl ?? null) : null;
}

function participantOf(participant: Participant): VoiceParticipant {
  return {
    ...voiceParticipant(participant.identity, participant.name || participant.identity, knownAvatar(participant.identity)),
    isMuted: !participant.isMicrophoneEnabled,
    isSpeaking: participant.isSpeaking,
  };
}

function refreshFlags(participant: Participant): void {
  const isLocal = participant === session.room?.localParticipant;
  voice().updateParticipant(participant.identity, {
    isMuted: isLocal ? voice().isMuted : !participant.isMicrophoneEnabled,
    isSpeaking: isLocal && voice().isMuted ? false : participant.isSpeaking,
  });
}

function addLive(participant: Participant): void {
  voice().addParticipant(participantOf(participant));
  participant.on(ParticipantEvent.IsSpeakingChanged, () => refreshFlags(participant));
  participant.on(ParticipantEvent.TrackMuted, () => refreshFlags(participant));
  participant.on(ParticipantEvent.TrackUnmuted, () => refreshFlags(participant));
  refreshFlags(participant);
}

// ---- Remote audio ----

function playbackGain(userId: string): number {
  const serverId = voice().activeScope === 'channel' ? serverOfChannel(voice().activeChannelId) : null;
  if (!serverId) return 1;
  const settings = useSettingsStore.getState();
  if (settings.localMutedUsersByServer[serverId]?.includes(userId)) return 0;
  const volume = settings.memberVolumesByServer[serverId]?.[userId];
  return typeof volume === 'number' ? volume / 100 : 1;
}

function applyGain(participant: RemoteParticipant): void {
  const gain = playbackGain(participant.identity);
  participant.setVolume(gain, Track.Source.Microphone);
  participant.setVolume(gain, Track.Source.ScreenShareAudio);
}

function playbackContainer(): HTMLElement {
  let container = document.getElementById('voice-playback');
  if (!container) {
    container = document.createElement('div');
    container.id = 'voice-playback';
    container.hidden = true;
    document.body.appendChild(container);
  }
  return container;
}

function attachAudio(participant: RemoteParticipant): void {
  if (voice().isDeafened) return;
  for (const publication of participant.audioTrackPublications.values()) {
    const track = publication.track;
    if (!track) continue;
    const screen = publication.source === Track.Source.ScreenShareAudio;
    if (!screen && publication.source !== Track.Source.Microphone) continue;
    const elements = screen ? session.remoteScreenAudio : session.remoteAudio;
    const existing = elements.get(participant.identity);
    const element = existing ? track.attach(existing) : track.attach();
    element.autoplay = true;
    element.dataset.voiceUser = participant.identity;
    element.dataset.voiceSource = screen ? 'screen' : 'microphone';
    if (!element.isConnected) playbackContainer().appendChild(element);
    elements.set(participant.identity, element);
  }
  applyGain(participant);
}

function detachAudio(participant: RemoteParticipant): void {
  for (const [elements, source] of [
    [session.remoteAudio, Track.Source.Microphone],
    [session.remoteScreenAudio, Track.Source.ScreenShareAudio],
  ] as const) {
    const element = elements.get(participant.identity);
    if (!element) continue;
    participant.getTrackPublication(source)?.track?.detach(element);
    element.remove();
    elements.delete(participant.identity);
  }
}

function removeAllPlayback(): void {
  for (const element of [...session.remoteAudio.values(), ...session.remoteScreenAudio.values()]) {
    element.srcObject = null;
    element.remove();
  }
  session.remoteAudio.clear();
  session.remoteScreenAudio.clear();
}

/** Local mutes and volumes changed while connected. */
export function applyPlaybackGains(): void {
  for (const participant of session.room?.remoteParticipants.values() ?? []) applyGain(participant);
}

// ---- The microphone ----

function markLocal(changes: Partial<VoiceParticipant>): void {
  const userId = session.room?.localParticipant.identity;
  if (userId) voice().updateParticipant(userId, changes);
}

/** The latest wanted on/off state reaches the room; calls while one runs are folded into it. */
export function syncMicrophoneEnabled(): Promise<void> {
  session.pendingMicrophoneSync = true;
  if (!session.microphoneSync) {
    session.microphoneSync = (async () => {
      try {
        while (session.pendingMicrophoneSync) {
          session.pendingMicrophoneSync = false;
          await applyMicrophoneEnabled();
        }
      } finally {
        session.microphoneSync = null;
      }
    })();
  }
  return session.microphoneSync;
}

async function applyMicrophoneEnabled(): Promise<void> {
  const publication = session.publication;
  if (!session.room || !publication?.track) {
    session.appliedMicrophoneEnabled = false;
    voice().setMuted(true);
    markLocal({ isMuted: true, isSpeaking: false });
    return;
  }
  const wanted = wantedMicrophoneEnabled();
  if (wanted === session.appliedMicrophoneEnabled) return;
  if (wanted) await publication.unmute();
  else await publication.mute();
  session.appliedMicrophoneEnabled = wanted;
  voice().setMuted(!wanted);
  markLocal(wanted ? { isMuted: false } : { isMuted: true, isSpeaking: false });
}

const captureOptions = (): AudioCaptureOptions => ({
  autoGainControl: false,
  sampleRate: 48000,
  channelCount: 1,
  echoCancellation: true,
  noiseSuppression: false,
  voiceIsolation: false,
  deviceId: useSettingsStore.getState().micDeviceId ?? undefined,
});

/** Publishes the microphone, or swaps the track inside the existing publication. */
async function publishMicrophone(room: Room): Promise<void> {
  const captured = session.localTrack;
  if (!captured || room !== session.room) {
    session.pendingPipelineRefresh = true;
    return;
  }
  const previous = {
    publication: session.publication,
    processed: session.processedTrack,
    preference: session.publishedNoiseSuppression,
    gainStage: session.publishedGainStage,
    media: session.publication?.track?.mediaStreamTrack ?? null,
  };
  const wanted = wantedChain();
  const raw = captured.mediaStreamTrack;
  let processed: MediaStreamTrack | null = null;
  let built: 'rnnoise' | 'gain' | null = null;
  if (wanted.noiseSuppression) {
    const output = (await buildNoiseSuppressionChain(new MediaStream([raw]), wanted.gain)).getAudioTracks()[0];
    if (output && output !== raw) [processed, built] = [output, 'rnnoise'];
  }
  // Without noise suppression, or when its chain could not start, the gain still applies.
  if (!processed && wanted.gain !== 1) {
    const output = buildGainStage(new MediaStream([raw]), wanted.gain).getAudioTracks()[0];
    if (output && output !== raw) [processed, built] = [output, 'gain'];
  }
  const toSend = processed ?? raw;
  let replaced = false;
  try {
    if (session.publication?.track) {
      await session.publication.track.replaceTrack(toSend, true);
      replaced = true;
    } else {
      session.publication = await room.localParticipant.publishTrack(toSend, {
        dtx: true,
        name: 'microphone',
        source: Track.Source.Microphone,
        stopMicTrackOnMute: true,
      });
      session.appliedMicrophoneEnabled = true;
    }
    session.processedTrack = processed;
    session.publishedNoiseSuppression = wanted.noiseSuppression;
    session.publishedGainStage = wanted.gainStage;
    if (voice().isMuted || !wantedMicrophoneEnabled()) {
      await session.publication.mute();
      session.appliedMicrophoneEnabled = false;
    }
    const old = previous.processed;
    if (old && old !== processed && old !== raw && old !== toSend && old.readyState !== 'ended') old.stop();
    if (built !== 'rnnoise') teardownNoiseSuppressionChain();
    if (built !== 'gain') teardownGainStage();
    // The gain may have moved while the chain was being built.
    setNoiseSuppressionChainGain(wantedChain().gain);
    setGainStageGain(wantedChain().gain);
  } catch (error) {
    session.publication = previous.publication;
    session.processedTrack = previous.processed;
    session.publishedNoiseSuppression = previous.preference;
    session.publishedGainStage = previous.gainStage;
    if (processed && processed !== previous.processed) processed.stop();
    if (replaced && previous.media && session.publication?.track) {
      await session.publication.track.replaceTrack(previous.media, true);
      if (voice().isMuted) await session.publication.mute();
    }
    throw error;
  }
}

/** Unpublishes and stops every microphone track the session holds; failures here change nothing. */
async function teardownMicrophone(room: Room | null): Promise<void> {
  const { publication, processedTrack, localTrack } = session;
  session.publication = null;
  session.processedTrack = null;
  session.localTrack = null;
  session.publishedNoiseSuppression = null;
  session.publishedGainStage = null;
  session.pendingPipelineRefresh = false;
  session.pendingMicrophoneSync = false;
  session.appliedMicrophoneEnabled = null;
  const published = publication?.track?.mediaStreamTrack ?? null;
  if (room && publication?.track) {
    await room.localParticipant
      .unpublishTrack(publication.track, true)
      .then(() => undefined, logFailure('[voice] unpublishing the microphone failed'));
  }
  for (const track of [published, processedTrack, localTrack?.mediaStreamTrack ?? null]) {
    if (track && track.readyState !== 'ended') track.stop();
  }
  localTrack?.stop();
  teardownGainStage();
}

/** What the microphone chain should be made of now. */
function wantedChain(): { noiseSuppression: boolean; gainStage: boolean; gain: number } {
  const settings = useSettingsStore.getState();
  const gain = inputGainFactor(settings.inputGain);
  const noiseSuppression = settings.noiseSuppressionEnabled;
  return { noiseSuppression, gainStage: !noiseSuppression && gain !== 1, gain };
}

/** The publication was built for the chain wanted now (a gain change alone needs no rebuild). */
function publishedAsWanted(): boolean {
  const wanted = wantedChain();
  return session.publishedNoiseSuppression === wanted.noiseSuppression && session.publishedGainStage === wanted.gainStage;
}

/**
 * The input gain changed: the running graph follows at once; crossing 100 % with noise
 * suppression off adds or removes the gain graph, with the track swapped in the publication.
 */
export function applyInputGain(): Promise<void> {
  const { gain } = wantedChain();
  setNoiseSuppressionChainGain(gain);
  setGainStageGain(gain);
  return refreshMicrophonePipeline();
}

/** Rebuilds the chain after noise suppression was switched, or the gain crossed 100 %, during a session. */
export function refreshMicrophonePipeline(): Promise<void> {
  const room = session.room;
  if (!room) return Promise.resolve();
  if (!voice().canPublishMicrophone) {
    session.pendingPipelineRefresh = false;
    return Promise.resolve();
  }
  if (!session.localTrack || !session.publication) {
    session.pendingPipelineRefresh = true;
    return Promise.resolve();
  }
  if (!session.pendingPipelineRefresh && publishedAsWanted()) return Promise.resolve();
  if (session.pipelineRefresh) {
    session.pendingPipelineRefresh = true;
    return session.pipelineRefresh;
  }
  session.pipelineRefresh = (async () => {
    try {
      do {
        session.pendingPipelineRefresh = false;
        if (session.room !== room) return;
        await publishMicrophone(room);
      } while (session.pendingPipelineRefresh || !publishedAsWanted());
    } finally {
      session.pipelineRefresh = null;
    }
  })();
  return session.pipelineRefresh;
}

// ---- Speaking ----

function startSpeakingMonitor(track: MediaStreamTrack): () => void {
  const context = new AudioContext();
  const source = context.createMediaStreamSource(new MediaStream([track]));
  const analyser = context.createAnalyser();
  analyser.fftSize = 512;
  analyser.smoothingTimeConstant = 0.72;
  source.connect(analyser);
  const samples = new Float32Array(analyser.fftSize);
  let lastLoud = -Infinity;
  let frame = 0;
  let speaking = false;
  const tick = (now: number) => {
    analyser.getFloatTimeDomainData(samples);
    let sum = 0;
    for (const sample of samples) sum += sample * sample;
    if (Math.sqrt(sum / samples.length) > SPEAKING_RMS_THRESHOLD) lastLoud = now;
    const next = !voice().isMuted && now - lastLoud < SPEAKING_HOLD_MS;
    if (next !== speaking) {
      speaking = next;
      markLocal({ isSpeaking: next });
    }
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);
  return () => {
    cancelAnimationFrame(frame);
    markLocal({ isSpeaking: false });
    source.disconnect();
    analyser.disconnect();
    void context.close().catch(logFailure('[voice] closing the speaking monitor failed'));
  };
}

function stopSpeakingMonitor(): void {
  const dispose = session.disposeSpeakingMonitor;
  session.disposeSpeakingMonitor = null;
  dispose?.();
}

// ---- Room events ----

function mapQuality(quality: LiveKitQuality): ConnectionQuality {
  switch (quality) {
    case LiveKitQuality.Excellent:
      return 'excellent';
    case LiveKitQuality.Good:
      return 'good';
    case LiveKitQuality.Poor:
      return 'poor';
    case LiveKitQuality.Lost:
      return 'lost';
    default:
      return 'unknown';
  }
}

function isAudioSource(source: Track.Source): boolean {
  return source === Track.Source.Microphone || source === Track.Source.ScreenShareAudio;
}

function isScreenSource(source: Track.Source): boolean {
  return source === Track.Source.ScreenShare || source === Track.Source.ScreenShareAudio;
}

function registerRoomEvents(room: Room): void {
  const current = () => session.room === room;
  room
    .on(RoomEvent.ParticipantConnected, (participant) => {
      if (!current()) return;
      addLive(participant);
      attachAudio(participant);
      playVoiceSound('join');
      collectScreenShares(room);
    })
    .on(RoomEvent.ParticipantDisconnected, (participant) => {
      if (!current()) return;
      detachAudio(participant);
      voice().removeParticipant(participant.identity);
      playVoiceSound('leave');
      collectScreenShares(room);
    })
    .on(RoomEvent.ActiveSpeakersChanged, (speakers) => {
      if (!current()) return;
      const ids = new Set(speakers.map((speaker) => speaker.identity));
      const localId = room.localParticipant.identity;
      for (const participant of voice().participants) {
        // The local flag comes from the microphone itself, which is faster and knows about mutes.
        if (participant.userId === localId && session.disposeSpeakingMonitor) continue;
        voice().updateParticipant(participant.userId, { isSpeaking: ids.has(participant.userId) && !participant.isMuted });
      }
    })
    .on(RoomEvent.TrackSubscribed, (_track: RemoteTrack, publication: RemoteTrackPublication, participant) => {
      if (current() && isAudioSource(publication.source)) attachAudio(participant);
      if (current() && isScreenSource(publication.source)) collectScreenShares(room);
    })
    .on(RoomEvent.TrackUnsubscribed, (_track: RemoteTrack, publication: RemoteTrackPublication, participant) => {
      if (current() && isScreenSource(publication.source)) collectScreenShares(room);
      if (!current() || !isAudioSource(publication.source)) return;
      const elements = publication.source === Track.Source.ScreenShareAudio ? session.remoteScreenAudio : session.remoteAudio;
      const element = elements.get(participant.identity);
      if (element) {
        publication.track?.detach(element);
        element.remove();
        elements.delete(participant.identity);
      }
    })
    .on(RoomEvent.TrackPublished, (publication) => {
      if (current() && isScreenSource(publication.source)) collectScreenShares(room);
    })
    .on(RoomEvent.TrackUnpublished, (publication) => {
      if (current() && isScreenSource(publication.source)) collectScreenShares(room);
    })
    .on(RoomEvent.LocalTrackPublished, (publication) => {
      if (current() && isScreenSource(publication.source)) collectScreenShares(room);
    })
    .on(RoomEvent.LocalTrackUnpublished, (publication) => {
      if (current() && isScreenSource(publication.source)) collectScreenShares(room);
    })
    .on(RoomEvent.ConnectionQualityChanged, (quality, participant) => {
      if (current() && participant === room.localParticipant) voice().setConnectionQuality(mapQuality(quality));
    })
    .on(RoomEvent.Reconnecting, () => {
      if (current()) console.warn('[voice] connection to the voice server lost, reconnecting');
    })
    .on(RoomEvent.Reconnected, () => {
      if (current()) console.info('[voice] reconnected to the voice server');
    })
    .on(RoomEvent.Disconnected, (reason?: DisconnectReason) => {
      if (!current()) return;
      console.warn(`[voice] dropped by the voice server (${reason === undefined ? 'no reason' : DisconnectReason[reason]})`);
      // Dropped by the server or the network: clean up here, but keep the resume record so a
      // reload brings the user back, and send no leave call.
      stopSpeakingMonitor();
      removeAllPlayback();
      void teardownMicrophone(null).catch(logFailure('[voice] releasing the microphone failed'));
      teardownNoiseSuppressionChain();
      session.manualMute = false;
      session.pushToTalkPressed = false;
      session.room = null;
      closePlayback();
      voice().resetConnection();
    });
}

// ---- Join ----

class JoinDeadline extends Error {}

async function connectWithDeadline(room: Room, url: string, token: string): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => reject(new JoinDeadline('voice server did not answer in time')), CONNECT_DEADLINE_MS);
  });
  try {
    await Promise.race([room.connect(url, token, { autoSubscribe: true }), deadline]);
  } finally {
    clearTimeout(timer);
  }
}

/** Why a join failed, in words for the user. */
function joinFailureReason(error: unknown): string {
  if (error instanceof ApiError) return describeApiError(error, 'voice.service.joinRefused');
  if (error instanceof JoinDeadline) return translate('voice.service.joinTimedOut');
  if (error instanceof ConnectionError) {
    if (error.reason === ConnectionErrorReason.NotAllowed) return translate('voice.service.joinRefused');
    if (error.reason === ConnectionErrorReason.Timeout) return translate('voice.service.joinTimedOut');
    return translate('voice.service.joinUnreachable');
  }
  return translate('voice.service.joinUnreachable');
}

function joinCall(scope: VoiceScope, id: string): Promise<VoiceJoin> {
  return scope === 'channel' ? voiceApi.joinChannel(id) : voiceApi.joinConversation(id);
}

function leaveCall(scope: VoiceScope, id: string): void {
  const call = scope === 'channel' ? voiceApi.leaveChannel(id) : voiceApi.leaveConversation(id);
  void call.catch(logFailure('[voice] leave call failed'));
}

async function join(scope: VoiceScope, id: string): Promise<void> {
  const state = voice();
  const activeId = state.activeScope === 'channel' ? state.activeChannelId : state.activeConversationId;
  if (state.activeScope === scope && activeId === id) return;
  if (session.room || state.activeScope) await leave();
  voice().setConnecting(true);
  voice().setConnectionQuality('unknown');
  let room: Room | null = null;
  try {
    const result = await joinCall(scope, id);
    // The two-connection signal path straight away: every media server speaks it, while trying the
    // single-connection path first costs a refused upgrade and a validation request (with a short
    // deadline of its own) on every join against a server that lacks it.
    room = new Room({ dynacast: true, webAudioMix: { audioContext: openPlayback() }, singlePeerConnection: false });
    session.room = room;
    voice().setRoom(room);
    const canPublishMicrophone = result.canPublishMicrophone ?? true;
    voice().setSessionPublishCapabilities({
      canPublishMicrophone,
      canShareScreen: result.canShareScreen ?? scope === 'channel',
    });
    if (scope === 'channel') voice().setActiveChannel(id);
    else voice().setActiveConversation(id);
    voice().setMuted(isServerMuted() || !canPublishMicrophone);
    voice().setParticipants((result.participants ?? []).map((p) => voiceParticipant(p.userId, p.displayName, p.avatarUrl)));
    registerRoomEvents(room);

    await connectWithDeadline(room, result.url, result.token);
    writeVoiceResume({ scope, roomId: id, serverId: scope === 'channel' ? serverOfChannel(id) : null });

    const local = room.localParticipant;
    addLive(local);
    voice().setConnectionQuality(mapQuality(local.connectionQuality));
    collectScreenShares(room);

    if (canPublishMicrophone) {
      try {
        session.localTrack = await createLocalAudioTrack(captureOptions());
        await publishMicrophone(room);
        await syncMicrophoneEnabled();
        refreshFlags(local);
        session.disposeSpeakingMonitor = startSpeakingMonitor(session.localTrack.mediaStreamTrack);
      } catch (error) {
        logFailure('[voice] microphone could not be enabled')(error);
        await teardownMicrophone(room);
        teardownNoiseSuppressionChain();
        voice().setMuted(true);
        markLocal({ isMuted: true, isSpeaking: false });
        toast.info(translate('voice.service.joinMicFailed'));
      }
    } else {
      voice().setMuted(true);
      markLocal({ isMuted: true, isSpeaking: false });
      toast.info(translate('voice.service.joinNoSpeak'));
    }

    for (const participant of room.remoteParticipants.values()) {
      addLive(participant);
      attachAudio(participant);
    }
    playVoiceSound('join');
    collectScreenShares(room);
  } catch (error) {
    logFailure('[voice] join failed')(error);
    stopSpeakingMonitor();
    await teardownMicrophone(room);
    if (room) {
      session.room = null;
      await room.disconnect().catch(logFailure('[voice] disconnecting a failed join failed'));
    }
    closePlayback();
    teardownNoiseSuppressionChain();
    removeAllPlayback();
    session.manualMute = false;
    session.pushToTalkPressed = false;
    leaveCall(scope, id);
    clearVoiceResume();
    const base = translate(scope === 'channel' ? 'voice.service.channelJoinFailed' : 'voice.service.conversationJoinFailed');
    toast.error(`${base} ${joinFailureReason(error)}`);
    voice().resetConnection();
    session.room = null;
  } finally {
    voice().setConnecting(false);
  }
}

// ---- Leave ----

async function leave(): Promise<void> {
  const state = voice();
  const scope = state.activeScope;
  const id = scope === 'channel' ? state.activeChannelId : state.activeConversationId;
  stopSpeakingMonitor();
  const room = session.room;
  if (room) playVoiceSound('leave');
  if (room) await stopScreenShare(room, true);
  removeAllPlayback();
  await teardownMicrophone(room);
  if (room) {
    session.room = null;
    await room.disconnect().catch(logFailure('[voice] disconnecting the room failed'));
  }
  closePlayback();
  teardownNoiseSuppressionChain();
  session.manualMute = false;
  session.pushToTalkPressed = false;
  clearVoiceResume();
  if (scope && id) leaveCall(scope, id);
  voice().resetConnection();
}

// ---- Mute, deafen, server mute ----

export function toggleSelfMute(): void {
  if (!session.room) return;
  if (isServerMuted()) {
    toast.info(translate('voice.service.serverMutedBlocked'));
    return;
  }
  if (!voice().canPublishMicrophone) {
    toast.info(translate('voice.service.noSpeakPermission'));
    return;
  }
  session.manualMute = !session.manualMute;
  voice().setManualMutePreference(session.manualMute);
  void syncMicrophoneEnabled().catch(logFailure('[voice] applying the microphone state failed'));
}

export function toggleDeafen(): void {
  const room = session.room;
  if (!room) return;
  const deafened = !voice().isDeafened;
  voice().setDeafened(deafened);
  if (deafened) markLocal({ isSpeaking: false });
  void syncMicrophoneEnabled().catch(logFailure('[voice] applying the microphone state failed'));
  for (const participant of room.remoteParticipants.values()) {
    if (deafened) detachAudio(participant);
    else attachAudio(participant);
  }
}

export function syncServerVoiceMuteState(serverId: string, muted: boolean): void {
  if (!session.room || voice().activeScope !== 'channel' || serverOfChannel(voice().activeChannelId) !== serverId) return;
  if (muted) {
    voice().setMuted(true);
    toast.info(translate('voice.service.serverMutedStillListening'));
  }
  void syncMicrophoneEnabled().catch(logFailure('[voice] applying the server mute failed'));
}

export function setPushToTalkPressed(pressed: boolean): void {
  session.pushToTalkPressed = pressed;
  voice().setPushToTalkPressed(pressed);
  void syncMicrophoneEnabled().catch(logFailure('[voice] applying push-to-talk failed'));
}

// ---- Screen sharing ----

const currentRoom = () => session.room;

export function startOwnScreenShare(): Promise<void> {
  return startScreenShare(currentRoom, false);
}

export function stopOwnScreenShare(): Promise<void> {
  return stopScreenShare(session.room, false);
}

export function restartOwnScreenShare(): Promise<void> {
  return restartScreenShare(currentRoom);
}

export function hasRoom(): boolean {
  return session.room !== null;
}
