import { useConversationStore } from '../state/conversationStore';
import { useServerStore } from '../state/serverStore';
import { useVoiceStore } from '../state/voiceStore';
import { qualityBadge } from './voicePresentation';
import { ScreenShareButtons } from './ScreenShareButtons';
import { leaveActiveVoiceSession, toggleDeafen, toggleSelfMute } from './voiceSession';
import { logFailure } from '../state/failureLog';
import './voice.css';

const BAR_HEIGHTS = [5, 8, 11, 14];

/** Where the user is talking: "server / channel", or the call's name. */
function useLocationLabel(): string | null {
  const scope = useVoiceStore((state) => state.activeScope);
  const channelId = useVoiceStore((state) => state.activeChannelId);
  const conversationId = useVoiceStore((state) => state.activeConversationId);
  const channelLabel = useServerStore((state) => {
    if (!channelId) return null;
    for (const [serverId, channels] of Object.entries(state.channels)) {
      const channel = channels.find((item) => item.id === channelId);
      if (channel) {
        const server = state.servers.find((item) => item.id === serverId);
        return `${server?.name ?? ''} / ${channel.name}`;
      }
    }
    return null;
  });
  const conversationLabel = useConversationStore((state) => {
    if (!conversationId) return null;
    const conversation = state.summaries[conversationId];
    const name = conversation?.name?.trim();
    if (name) return name;
    const names = (conversation?.members ?? []).slice(0, 3).map((member) => member.displayName);
    return names.length > 0 ? names.join(', ') : 'Sesli sohbet';
  });
  if (scope === 'channel') return channelLabel;
  if (scope === 'conversation') return conversationLabel;
  return null;
}

export function VoiceQualityBadge() {
  const active = useVoiceStore((state) => state.activeScope !== null);
  const connecting = useVoiceStore((state) => state.connecting);
  const conversation = useVoiceStore((state) => state.activeScope === 'conversation');
  const quality = useVoiceStore((state) => state.connectionQuality);
  const badge = qualityBadge({ active, connecting, conversation }, quality);
  return (
    <span
      className={`voice-quality voice-quality--${badge.tone}`}
      title={badge.title}
      aria-label={badge.title}
      data-voice-quality={quality}
      data-bars={badge.bars}
    >
      {BAR_HEIGHTS.map((height, index) => (
        <span
          key={height}
          className={`voice-quality__bar${index < badge.bars ? ' voice-quality__bar--on' : ''}`}
          style={{ height }}
        />
      ))}
    </span>
  );
}

/** The session's buttons in the user panel; nothing while no session is active. */
export function VoiceControls() {
  const active = useVoiceStore((state) => state.activeScope !== null);
  const isMuted = useVoiceStore((state) => state.isMuted);
  const isDeafened = useVoiceStore((state) => state.isDeafened);
  const connecting = useVoiceStore((state) => state.connecting);
  const location = useLocationLabel();
  if (!active) return null;
  // The button labels are Turkish in both interface languages.
  return (
    <section className="voice-controls" data-voice-controls data-connecting={connecting}>
      <div className="voice-controls__status">
        <VoiceQualityBadge />
        <span className="voice-controls__location" data-voice-location>
          {location}
        </span>
      </div>
      <div className="voice-controls__buttons">
        <button
          type="button"
          className={`voice-controls__button${isMuted ? ' voice-controls__button--off' : ''}`}
          data-voice-action="mute"
          aria-pressed={isMuted}
          title={isMuted ? 'Mikrofonu aç' : 'Mikrofonu kapat'}
          aria-label={isMuted ? 'Mikrofonu aç' : 'Mikrofonu kapat'}
          onClick={toggleSelfMute}
        >
          🎙
        </button>
        <button
          type="button"
          className={`voice-controls__button${isDeafened ? ' voice-controls__button--off' : ''}`}
          data-voice-action="deafen"
          aria-pressed={isDeafened}
          title={isDeafened ? 'Sesi aç' : 'Sesi kapat'}
          aria-label={isDeafened ? 'Sesi aç' : 'Sesi kapat'}
          onClick={toggleDeafen}
        >
          🎧
        </button>
        <ScreenShareButtons />
        <button
          type="button"
          className="voice-controls__button voice-controls__button--leave"
          data-voice-action="leave"
          title="Ses kanalından ayrıl"
          aria-label="Ses kanalından ayrıl"
          onClick={() => void leaveActiveVoiceSession().catch(logFailure('[voice] leaving failed'))}
        >
          ✕
        </button>
      </div>
    </section>
  );
}
