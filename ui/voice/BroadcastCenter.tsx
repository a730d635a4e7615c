import { useEffect } from 'react';
import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { logFailure } from '../state/failureLog';
import type { ScreenShareFrameRate, ScreenShareResolution } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { useVoiceStore, type ScreenSharePreferences } from '../state/voiceStore';
import { hasDisplayCapture, withPreference } from './screenShareProfile';
import { restartScreenShare, startScreenShare, stopScreenShare } from './voiceSession';
import './screenShare.css';

const RESOLUTIONS: {
  value: ScreenShareResolution;
  note:
    'screenShare.modal.resolution.720.note' | 'screenShare.modal.resolution.900.note' | 'screenShare.modal.resolution.1080.note';
}[] = [
  { value: '720p', note: 'screenShare.modal.resolution.720.note' },
  { value: '900p', note: 'screenShare.modal.resolution.900.note' },
  { value: '1080p', note: 'screenShare.modal.resolution.1080.note' },
];

const FRAME_RATES: {
  value: ScreenShareFrameRate;
  note: 'screenShare.modal.frameRate.30.note' | 'screenShare.modal.frameRate.60.note';
}[] = [
  { value: 30, note: 'screenShare.modal.frameRate.30.note' },
  { value: 60, note: 'screenShare.modal.frameRate.60.note' },
];

function closeBroadcastCenter(): void {
  useVoiceStore.getState().setScreenShareModalOpen(false);
}

/** The name of the voice channel the session is in, looked up among every server's channels. */
function useSessionChannelName(): string | null {
  const channelId = useVoiceStore((state) => (state.activeScope === 'channel' ? state.activeChannelId : null));
  return useServerStore((state) => {
    if (!channelId) return null;
    for (const list of Object.values(state.channels)) {
      const channel = list.find((item) => item.id === channelId);
      if (channel) return channel.name;
    }
    return null;
  });
}

/** A changed preference takes effect at once: a live share restarts with it. */
function changePreference(change: Partial<Omit<ScreenSharePreferences, 'contentHint'>>): void {
  const state = useVoiceStore.getState();
  state.setScreenSharePreferences(withPreference(state.screenSharePreferences, change));
  const ownId = useAuthStore.getState().user?.id ?? null;
  const live = state.screenShares.some((share) => share.isLocal || share.userId === ownId);
  if (live && !state.screenShareStarting) {
    void restartScreenShare().catch(logFailure('[voice] restarting the screen share failed'));
  }
}

/** The screen share's settings window ("Broadcast center"). */
export function BroadcastCenter() {
  const t = useT();
  const open = useVoiceStore((state) => state.screenShareModalOpen);
  const preferences = useVoiceStore((state) => state.screenSharePreferences);
  const starting = useVoiceStore((state) => state.screenShareStarting);
  const canShare = useVoiceStore((state) => state.canShareScreen);
  const inChannel = useVoiceStore(
    (state) => state.activeScope === 'channel' && state.activeChannelId !== null && state.room !== null,
  );
  const ownShare = useVoiceStore((state) => state.screenShares.find((share) => share.isLocal) ?? null);
  const channelName = useSessionChannelName();

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeBroadcastCenter();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);

  if (!open) return null;
  const live = ownShare !== null;
  const capture = hasDisplayCapture();
  const mayStart = inChannel && capture && canShare && !starting;

  let audioLine: string;
  if (live) {
    if (ownShare.audioTrack) audioLine = t('screenShare.modal.audioLiveActive');
    else if (preferences.includeAudio) audioLine = t('screenShare.modal.audioRequestedMissing');
    else audioLine = t('screenShare.modal.audioOff');
  } else {
    audioLine = preferences.includeAudio ? t('screenShare.modal.audioWillRequest') : t('screenShare.modal.audioVideoOnly');
  }

  const start = async () => {
    await startScreenShare();
    const state = useVoiceStore.getState();
    const shown = state.screenShares.some((share) => share.isLocal || share.userId === state.activeScreenShareUserId);
    if (shown) closeBroadcastCenter();
  };

  return (
    <div
      className="broadcast-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) closeBroadcastCenter();
      }}
    >
      <div
        className="broadcast-center"
        role="dialog"
        aria-modal="true"
        aria-labelledby="broadcast-center-title"
        data-broadcast-center
        data-live={live}
      >
        <p className="modal__kicker">{t('screenShare.modal.kicker')}</p>
        <h2 className="modal__title" id="broadcast-center-title">
          {t('screenShare.modal.title')}
        </h2>
        <p className="modal__body">{t('screenShare.modal.body')}</p>

        <section className="broadcast-center__status">
          <strong>{t('screenShare.modal.statusTitle')}</strong>
          <p data-broadcast-channel>
            {inChannel && channelName
              ? t('screenShare.modal.connectedTo', { name: channelName })
              : t('screenShare.modal.noChannel')}
          </p>
          {inChannel && !canShare && <p data-broadcast-no-permission>{t('screenShare.modal.noPermission')}</p>}
          <span className="broadcast-chip" data-broadcast-chip>
            {live ? t('screenShare.modal.statusLive') : t('screenShare.modal.statusReady')}
          </span>
        </section>

        <section className="broadcast-center__card" data-broadcast-card>
          <strong>{ownShare?.label ?? t('screenShare.modal.streamOff')}</strong>
          <p>
            {live
              ? t('screenShare.modal.streamVisible', { value: ownShare.surfaceLabel })
              : inChannel
                ? t('screenShare.modal.streamSwitchesView')
                : t('screenShare.modal.streamVoiceOnly')}
          </p>
          <p data-broadcast-profile>
            {t('screenShare.modal.selectedProfile', { value: `${preferences.resolution} • ${preferences.frameRate} FPS` })}
          </p>
          <p data-broadcast-audio>{audioLine}</p>
        </section>

        <section className="broadcast-center__video">
          <strong>{t('screenShare.modal.videoTitle')}</strong>
          <p>{t('screenShare.modal.videoBody')}</p>
          <div className="broadcast-center__choices" role="radiogroup">
            {RESOLUTIONS.map((choice) => (
              <button
                key={choice.value}
                type="button"
                role="radio"
                aria-checked={preferences.resolution === choice.value}
                className={`broadcast-choice${preferences.resolution === choice.value ? ' broadcast-choice--on' : ''}`}
                data-broadcast-resolution={choice.value}
                onClick={() => changePreference({ resolution: choice.value })}
              >
                <strong>{choice.value}</strong>
                <span>{t(choice.note)}</span>
              </button>
            ))}
          </div>
          <div className="broadcast-center__choices" role="radiogroup">
            {FRAME_RATES.map((choice) => (
              <button
                key={choice.value}
                type="button"
                role="radio"
                aria-checked={preferences.frameRate === choice.value}
                className={`broadcast-choice${preferences.frameRate === choice.value ? ' broadcast-choice--on' : ''}`}
                data-broadcast-frame-rate={choice.value}
                onClick={() => changePreference({ frameRate: choice.value })}
              >
                <strong>{`${choice.value} FPS`}</strong>
                <span>{t(choice.note)}</span>
              </button>
            ))}
          </div>
          <label className="broadcast-center__switch">
            <input
              type="checkbox"
              name="includeAudio"
              checked={preferences.includeAudio}
              onChange={(event) => changePreference({ includeAudio: event.target.checked })}
            />
            <strong>{t('screenShare.modal.systemAudioTitle')}</strong>
            <span> {t('screenShare.modal.systemAudioBody')}</span>
          </label>
        </section>

        <div className="modal__actions">
          <button type="button" className="button" data-broadcast-action="close" onClick={closeBroadcastCenter}>
            {t('common.close')}
          </button>
          {live ? (
            <>
              <button
                type="button"
                className="button"
                data-broadcast-action="change-source"
                disabled={starting}
                onClick={() => void restartScreenShare().catch(logFailure('[voice] changing the source failed'))}
              >
                {t('screenShare.modal.changeSource')}
              </button>
              <button
                type="button"
                className="button button--danger"
                data-broadcast-action="end"
                disabled={starting}
                onClick={() => void stopScreenShare().catch(logFailure('[voice] ending the stream failed'))}
              >
                {t('screenShare.modal.end')}
              </button>
            </>
          ) : (
            <button
              type="button"
              className="button button--primary"
              data-broadcast-action="start"
              disabled={!mayStart}
              onClick={() => void start().catch(logFailure('[voice] starting the stream failed'))}
            >
              {starting ? t('screenShare.modal.starting') : t('screenShare.modal.start')}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
