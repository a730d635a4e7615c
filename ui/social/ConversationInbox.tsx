import { useMemo, useState } from 'react';
import { formatDateTime, useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { selectSortedConversations, useConversationStore } from '../state/conversationStore';
import { useNotificationStore } from '../state/notificationStore';
import type { ConversationSummary, VoiceParticipant } from '../state/records';
import { useVoiceStore } from '../state/voiceStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import {
  type Contact,
  type InboxFilter,
  conversationTitle,
  initialOf,
  lastMessagePreview,
  matchesInbox,
  unreadByConversation,
} from './contacts';
import { PersonAvatar } from './SocialPieces';
import { selectConversation } from './socialActions';

const NO_PARTICIPANTS: VoiceParticipant[] = [];
const FILTERS: readonly InboxFilter[] = ['all', 'direct', 'group'];
const FILTER_KEYS = {
  all: 'social.inbox.filter.all',
  direct: 'social.inbox.filter.direct',
  group: 'social.inbox.filter.group',
} as const;

export const SHORT_DATE_TIME: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' };

function InboxEntry({
  summary,
  title,
  selected,
  unread,
}: {
  summary: ConversationSummary;
  title: string;
  selected: boolean;
  unread: number;
}) {
  const t = useT();
  const inVoice = useVoiceStore((state) => (state.conversationParticipants[summary.id] ?? NO_PARTICIPANTS).length);
  const preview = lastMessagePreview(summary);
  return (
    <li>
      <button
        type="button"
        className={`inbox-entry${selected ? ' inbox-entry--selected' : ''}`}
        aria-current={selected ? 'true' : undefined}
        data-conversation-entry={summary.id}
        onClick={() => selectConversation(summary.id)}
      >
        <span className="social-avatar social-avatar--initial" aria-hidden="true">
          {summary.type === 'group' ? 'GR' : initialOf(title)}
        </span>
        <span className="inbox-entry__text">
          <span className="inbox-entry__top">
            <strong className="inbox-entry__title">{title}</strong>
            <time className="inbox-entry__time">
              {formatDateTime(summary.lastMessageAt ?? summary.updatedAt, SHORT_DATE_TIME)}
            </time>
          </span>
          <span className="inbox-entry__meta">
            <span>{t(summary.type === 'group' ? 'social.inbox.groupLabel' : 'social.inbox.directLabel')}</span>
            {inVoice > 0 && <span className="chip chip--voice">{t('social.inbox.inVoiceCount', { count: inVoice })}</span>}
            {unread > 0 && (
              <span className="inbox-entry__badge" data-unread={unread}>
                {unread}
              </span>
            )}
          </span>
          <span className="inbox-entry__preview">{preview ?? t('social.inbox.noMessages')}</span>
        </span>
      </button>
    </li>
  );
}

/** The conversation inbox on the left of the friends workspace. */
export function ConversationInbox({ contact }: { contact: Contact | null }) {
  const t = useT();
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const conversations = useConversationStore(selectSortedConversations);
  const selectedId = useWorkspaceStore((state) => state.selectedConversationId);
  const notifications = useNotificationStore((state) => state.notifications);
  const participants = useVoiceStore((state) => state.conversationParticipants);
  const [query, setQuery] = useState('');
  const [filter, setFilter] = useState<InboxFilter>('all');

  const unread = useMemo(() => unreadByConversation(notifications), [notifications]);
  const titled = useMemo(
    () =>
      conversations.map((summary) => ({
        summary,
        title:
          conversationTitle(summary, selfId) ??
          t(summary.type === 'group' ? 'social.inbox.groupFallback' : 'social.inbox.directFallback'),
      })),
    [conversations, selfId, t],
  );
  const shown = titled.filter(({ summary, title }) => matchesInbox(summary, title, query, filter));
  const activeCount = conversations.filter((summary) => (participants[summary.id] ?? NO_PARTICIPANTS).length > 0).length;
  const showContact = contact !== null && selectedId === null;

  return (
    <aside className="workspace__channels social-inbox" aria-label={t('social.inbox.title')}>
      <header className="social-panel__header">
        <p className="kicker">{t('social.inbox.kicker')}</p>
        <h2>{t('social.inbox.title')}</h2>
        <p className="social-panel__subtitle">
          {conversations.length === 0
            ? t('social.inbox.emptySubtitle')
            : t('social.inbox.subtitle', { count: conversations.length, activeCount })}
        </p>
      </header>
      <input
        type="search"
        className="social-field"
        placeholder={t('social.inbox.searchPlaceholder')}
        aria-label={t('social.inbox.searchAria')}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="social-filters" role="group">
        {FILTERS.map((value) => (
          <button
            key={value}
            type="button"
            className={`social-filter${filter === value ? ' social-filter--active' : ''}`}
            aria-pressed={filter === value}
            onClick={() => setFilter(value)}
          >
            {t(FILTER_KEYS[value])}
          </button>
        ))}
      </div>
      <ul className="inbox-list">
        {showContact && (
          <li>
            <div className="inbox-entry inbox-entry--selected inbox-entry--draft" data-draft-contact={contact.userId}>
              <PersonAvatar url={contact.avatarUrl} name={contact.displayName} />
              <span className="inbox-entry__text">
                <strong className="inbox-entry__title">{contact.displayName}</strong>
                <span className="inbox-entry__meta">{t('social.inbox.newDirectMessage')}</span>
                <span className="inbox-entry__preview">{contact.sharedServerLabel}</span>
              </span>
            </div>
          </li>
        )}
        {shown.map(({ summary, title }) => (
          <InboxEntry
            key={summary.id}
            summary={summary}
            title={title}
            selected={summary.id === selectedId}
            unread={unread[summary.id] ?? 0}
          />
        ))}
      </ul>
      {shown.length === 0 && !showContact && (
        <div className="social-empty">
          <span className="social-empty__mark" aria-hidden="true">
            NS
          </span>
          <h3>{t(conversations.length > 0 ? 'social.inbox.noResultsTitle' : 'social.inbox.noConversationsTitle')}</h3>
          <p>{t(conversations.length > 0 ? 'social.inbox.noResultsBody' : 'social.inbox.noConversationsBody')}</p>
        </div>
      )}
    </aside>
  );
}
