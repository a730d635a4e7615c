import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { logFailure } from '../state/failureLog';
import type { Channel, VoiceParticipant } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useVoiceStore } from '../state/voiceStore';
import { avatarColour } from './voicePresentation';
import { joinVoiceChannel, leaveActiveVoiceSession } from './voiceSession';
import './voice.css';

const NO_MUTES: string[] = [];

/** Leaving from the stage first puts the user back on a text channel of the server. */
export function leaveFromView(channel: Channel): void {
  const servers = useServerStore.getState();
  const channels = servers.channels[channel.serverId] ?? [];
  const text =
    channels.find((item) => item.id === servers.activeTextChannelId && item.type === 'text') ??
    channels.find((item) => item.type === 'text');
  if (text) servers.setActiveChannel(text.id);
  void leaveActiveVoiceSession().catch(logFailure('[voice] leaving failed'));
}

function Tile({ person, locallyMuted }: { person: VoiceParticipant; locallyMuted: boolean }) {
  const t = useT();
  const ownId = useAuthStore((state) => state.user?.id ?? null);
  const ownAvatar = useAuthStore((state) => state.user?.avatarUrl ?? null);
  const memberAvatar = useServerStore((state) => {
    const serverId = state.activeServerId;
    return serverId ? (state.members[serverId]?.find((member) => member.userId === person.userId)?.avatarUrl ?? null) : null;
  });
  const avatar = person.avatarUrl ?? memberAvatar ?? (person.userId === ownId ? ownAvatar : null);
  const speaking = person.isSpeaking && !person.isMuted && !locallyMuted;
  const state = speaking
    ? t('voice.view.stateSpeaking')
    : locallyMuted
      ? t('voice.view.stateLocallyMuted')
      : person.isMuted
        ? t('voice.view.stateMicOff')
        : t('voice.view.stateReady');
  const note = locallyMuted
    ? t('voice.view.noteOnlyYouMuted')
    : person.isMuted
      ? t('voice.view.noteMicOff')
      : t('voice.view.noteLineOpen');
  return (
    <li
      className={`voice-tile${speaking ? ' voice-tile--speaking' : ''}`}
      data-voice-tile={person.userId}
      data-speaking={speaking}
      data-muted={person.isMuted}
    >
      <span className="voice-tile__avatar" style={avatar ? undefined : { background: avatarColour(person.userId) }}>
        {avatar ? <img src={avatar} alt="" /> : person.displayName.trim().slice(0, 1).toUpperCase()}
      </span>
      <strong className="voice-tile__name">{person.displayName}</strong>
      <span className="voice-tile__state">{state}</span>
      <span className="voice-tile__note">{note}</span>
    </li>
  );
}

/** The centre of the workspace while a voice channel is selected. */
export function VoiceView({ channel }: { channel: Channel }) {
  const t = useT();
  const connected = useVoiceStore((state) => state.activeScope === 'channel' && state.activeChannelId === channel.id);
  const connecting = useVoiceStore((state) => state.connecting);
  const participants = useVoiceStore((state) => state.participants);
  const localMuted = useSettingsStore((state) => state.localMutedUsersByServer[channel.serverId] ?? NO_MUTES);
  const focus = useServerStore(
    (state) => (state.channels[channel.serverId] ?? []).find((item) => item.type === 'text' && item.topic)?.topic ?? null,
  );
  const live = connected && !connecting;
  const chip = connecting ? t('voice.view.chipConnecting') : live ? t('voice.view.chipConnected') : t('voice.view.chipReady');
  return (
    <section className="voice-view" data-voice-view={channel.id} data-connected={live}>
      <header className="voice-view__header">
        <p className="kicker">{t('voice.view.kicker')}</p>
        <h1 className="workspace__channel-name">{channel.name}</h1>
        <p className="voice-view__focus">{channel.topic || focus || t('app.page.serverFocusDefault')}</p>
        <span className="voice-view__chip">{live ? t('voice.view.liveChip') : t('voice.view.idleChip')}</span>
        {live && (
          <button type="button" className="button" data-voice-view-leave onClick={() => leaveFromView(channel)}>
            {t('voice.view.leave')}
          </button>
        )}
      </header>
      <div className="voice-view__section">
        <h2>{t('voice.view.participantsTitle')}</h2>
        <p>
          {live ? t('voice.view.participantsConnected', { count: participants.length }) : t('voice.view.participantsPending')}
        </p>
        <span className="voice-view__chip" data-voice-state-chip>
          {chip}
        </span>
      </div>
      {live && participants.length > 0 ? (
        <ul className="voice-view__stage">
          {participants.map((person) => (
            <Tile key={person.userId} person={person} locallyMuted={localMuted.includes(person.userId)} />
          ))}
        </ul>
      ) : null}
      {live && participants.length <= 1 ? (
        <div className="voice-view__card" data-voice-card="alone">
          <p className="kicker">{t('voice.view.emptyKicker')}</p>
          <h3>{t('voice.view.emptyAlone')}</h3>
          <p>{t('voice.view.emptyJoined')}</p>
        </div>
      ) : null}
      {!live ? (
        <div className="voice-view__card" data-voice-card="ready">
          <p className="kicker">{t('voice.view.emptyKicker')}</p>
          <h3>{t('voice.view.emptyReady')}</h3>
          <p>{t('voice.view.emptyIdle')}</p>
          <button
            type="button"
            className="button button--primary"
            data-voice-join
            disabled={connecting}
            onClick={() => void joinVoiceChannel(channel.id).catch(logFailure('[voice] joining the voice channel failed'))}
          >
            {connecting ? t('voice.view.joining') : t('voice.view.join')}
          </button>
        </div>
      ) : (
        <div className="voice-view__card">
          <p className="kicker">{t('voice.view.controlsKicker')}</p>
          <h3>{t('voice.view.controlsTitle')}</h3>
          <p>{t('voice.view.controlsBody')}</p>
        </div>
      )}
    </section>
  );
}
