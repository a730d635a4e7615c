import { useEffect, useRef, useState } from 'react';
import { describeApiError } from '../api/errors';
import { messageApi } from '../api/messageApi';
import type { SearchResult } from '../api/wire';
import { formatDateTime, useT } from '../i18n';
import { useMessageStore } from '../state/messageStore';
import type { Message } from '../state/records';
import { memberList, useServerStore } from '../state/serverStore';
import { onPinsChanged } from './pinsSignal';

const NO_MEMBERS = memberList();
const PIN_TEXT_MAX = 160;
const SEARCH_EXCERPT_MAX = 180;
export const SEARCH_MIN_LENGTH = 3;
const PANEL_TIME = { day: '2-digit', month: 'short', hour: '2-digit', minute: '2-digit' } as const;

function cut(text: string, max: number): string {
  return text.length > max ? `${text.slice(0, max - 3)}...` : text;
}

function useSummary() {
  const t = useT();
  return (message: Message, max: number, given = '') => {
    if (given.trim() !== '') return given;
    const content = message.content.trim();
    if (content) return cut(content, max);
    const files = message.attachments?.length ?? 0;
    return files > 0 ? t('chat.attachmentCount', { count: files }) : t('chat.contentUnavailable');
  };
}

function jumpTo(message: Message, serverId: string) {
  useMessageStore.getState().queueJumpTarget({ serverId, channelId: message.channelId, messageId: message.id, source: 'reply' });
}

function timeOf(value: string | null | undefined, justNow: string): string {
  return value ? formatDateTime(value, PANEL_TIME) : justNow;
}

/** The pinned messages of a channel, loaded each time the panel opens and after every pin change. */
export function PinsPanel({ serverId, channelId, onClose }: { serverId: string; channelId: string; onClose: () => void }) {
  const t = useT();
  const summary = useSummary();
  const [pins, setPins] = useState<Message[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [reload, setReload] = useState(0);

  useEffect(() => onPinsChanged((changed) => changed === channelId && setReload((n) => n + 1)), [channelId]);

  useEffect(() => {
    let live = true;
    setPins(null);
    setError(null);
    messageApi
      .getPins(channelId)
      .then((list) => live && setPins(list))
      .catch((failure: unknown) => live && setError(describeApiError(failure, 'chat.pinsLoadFailed')));
    return () => {
      live = false;
    };
  }, [channelId, reload]);

  return (
    <aside className="side-panel" aria-label={t('chat.pins.panelTitle')} data-pins-panel>
      <header className="side-panel__header">
        <div>
          <p className="side-panel__kicker">{t('chat.pins.kicker')}</p>
          <h2>{t('chat.pins.panelTitle')}</h2>
          <p>{pins ? t('chat.pins.count', { count: pins.length }) : t('common.loading')}</p>
        </div>
        <button type="button" className="icon-button" aria-label={t('chat.pins.closeAria')} onClick={onClose}>
          ×
        </button>
      </header>
      {error ? (
        <div className="side-panel__error" role="alert">
          <strong>{t('chat.pins.errorTitle')}</strong>
          <p>{error}</p>
        </div>
      ) : pins === null ? (
        <p>{t('chat.pins.loading')}</p>
      ) : pins.length === 0 ? (
        <p>{t('chat.pins.empty')}</p>
      ) : (
        <ul className="side-panel__list">
          {pins.map((pin) => (
            <li key={pin.id}>
              <button
                type="button"
                className="side-panel__item"
                data-pin={pin.id}
                onClick={() => {
                  jumpTo(pin, serverId);
                  onClose();
                }}
              >
                <strong>{pin.authorDisplayName}</strong>
                <time>{timeOf(pin.pinnedAt ?? pin.createdAt, t('notifications.time.justNow'))}</time>
                <span>{summary(pin, PIN_TEXT_MAX)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}

interface SearchState {
  results: SearchResult[];
  cursor: string | null;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
}

const IDLE: SearchState = { results: [], cursor: null, loading: false, loadingMore: false, error: null };

/** Search of one channel: at once on every change of the query or author, stale answers dropped. */
export function SearchPanel({
  serverId,
  channelId,
  query,
  authorId,
  onAuthor,
  onClose,
}: {
  serverId: string;
  channelId: string;
  query: string;
  authorId: string;
  onAuthor: (authorId: string) => void;
  onClose: () => void;
}) {
  const t = useT();
  const summary = useSummary();
  const members = useServerStore((state) => state.members[serverId] ?? NO_MEMBERS);
  const [state, setState] = useState<SearchState>(IDLE);
  const latest = useRef(0);
  const trimmed = query.trim();
  const ready = trimmed.length >= SEARCH_MIN_LENGTH;

  useEffect(() => {
    const run = ++latest.current;
    if (!ready) {
      setState(IDLE);
      return;
    }
    setState({ ...IDLE, loading: true });
    messageApi
      .search(channelId, { q: trimmed, authorId: authorId || null })
      .then((page) => run === latest.current && setState({ ...IDLE, results: page.results, cursor: page.nextCursor }))
      .catch(
        (failure: unknown) =>
          run === latest.current && setState({ ...IDLE, error: describeApiError(failure, 'chat.searchLoadFailed') }),
      );
  }, [channelId, trimmed, authorId, ready]);

  const loadMore = () => {
    const run = latest.current;
    if (!state.cursor) return;
    setState((current) => ({ ...current, loadingMore: true }));
    messageApi
      .search(channelId, { q: trimmed, authorId: authorId || null, beforeMessageId: state.cursor })
      .then((page) => {
        if (run !== latest.current) return;
        setState((current) => {
          const known = new Set(current.results.map((result) => result.message.id));
          const fresh = page.results.filter((result) => !known.has(result.message.id));
          return { ...current, results: [...current.results, ...fresh], cursor: page.nextCursor, loadingMore: false };
        });
      })
      .catch((failure: unknown) => {
        if (run !== latest.current) return;
        setState((current) => ({
          ...current,
          loadingMore: false,
          error: describeApiError(failure, 'chat.searchLoadMoreFailed'),
        }));
      });
  };

  const people = [...members.toArray()].sort((a, b) => a.displayName.localeCompare(b.displayName));
  return (
    <aside className="side-panel" aria-label={t('chat.search.panelTitle')} data-search-panel>
      <header className="side-panel__header">
        <div>
          <p className="side-panel__kicker">{t('chat.search.kicker')}</p>
          <h2>{t('chat.search.panelTitle')}</h2>
          <p>{ready ? t('chat.search.resultsCount', { count: state.results.length }) : t('chat.search.minChars')}</p>
        </div>
        <button type="button" className="icon-button" aria-label={t('chat.search.closeAria')} onClick={onClose}>
          ×
        </button>
      </header>
      <label className="field">
        <span>{t('chat.search.authorFilter')}</span>
        <select value={authorId} onChange={(event) => onAuthor(event.target.value)}>
          <option value="">{t('chat.search.allUsers')}</option>
          {people.map((member) => (
            <option key={member.userId} value={member.userId}>
              {member.nickname || member.displayName}
            </option>
          ))}
        </select>
      </label>
      {!ready ? (
        <p>{t('chat.search.ready')}</p>
      ) : state.loading ? (
        <p>{t('chat.search.loading')}</p>
      ) : state.error && state.results.length === 0 ? (
        <div className="side-panel__error" role="alert">
          <strong>{t('chat.search.errorTitle')}</strong>
          <p>{state.error}</p>
        </div>
      ) : state.results.length === 0 ? (
        <p>{t('chat.search.empty')}</p>
      ) : (
        <>
          <ul className="side-panel__list">
            {state.results.map((result) => (
              <li key={result.message.id}>
                <button
                  type="button"
                  className="side-panel__item"
                  data-search-result={result.message.id}
                  onClick={() => {
                    jumpTo(result.message, serverId);
                    onClose();
                  }}
                >
                  <strong>{result.message.authorDisplayName}</strong>
                  <time>{timeOf(result.message.createdAt, t('notifications.time.justNow'))}</time>
                  <span>{summary(result.message, SEARCH_EXCERPT_MAX, result.excerpt)}</span>
                </button>
              </li>
            ))}
          </ul>
          {state.error && <p role="alert">{state.error}</p>}
          {state.cursor && (
            <button type="button" className="button button--ghost" disabled={state.loadingMore} onClick={loadMore}>
              {state.loadingMore ? t('common.loading') : t('chat.search.loadMore')}
            </button>
          )}
        </>
      )}
    </aside>
  );
}
