import { useMemo } from 'react';
import { formatDateTime, useT } from '../i18n';
import { useFriendsStore } from '../state/friendsStore';
import type { FriendRequest, UserSearchResult } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { type Contact, compareContacts, initialOf } from './contacts';
import { SHORT_DATE_TIME } from './ConversationInbox';
import { PersonCard, PresenceLabel } from './SocialPieces';
import {
  acceptFriendRequest,
  busyMark,
  cancelFriendRequest,
  changeSearchQuery,
  SEARCH_MIN_CHARS,
  openDirectConversation,
  rejectFriendRequest,
  removeFriend,
  sendFriendRequest,
  useSocialUiStore,
} from './socialActions';

function useBusy(action: string, id: string | null): boolean {
  return useSocialUiStore((state) => (id ? !!state.busy[busyMark(action, id)] : false));
}

function SearchResultActions({ result }: { result: UserSearchResult }) {
  const t = useT();
  const friend = useFriendsStore((state) => state.friends.find((entry) => entry.userId === result.userId));
  const sending = useBusy('send', result.userId);
  const accepting = useBusy('accept', result.friendshipId);
  const rejecting = useBusy('reject', result.friendshipId);
  const cancelling = useBusy('cancel', result.friendshipId);
  switch (result.relationshipState) {
    case 'friends':
      return (
        <button
          type="button"
          className="button button--primary"
          onClick={() => openDirectConversation({ ...result, directConversationId: friend?.directConversationId })}
        >
          {t(friend?.directConversationId ? 'social.actions.open' : 'social.actions.startMessage')}
        </button>
      );
    case 'blocked':
      return <span className="chip">{t('social.state.blocked')}</span>;
    case 'incoming':
      if (!result.friendshipId) return null;
      return (
        <>
          <button
            type="button"
            className="button button--primary"
            disabled={accepting}
            onClick={() => void acceptFriendRequest(result.friendshipId!, result.userId)}
          >
            {t(accepting ? 'social.actions.accepting' : 'social.actions.accept')}
          </button>
          <button
            type="button"
            className="button button--ghost"
            disabled={rejecting}
            onClick={() => void rejectFriendRequest(result.friendshipId!)}
          >
            {t('social.actions.reject')}
          </button>
        </>
      );
    case 'outgoing':
      if (!result.friendshipId) return null;
      return (
        <button
          type="button"
          className="button button--ghost"
          disabled={cancelling}
          onClick={() => void cancelFriendRequest(result.friendshipId!)}
        >
          {t(cancelling ? 'social.actions.cancelling' : 'social.actions.cancel')}
        </button>
      );
    default:
      return (
        <button
          type="button"
          className="button button--primary"
          disabled={sending}
          onClick={() => void sendFriendRequest(result.userId)}
        >
          {t(sending ? 'social.actions.sendingRequest' : 'social.actions.sendRequest')}
        </button>
      );
  }
}

function RequestCard({ request, incoming }: { request: FriendRequest; incoming: boolean }) {
  const t = useT();
  const accepting = useBusy('accept', request.friendshipId);
  const rejecting = useBusy('reject', request.friendshipId);
  const cancelling = useBusy('cancel', request.friendshipId);
  return (
    <PersonCard
      person={request.user}
      meta={
        <>
          {' / '}
          <time>{formatDateTime(request.createdAt, SHORT_DATE_TIME)}</time>
        </>
      }
    >
      {incoming ? (
        <>
          <button
            type="button"
            className="button button--primary"
            disabled={accepting}
            onClick={() => void acceptFriendRequest(request.friendshipId, request.user.userId)}
          >
            {t(accepting ? 'social.actions.accepting' : 'social.actions.accept')}
          </button>
          <button
            type="button"
            className="button button--ghost"
            disabled={rejecting}
            onClick={() => void rejectFriendRequest(request.friendshipId)}
          >
            {t('social.actions.reject')}
          </button>
        </>
      ) : (
        <>
          <span className="chip">{t('social.state.pending')}</span>
          <button
            type="button"
            className="button button--ghost"
            disabled={cancelling}
            onClick={() => void cancelFriendRequest(request.friendshipId)}
          >
            {t(cancelling ? 'social.actions.cancelling' : 'social.actions.cancel')}
          </button>
        </>
      )}
    </PersonCard>
  );
}

function PeopleSearch() {
  const t = useT();
  const query = useFriendsStore((state) => state.searchQuery);
  const results = useFriendsStore((state) => state.searchResults);
  const loading = useFriendsStore((state) => state.searchLoading);
  const short = query.trim().length < SEARCH_MIN_CHARS;
  return (
    <section className="social-section" data-section="find-user">
      <p className="kicker">{t('social.conversationPanel.findUserKicker')}</p>
      <h3>{t('social.conversationPanel.findUserTitle')}</h3>
      <input
        type="search"
        className="social-field"
        placeholder={t('social.search.placeholder')}
        aria-label={t('social.search.aria')}
        value={query}
        onChange={(event) => changeSearchQuery(event.target.value)}
      />
      {short ? (
        <p className="social-hint">{t('social.search.minChars')}</p>
      ) : loading ? (
        <p className="social-hint">{t('social.search.loading')}</p>
      ) : results.length === 0 ? (
        <p className="social-hint">{t('social.search.noResults')}</p>
      ) : (
        <ul className="person-list" data-list="search-results">
          {results.map((result) => (
            <PersonCard key={result.userId} person={result}>
              <SearchResultActions result={result} />
            </PersonCard>
          ))}
        </ul>
      )}
    </section>
  );
}

function FriendList() {
  const t = useT();
  const friends = useFriendsStore((state) => state.friends);
  const sorted = useMemo(() => friends.slice().sort(compareContacts), [friends]);
  if (sorted.length === 0) return null;
  return (
    <section className="social-section" data-section="friends">
      <p className="kicker">{t('social.groupPicker.friendsKicker')}</p>
      <h3>{t('common.peopleCount', { count: sorted.length })}</h3>
      <ul className="person-list" data-list="friends">
        {sorted.map((friend) => (
          <PersonCard key={friend.userId} person={friend}>
            <button type="button" className="button button--ghost" onClick={() => openDirectConversation(friend)}>
              {t(friend.directConversationId ? 'social.actions.open' : 'social.actions.message')}
            </button>
          </PersonCard>
        ))}
      </ul>
    </section>
  );
}

function SelectedPerson({ contact }: { contact: Contact }) {
  const t = useT();
  const removing = useBusy('remove', contact.userId);
  return (
    <section className="social-section" data-section="selected-person" data-user-id={contact.userId}>
      <p className="kicker">{t('social.conversationPanel.selectedKicker')}</p>
      <h3>{t('social.conversationPanel.sharedServersTitle')}</h3>
      <p>
        <strong>{contact.displayName}</strong> <PresenceLabel status={contact.status} />
      </p>
      {contact.isFriend && (
        <button
          type="button"
          className="button button--ghost button--danger"
          disabled={removing}
          onClick={() => void removeFriend(contact.userId)}
        >
          {t(removing ? 'social.actions.removingFriend' : 'social.actions.removeFriend')}
        </button>
      )}
      {contact.sharedServers.length === 0 ? (
        <p className="social-hint">
          {t(contact.isFriend ? 'social.conversationPanel.noSharedServerFriend' : 'social.conversationPanel.noSharedServerUser')}
        </p>
      ) : (
        <ul className="shared-servers">
          {contact.sharedServers.map((server) => (
            <li key={server.id} className="shared-server">
              {server.iconUrl ? (
                <img className="social-avatar social-avatar--small" src={server.iconUrl} alt="" />
              ) : (
                <span className="social-avatar social-avatar--small social-avatar--initial">{initialOf(server.name)}</span>
              )}
              <span>{server.name}</span>
              <span className="social-hint">
                {t('social.conversationPanel.sharedServerMembers', { count: server.memberCount })}
              </span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/** The friend tools on the right of the friends workspace. */
export function FriendTools({ contact }: { contact: Contact | null }) {
  const t = useT();
  const incoming = useFriendsStore((state) => state.incomingRequests);
  const outgoing = useFriendsStore((state) => state.outgoingRequests);
  // Shared servers come from loaded member lists; reading the store keeps them current.
  useServerStore((state) => state.members);
  return (
    <aside className="workspace__members social-tools" aria-label={t('social.conversationPanel.title')}>
      <header className="social-panel__header">
        <p className="kicker">{t('social.conversationPanel.kicker')}</p>
        <h2>{t('social.conversationPanel.title')}</h2>
        <p className="social-panel__subtitle">{t('social.conversationPanel.subtitle')}</p>
      </header>
      <section className="social-section" data-section="new-group">
        <p className="kicker">{t('social.conversationPanel.quickActionKicker')}</p>
        <h3>{t('social.conversationPanel.newGroupTitle')}</h3>
        <button
          type="button"
          className="button button--primary"
          onClick={() => useSocialUiStore.getState().openPicker({ mode: 'create' })}
        >
          {t('social.actions.createGroup')}
        </button>
        <p className="social-hint">{t('social.conversationPanel.newGroupBody')}</p>
      </section>
      <section className="social-section" data-section="safety">
        <p className="kicker">{t('social.conversationPanel.safetyKicker')}</p>
        <h3>{t('social.conversationPanel.safetyTitle')}</h3>
        <p className="social-note">
          <strong>{t('social.conversationPanel.safetyPrivacyLabel')}</strong> {t('social.conversationPanel.safetyPrivacyBody')}
        </p>
        <p className="social-note">
          <strong>{t('social.conversationPanel.safetyModerationLabel')}</strong>{' '}
          {t('social.conversationPanel.safetyModerationBody')}
        </p>
      </section>
      <PeopleSearch />
      {incoming.length > 0 && (
        <section className="social-section" data-section="incoming">
          <p className="kicker">{t('social.conversationPanel.incomingKicker')}</p>
          <h3>{t('social.conversationPanel.incomingCount', { count: incoming.length })}</h3>
          <ul className="person-list">
            {incoming.map((request) => (
              <RequestCard key={request.friendshipId} request={request} incoming />
            ))}
          </ul>
        </section>
      )}
      {outgoing.length > 0 && (
        <section className="social-section" data-section="outgoing">
          <p className="kicker">{t('social.conversationPanel.outgoingKicker')}</p>
          <h3>{t('social.conversationPanel.outgoingCount', { count: outgoing.length })}</h3>
          <ul className="person-list">
            {outgoing.map((request) => (
              <RequestCard key={request.friendshipId} request={request} incoming={false} />
            ))}
          </ul>
        </section>
      )}
      {contact && <SelectedPerson contact={contact} />}
      <FriendList />
    </aside>
  );
}
