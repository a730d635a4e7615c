import { logFailure } from '../state/failureLog';
import { useVoiceStore } from '../state/voiceStore';
import { openBroadcastCenter } from './broadcastWindow';
import { stopScreenShare } from './voiceSession';
import './screenShare.css';

/** The user panel's share buttons while the session is in a server voice channel. */
export function ScreenShareButtons() {
  const inChannel = useVoiceStore((state) => state.activeScope === 'channel');
  const canShare = useVoiceStore((state) => state.canShareScreen);
  const live = useVoiceStore((state) => state.screenShares.some((share) => share.isLocal));
  if (!inChannel) return null;
  // These labels are Turkish in both interface languages.
  const title = live ? 'Yayın ayarlarını aç' : canShare ? 'Ekran paylaşımı başlat' : 'Bu kanalda yayın açma iznin yok';
  return (
    <>
      <button
        type="button"
        className={`voice-controls__button${live ? ' voice-controls__button--live' : ''}`}
        data-voice-action="screen-share"
        aria-label="Ekran paylaşımı"
        title={title}
        disabled={!canShare}
        onClick={openBroadcastCenter}
      >
        🖥
      </button>
      {live && (
        <button
          type="button"
          className="voice-controls__button voice-controls__button--leave"
          data-voice-action="stop-screen-share"
          aria-label="Yayını bitir"
          title="Yayını bitir"
          onClick={() => void stopScreenShare().catch(logFailure('[voice] ending the stream failed'))}
        >
          ⏹
        </button>
      )}
    </>
  );
}
