import { useEffect } from 'react';
import { useT } from '../i18n';
import { joinChannel, leaveChannel } from '../realtime/signalr';
import { useAuthStore } from '../state/authStore';
import type { Channel } from '../state/records';
import { selectActiveServer, useServerStore } from '../state/serverStore';
import { mayManageMessages, maySendMessages } from './channelPermissions';
import { Composer } from './Composer';
import { Timeline } from './Timeline';
import { TypingIndicator } from './TypingIndicator';
import './messaging.css';

/** A text channel in the centre: its header, timeline, typing line and composer. */
export function ChannelView({ channel }: { channel: Channel }) {
  const t = useT();
  const server = useServerStore((state) => state.servers.find((item) => item.id === channel.serverId) ?? selectActiveServer(state));
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const serverId = channel.serverId;

  useEffect(() => {
    void joinChannel(channel.id).catch(() => {});
    return () => {
      void leaveChannel(channel.id).catch(() => {});
    };
  }, [channel.id]);

  const canSend = maySendMessages(server, channel, userId);
  return (
    <section className="channel-view" data-channel-view={channel.id}>
      <header className="channel-view__header">
        <h1 className="workspace__channel-name">#{channel.name}</h1>
        {channel.topic && <p className="channel-view__topic">{channel.topic}</p>}
      </header>
      <Timeline key={channel.id} serverId={serverId} channelId={channel.id} mayManageMessages={mayManageMessages(server, channel, userId)} />
      <TypingIndicator scopeId={channel.id} />
      {canSend ? (
        <Composer key={channel.id} serverId={serverId} channelId={channel.id} channelName={channel.name} />
      ) : (
        <p className="channel-view__read-only" data-read-only="true">
          {t('chat.noSendPermission')}
        </p>
      )}
    </section>
  );
}
