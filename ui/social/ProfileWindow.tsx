import { useEffect, useState } from 'react';
import { describeApiError } from '../api/errors';
import { userApi } from '../api/userApi';
import type { ProfileSummary } from '../api/wire';
import { formatDate, formatNumber, formatRelativeTime, useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { useFriendsStore } from '../state/friendsStore';
import { useProfileStore } from '../state/memberCardStore';
import { usePresenceStore } from '../state/presenceStore';
import { useRealtimeStore } from '../state/realtimeStore';
import { memberLabel, ownShownPresence, type Role } from '../state/records';
import { selectMember, useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { translate } from '../i18n';
import { presenceOf } from './contacts';
import { Avatar, NoteField, RoleChips } from './MemberCards';
import { memberColor, memberRoles } from './memberGroups';
import { usePrivateNote } from './noteSaver';
import { busyMark, openDirectConversationNow, selectConversation, useSocialUiStore } from './socialActions';
import { SocialModal } from './SocialPieces';

type Tab = 'info' | 'servers' | 'friends';
const DEFAULT_BAND = '#5865f2';
const EMPTY_ROLES: Role[] = [];

/** Case and accents do not make a nickname different from the display name. */
function sameName(a: string, b: string): boolean {
  const plain = (text: string) => text.normalize('NFD').replace(/\p{M}/gu, '').toLocaleLowerCase();
  return plain(a) === plain(b);
}

function ProfileCard({ userId, serverId }: { userId: string; serverId: string | null }) {
  const t = useT();
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const member = useServerStore((state) => (serverId ? selectMember(state, serverId, userId) : undefined));
  const roles = useServerStore((state) => (serverId ? (state.roles[serverId] ?? EMPTY_ROLES) : EMPTY_ROLES));
  const friend = useFriendsStore((state) => state.friends.find((entry) => entry.userId === userId));
  const opening = useSocialUiStore((state) => !!state.busy[busyMark('message', userId)]);
  const preference = usePresenceStore((state) => state.preference);
  const hubStatus = useRealtimeStore((state) => state.status);
  const [summary, setSummary] = useState<ProfileSummary | null>(null);
  const [tab, setTab] = useState<Tab>('info');
  const { note, saver } = usePrivateNote(userId, 'profile.toast.noteSaveFailed');

  useEffect(() => {
    let current = true;
    userApi.getProfileSummary(userId).then(
      (answer) => current && setSummary(answer),
      (error: unknown) => {
        if (!current) return;
        toast.error(describeApiError(error, 'profile.toast.loadFailed'));
        useProfileStore.getState().closeProfile();
      },
    );
    return () => {
      current = false;
    };
  }, [userId]);

  const close = () => {
    void saver.save();
    useProfileStore.getState().closeProfile();
  };

  const isSelf = summary?.isCurrentUser ?? userId === selfId;
  const loading = summary === null;
  const title = loading
    ? t('profile.modal.loadingTitle')
    : (member ? memberLabel(member) : '') || summary.displayName || summary.username || t('profile.modal.userFallback');
  // One's own presence is what one chose, or offline while the hub is away, as everywhere else.
  const status = isSelf ? ownShownPresence(preference, hubStatus) : presenceOf(member?.status ?? summary?.status);
  const held = member ? memberRoles(member, roles) : [];
  const band = member ? (memberColor(member, roles) ?? DEFAULT_BAND) : DEFAULT_BAND;
  const nickname = member?.nickname?.trim() ?? '';
  const displayName = summary?.displayName ?? member?.displayName ?? '';
  const isFriend = summary?.isFriend ?? Boolean(friend);

  const sendMessage = async () => {
    const known = summary?.directConversationId ?? null;
    if (known) selectConversation(known);
    else if (!(await openDirectConversationNow(userId))) return;
    void saver.save();
    useProfileStore.getState().closeProfile();
  };

  let friendBadge: string | null = null;
  if (!loading && isFriend) {
    const since = summary.friendsSince ?? friend?.friendsSince ?? null;
    if (since === null) friendBadge = t('profile.badge.friend');
    else {
      const date = new Date(since);
      const value = Number.isNaN(date.getTime())
        ? t('common.unknown')
        : formatDate(date, { day: 'numeric', month: 'long', year: 'numeric' });
      friendBadge = t('profile.badge.friendSince', { value });
    }
  } else if (!loading && !isSelf) friendBadge = t('profile.badge.notFriend');

  return (
    <SocialModal labelId="profile-title" busy={false} onClose={close}>
      <div className="profile-window" data-profile={userId}>
        <div className="profile-window__band" style={{ background: band }}>
          {!isSelf && !summary?.isBot && (
            <button
              type="button"
              className="button button--primary"
              disabled={opening || loading}
              onClick={() => void sendMessage()}
            >
              {t(opening ? 'profile.modal.messageOpening' : 'profile.modal.message')}
            </button>
          )}
          <button
            type="button"
            className="icon-button"
            aria-label={t('profile.modal.closeAria')}
            title={t('common.close')}
            onClick={close}
          >
            ×
          </button>
        </div>
        <div className="profile-window__body">
          <Avatar url={member?.avatarUrl ?? summary?.avatarUrl ?? null} name={title === '' ? '?' : title} status={status} large />
          <h2 id="profile-title">
            {title}
            {summary?.isBot && <span className="member-row__bot">{t('common.botBadge')}</span>}
          </h2>
          {summary && <p className="member-card__muted">@{summary.username}</p>}
          {nickname && displayName && !sameName(nickname, displayName) && (
            <span className="profile-badge">{t('profile.modal.nicknameInServer', { value: nickname })}</span>
          )}
          <div className="profile-window__badges">
            {loading ? (
              <span className="member-card__muted">{t('profile.modal.loadingBadges')}</span>
            ) : (
              <>
                <span className="profile-badge">{t(`presence.${status}`)}</span>
                {friendBadge && <span className="profile-badge">{friendBadge}</span>}
                {member && (
                  <span className="profile-badge">
                    {t('profile.badge.inServer', { value: formatRelativeTime(member.joinedAt) })}
                  </span>
                )}
              </>
            )}
          </div>
          <div className="profile-window__tabs" role="tablist">
            {(['info', 'servers', 'friends'] as const).map((value) => (
              <button
                key={value}
                type="button"
                role="tab"
                className="button"
                aria-selected={tab === value}
                data-tab={value}
                onClick={() => setTab(value)}
              >
                {value === 'info'
                  ? t('profile.tab.info')
                  : value === 'servers'
                    ? t(isSelf ? 'profile.tab.servers' : 'profile.tab.mutualServers')
                    : t(isSelf ? 'profile.tab.friends' : 'profile.tab.mutualFriends')}
              </button>
            ))}
          </div>
          {tab === 'info' && (
            <>
              {held.length > 0 && (
                <>
                  <strong>{t('profile.section.serverRoles')}</strong>
                  <RoleChips roles={held} dot="#64748b" />
                </>
              )}
              <NoteField
                note={note}
                saver={saver}
                keys={{
                  title: 'profile.section.note',
                  hint: 'profile.section.noteVisibleOnlyToYou',
                  loading: 'profile.section.noteLoading',
                  placeholder: 'profile.section.notePlaceholder',
                  saving: 'profile.section.noteSaving',
                }}
              />
            </>
          )}
          {tab === 'servers' &&
            (loading ? (
              <p className="member-card__muted">{t('profile.section.serversLoading')}</p>
            ) : summary.mutualServers.length === 0 ? (
              <p className="member-card__muted">
                {t(isSelf ? 'profile.section.serversEmptySelf' : 'profile.section.serversEmptyOther')}
              </p>
            ) : (
              <ul className="profile-list">
                {summary.mutualServers.map((server) => (
                  <li key={server.serverId} data-mutual-server={server.serverId}>
                    <Avatar url={server.iconUrl} name={server.name} status={null} />
                    <span>{server.name}</span>
                    <span className="member-card__muted">
                      {translate('common.membersCount', { count: formatNumber(server.memberCount) })}
                    </span>
                  </li>
                ))}
              </ul>
            ))}
          {tab === 'friends' &&
            (loading ? (
              <p className="member-card__muted">{t('profile.section.friendsLoading')}</p>
            ) : summary.mutualFriends.length === 0 ? (
              <p className="member-card__muted">
                {t(isSelf ? 'profile.section.friendsEmptySelf' : 'profile.section.friendsEmptyOther')}
              </p>
            ) : (
              <ul className="profile-list">
                {summary.mutualFriends.map((person) => (
                  <li key={person.userId} data-mutual-friend={person.userId}>
                    <Avatar url={person.avatarUrl} name={person.displayName} status={null} />
                    <span>{person.displayName}</span>
                    <span className="member-card__muted">@{person.username}</span>
                  </li>
                ))}
              </ul>
            ))}
        </div>
      </div>
    </SocialModal>
  );
}

/** The full profile window; one at a time. */
export function ProfileWindow() {
  const request = useProfileStore((state) => state.request);
  if (!request) return null;
  return <ProfileCard key={request.userId} userId={request.userId} serverId={request.serverId} />;
}
