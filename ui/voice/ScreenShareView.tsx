import { useEffect, useRef, useState } from 'react';
import { useT } from '../i18n';
import { logFailure } from '../state/failureLog';
import type { Channel } from '../state/records';
import { useSettingsStore } from '../state/settingsStore';
import { useVoiceStore, type ScreenShare } from '../state/voiceStore';
import { openBroadcastCenter } from './broadcastWindow';
import { leaveFromView } from './VoiceView';
import { stopScreenShare } from './voiceSession';
import './screenShare.css';

const NO_MUTES: string[] = [];

function closeView(): void {
  useVoiceStore.getState().setActiveScreenShare(null);
}

/** The video element the share's track is attached to; detached when the view closes or the track changes. */
function ShareVideo({ share, onToggleFullscreen }: { share: ScreenShare; onToggleFullscreen: () => void }) {
  const t = useT();
  const ref = useRef<HTMLVideoElement>(null);
  const track = share.videoTrack;
  useEffect(() => {
    const element = ref.current;
    if (!track || !element) return;
    track.attach(element);
    return () => {
      track.detach(element);
    };
  }, [track]);
  if (!track) {
    return (
      <div className="share-view__waiting" data-share-waiting>
        <p className="kicker">{t('voice.screenShareView.waitingKicker')}</p>
        <h2>{t('voice.screenShareView.waitingTitle')}</h2>
        <p>{t('voice.screenShareView.waitingBody')}</p>
      </div>
    );
  }
  return (
    <video
      ref={ref}
      className="share-view__video"
      data-share-video={share.userId}
      autoPlay
      playsInline
      muted={share.isLocal}
      onDoubleClick={onToggleFullscreen}
    />
  );
}

/** Someone's screen share in the centre of the server workspace. */
export function ScreenShareView({ share, channel }: { share: ScreenShare; channel: Channel }) {
  const t = useT();
  const [enlarged, setEnlarged] = useState(false);
  const people = useVoiceStore((state) => state.participants.length);
  const locallyMuted = useSettingsStore((state) =>
    (state.localMutedUsersByServer[channel.serverId] ?? NO_MUTES).includes(share.userId),
  );
  const toggle = () => setEnlarged((value) => !value);
  return (
    <section
      className={`share-view${enlarged ? ' share-view--enlarged' : ''}`}
      data-share-view={share.userId}
      data-share-local={share.isLocal}
    >
      <header className="share-view__header">
        <div>
          <p className="kicker">{t('voice.screenShareView.liveKicker')}</p>
          <h1 className="workspace__channel-name">
            {share.isLocal
              ? t('voice.screenShareView.localTitle')
              : t('voice.screenShareView.remoteTitle', { name: share.displayName })}
          </h1>
          <p className="share-view__subtitle">{`${share.surfaceLabel} · ${channel.name}`}</p>
        </div>
        <div className="share-view__chips">
          <button type="button" className="button" data-share-action="fullscreen" aria-pressed={enlarged} onClick={toggle}>
            {enlarged ? t('voice.screenShareView.fullscreenOff') : t('voice.screenShareView.fullscreenOn')}
          </button>
          <span className="voice-view__chip">{t('voice.screenShareView.peopleChip', { count: people })}</span>
          <span className="voice-view__chip share-view__live">{t('voice.screenShareView.liveChip')}</span>
          {!share.isLocal && (
            <button type="button" className="button" data-share-action="back" onClick={closeView}>
              {t('voice.screenShareView.returnChat')}
            </button>
          )}
        </div>
      </header>
      <div className="share-view__stage">
        <ShareVideo share={share} onToggleFullscreen={toggle} />
      </div>
      <footer className="share-view__controls">
        {share.isLocal ? (
          <>
            <button type="button" className="button" data-share-action="settings" onClick={openBroadcastCenter}>
              {t('voice.screenShareView.settings')}
            </button>
            <button
              type="button"
              className="button button--danger"
              data-share-action="stop"
              onClick={() => void stopScreenShare().catch(logFailure('[voice] ending the stream failed'))}
            >
              {t('voice.screenShareView.stop')}
            </button>
          </>
        ) : (
          <button type="button" className="button" data-share-action="leave-stream" onClick={closeView}>
            {t('voice.screenShareView.leaveStream')}
          </button>
        )}
        <button type="button" className="button" data-share-action="leave-channel" onClick={() => leaveFromView(channel)}>
          {t('voice.screenShareView.leaveChannel')}
        </button>
        <p className="share-view__note">
          {share.isLocal
            ? t('voice.screenShareView.localControlsHint')
            : share.audioTrack
              ? locallyMuted
                ? t('voice.screenShareView.remoteAudioMuted')
                : t('voice.screenShareView.remoteAudioPlaying')
              : null}
        </p>
      </footer>
    </section>
  );
}
