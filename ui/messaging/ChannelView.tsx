import { useEffect, useState, type DragEvent } from 'react';
import { useT } from '../i18n';
import { joinChannel, leaveChannel } from '../realtime/signalr';
import type { Channel } from '../state/records';
import { Composer } from './Composer';
import { Timeline } from './Timeline';
import { TypingIndicator } from './TypingIndicator';
import { TimeoutNotice } from '../social/TimeoutNotice';
import './messaging.css';
import { logFailure } from '../state/failureLog';
import { attachFiles, carriesFiles, filesOf } from './Attachments';
import { onDemand } from './onDemand';

// Search and pins are opened by few and rarely; their code arrives on first use (or on intent).
const panelPlaceholder = <aside className="side-panel" aria-busy="true" />;
const SearchPanel = onDemand(() => import('./ChannelPanels').then((module) => module.SearchPanel), panelPlaceholder);
const PinsPanel = onDemand(() => import('./ChannelPanels').then((module) => module.PinsPanel), panelPlaceholder);

/** A text channel in the centre: its header, timeline, typing line and composer. */
export function ChannelView({ channel }: { channel: Channel }) {
  const t = useT();
  const serverId = channel.serverId;
  // Enter and leave fire for every child the drag crosses: the overlay stays while any is entered.
  const [drags, setDrags] = useState(0);

  const [pinsOpen, setPinsOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [authorId, setAuthorId] = useState('');
  const searching = query.trim() !== '' || authorId !== '';

  useEffect(() => {
    setDrags(0);
    setPinsOpen(false);
    setQuery('');
    setAuthorId('');
  }, [channel.id]);

  const closeSearch = () => {
    setQuery('');
    setAuthorId('');
  };

  const dragEnter = (event: DragEvent) => {
    if (!carriesFiles(event.dataTransfer)) return;
    event.preventDefault();
    setDrags((count) => count + 1);
  };
  const dragLeave = (event: DragEvent) => {
    if (!carriesFiles(event.dataTransfer)) return;
    setDrags((count) => Math.max(0, count - 1));
  };
  const dragOver = (event: DragEvent) => {
    if (!carriesFiles(event.dataTransfer)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  };
  const drop = (event: DragEvent) => {
    if (!carriesFiles(event.dataTransfer)) return;
    event.preventDefault();
    setDrags(0);
    attachFiles(channel.id, filesOf(event.dataTransfer));
  };

  useEffect(() => {
    void joinChannel(channel.id).catch(logFailure('[hub] joining the channel group failed'));
    return () => {
      void leaveChannel(channel.id).catch(logFailure('[hub] leaving the channel group failed'));
    };
  }, [channel.id]);

  return (
    <section
      className="channel-view"
      data-channel-view={channel.id}
      onDragEnter={dragEnter}
      onDragLeave={dragLeave}
      onDragOver={dragOver}
      onDrop={drop}
    >
      <header className="channel-view__header">
        <h1 className="workspace__channel-name">#{channel.name}</h1>
        {channel.topic && <p className="channel-view__topic">{channel.topic}</p>}
        <div className="channel-view__tools">
          <button
            type="button"
            className={`icon-button${pinsOpen ? ' icon-button--active' : ''}`}
            aria-label={t('chat.pins.title')}
            title={t('chat.pins.title')}
            aria-pressed={pinsOpen}
            onPointerEnter={PinsPanel.preload}
            onFocus={PinsPanel.preload}
            onClick={() => setPinsOpen((open) => !open)}
          >
            📌
          </button>
          <div className="channel-view__search">
            <input
              type="search"
              value={query}
              placeholder={t('chat.search.placeholder')}
              aria-label={t('chat.search.placeholder')}
              onFocus={SearchPanel.preload}
              onChange={(event) => setQuery(event.target.value)}
            />
            {query !== '' && (
              <button type="button" className="icon-button" aria-label={t('chat.search.clear')} onClick={() => setQuery('')}>
                ×
              </button>
            )}
          </div>
        </div>
      </header>
      <div className="channel-view__body">
        <div className="channel-view__main">
          <Timeline key={channel.id} serverId={serverId} channelId={channel.id} />
          <TypingIndicator scopeId={channel.id} />
          <TimeoutNotice serverId={serverId} />
          {drags > 0 && (
            <div className="drop-overlay" data-drop-overlay>
              <strong>{t('chat.drop.title')}</strong>
              <span>{t('chat.drop.body')}</span>
            </div>
          )}
          <Composer key={channel.id} serverId={serverId} channelId={channel.id} channelName={channel.name} />
        </div>
        {searching ? (
          <SearchPanel
            serverId={serverId}
            channelId={channel.id}
            query={query}
            authorId={authorId}
            onAuthor={setAuthorId}
            onClose={closeSearch}
          />
        ) : (
          pinsOpen && <PinsPanel serverId={serverId} channelId={channel.id} onClose={() => setPinsOpen(false)} />
        )}
      </div>
    </section>
  );
}
