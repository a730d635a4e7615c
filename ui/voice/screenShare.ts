// Screen sharing on the session's room: start, stop and restart of the user's own share, and the
// list of everybody's shares in the store. Part of the lazy voice chunk (voiceEngine.ts calls in).
import { Track, type Participant, type Room } from 'livekit-client';
import { translate } from '../i18n';
import { logFailure } from '../state/failureLog';
import { toast } from '../state/toastStore';
import { useVoiceStore, type ScreenShare } from '../state/voiceStore';
import { hasDisplayCapture, screenShareProfile, shareLabel, surfaceLabel } from './screenShareProfile';

const voice = () => useVoiceStore.getState();

/** The picker was closed or capture refused: the user chose this, so nothing is shown. */
function isUserRefusal(error: unknown): boolean {
  return error instanceof Error && (error.name === 'AbortError' || error.name === 'NotAllowedError');
}

function displaySurfaceOf(track: Track | null): string | undefined {
  return track?.mediaStreamTrack?.getSettings().displaySurface;
}

function shareOf(participant: Participant, isLocal: boolean): ScreenShare | null {
  const video = participant.getTrackPublication(Track.Source.ScreenShare);
  if (!video) return null;
  const videoTrack = video.track ?? null;
  const surface = surfaceLabel(displaySurfaceOf(videoTrack));
  return {
    userId: participant.identity,
    displayName: participant.name || participant.identity,
    label: shareLabel(surface),
    surfaceLabel: surface,
    isLocal,
    videoTrack,
    audioTrack: participant.getTrackPublication(Track.Source.ScreenShareAudio)?.track ?? null,
  };
}

/** Rebuilds the list of shares from the room and marks who is sharing among the participants. */
export function collectScreenShares(room: Room | null): void {
  const shares: ScreenShare[] = [];
  if (room) {
    const own = shareOf(room.localParticipant, true);
    if (own) shares.push(own);
    for (const participant of room.remoteParticipants.values()) {
      const share = shareOf(participant, false);
      if (share) shares.push(share);
    }
  }
  voice().setScreenShares(shares);
  for (const participant of voice().participants) {
    const share = shares.find((item) => item.userId === participant.userId);
    const screenShareLabel = share?.surfaceLabel ?? null;
    if (participant.isScreenSharing !== !!share || participant.screenShareLabel !== screenShareLabel) {
      voice().updateParticipant(participant.userId, { isScreenSharing: !!share, screenShareLabel });
    }
  }
}

/**
 * Starts the user's own share with the current preferences. `currentRoom` is asked again after
 * the picker, since the user may have left the channel while it was open.
 */
export async function startScreenShare(currentRoom: () => Room | null, quiet: boolean): Promise<void> {
  const room = currentRoom();
  const state = voice();
  if (!room || state.activeScope !== 'channel' || !state.activeChannelId) {
    toast.info(translate('voice.screenShare.requireVoice'));
    return;
  }
  if (!state.canShareScreen) {
    toast.info(translate('voice.screenShare.notAllowed'));
    return;
  }
  if (!hasDisplayCapture()) {
    toast.error(translate('voice.screenShare.unsupported'));
    return;
  }
  voice().setScreenShareStarting(true);
  try {
    const preferences = state.screenSharePreferences;
    const profile = screenShareProfile(preferences);
    const share = (audio: boolean) =>
      room.localParticipant.setScreenShareEnabled(
        true,
        {
          audio,
          systemAudio: audio ? 'include' : 'exclude',
          resolution: { width: profile.width, height: profile.height, frameRate: profile.frameRate },
          contentHint: profile.contentHint,
          surfaceSwitching: 'include',
          selfBrowserSurface: 'exclude',
          video: true,
        },
        { screenShareEncoding: { maxBitrate: profile.maxBitrate, maxFramerate: profile.frameRate } },
      );
    try {
      await share(preferences.includeAudio);
    } catch (error) {
      // Where the system's audio cannot be opened (a desktop without a loopback source), the
      // whole capture fails with it; the picture alone still goes out, and the broadcast window
      // says the source gave no audio.
      if (!preferences.includeAudio || isUserRefusal(error) || currentRoom() !== room) throw error;
      logFailure('[voice] screen share with system audio failed; sharing the picture alone')(error);
      await share(false);
    }
    if (currentRoom() !== room) return;
    collectScreenShares(room);
    const own = room.localParticipant.identity;
    if (voice().screenShares.some((share) => share.userId === own)) voice().setActiveScreenShare(own);
    if (!quiet) toast.success(translate('voice.screenShare.started'));
  } catch (error) {
    if (isUserRefusal(error)) {
      console.info('[voice] screen share not started: the source picker was closed or capture refused');
    } else {
      logFailure('[voice] screen share could not be started')(error);
      toast.error(translate('voice.screenShare.startFailed'));
    }
    if (currentRoom() === room) collectScreenShares(room);
  } finally {
    voice().setScreenShareStarting(false);
  }
}

/** Ends the user's own share; a failure to switch it off changes nothing else. */
export async function stopScreenShare(room: Room | null, quiet: boolean): Promise<void> {
  if (!room) {
    collectScreenShares(null);
    return;
  }
  const local = room.localParticipant;
  const published =
    local.getTrackPublication(Track.Source.ScreenShare) ?? local.getTrackPublication(Track.Source.ScreenShareAudio);
  if (!local.isScreenShareEnabled && !published) {
    collectScreenShares(room);
    return;
  }
  await local.setScreenShareEnabled(false).catch(logFailure('[voice] switching the screen share off failed'));
  // An audio track left behind without its video (the source ended on its own) goes as well.
  const audio = local.getTrackPublication(Track.Source.ScreenShareAudio)?.track;
  if (audio) await local.unpublishTrack(audio).catch(logFailure('[voice] unpublishing the screen audio failed'));
  collectScreenShares(room);
  if (!quiet) toast.info(translate('voice.screenShare.stopped'));
}

/** Stops and starts again without toasts, so the source picker opens anew with the preferences. */
export async function restartScreenShare(currentRoom: () => Room | null): Promise<void> {
  await stopScreenShare(currentRoom(), true);
  await startScreenShare(currentRoom, true);
}
