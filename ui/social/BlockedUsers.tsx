import { formatDate, useT } from '../i18n';
import { useFriendsStore } from '../state/friendsStore';
import { PersonAvatar } from './SocialPieces';
import { busyMark, setBlocked, useSocialUiStore } from './socialActions';
import './social.css';

const SETTINGS_TEXTS = {
  blocked: 'app.page.blocked',
  unblocked: 'settings.toast.unblockSuccess',
  unblockFailed: 'settings.toast.unblockFailed',
} as const;

/** The people the user blocked, each with the date and a way to lift the block (profile settings). */
export function BlockedUsers() {
  const t = useT();
  const blocked = useFriendsStore((state) => state.blockedUsers);
  const busy = useSocialUiStore((state) => state.busy);
  return (
    <section className="settings-window__section" data-section="blocked">
      <div className="settings-window__section-head">
        <strong>{t('settings.profile.blockedTitle')}</strong>
        <span className="chip" data-blocked-count={blocked.length}>
          {t('common.peopleCount', { count: blocked.length })}
        </span>
      </div>
      <p className="modal__body">{t('settings.profile.blockedSubtitle')}</p>
      {blocked.length === 0 ? (
        <p className="social-hint">{t('settings.profile.blockedEmpty')}</p>
      ) : (
        <ul className="person-list" data-list="blocked">
          {blocked.map((entry) => {
            const running = !!busy[busyMark('block', entry.userId)];
            const at = Number.isNaN(Date.parse(entry.blockedAt)) ? entry.blockedAt : formatDate(entry.blockedAt);
            return (
              <li key={entry.userId} className="person-card" data-user-id={entry.userId}>
                <PersonAvatar url={entry.avatarUrl} name={entry.displayName} />
                <div className="person-card__text">
                  <strong className="person-card__name">{entry.displayName}</strong>
                  <span className="person-card__handle">@{entry.username}</span>
                  <span className="person-card__meta">{t('settings.profile.blockedAt', { value: at })}</span>
                </div>
                <div className="person-card__actions">
                  <button
                    type="button"
                    className="button button--ghost"
                    disabled={running}
                    onClick={() => void setBlocked(entry.userId, entry.displayName, false, SETTINGS_TEXTS)}
                  >
                    {t(running ? 'settings.profile.unblocking' : 'settings.profile.unblock')}
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
