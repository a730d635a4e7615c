import { useEffect } from 'react';
import { joinChannel, leaveChannel } from '../realtime/signalr';
import type { Channel } from '../state/records';
import { Composer } from './Composer';
import { Timeline } from './Timeline';
import { TypingIndicator } from './TypingIndicator';
import './messaging.css';
import { logFailure } from '../state/failureLog';

/** A text channel in the centre: its header, timeline, typing line and composer. */
export function ChannelView({ channel }: { channel: Channel }) {
  const serverId = channel.serverId;

  useEffect(() => {
    void joinChannel(channel.id).catch(logFailure('[hub] joining the channel group failed'));
    return () => {
      void leaveChannel(channel.id).catch(logFailure('[hub] leaving the channel group failed'));
    };
  }, [channel.id]);

  return (
    <section className="channel-view" data-channel-view={channel.id}>
      <header className="channel-view__header">
        <h1 className="workspace__channel-name">#{channel.name}</h1>
        {channel.topic && <p className="channel-view__topic">{channel.topic}</p>}
      </header>
      <Timeline key={channel.id} serverId={serverId} channelId={channel.id} />
      <TypingIndicator scopeId={channel.id} />
      <Composer key={channel.id} serverId={serverId} channelId={channel.id} channelName={channel.name} />
    </section>
  );
}
