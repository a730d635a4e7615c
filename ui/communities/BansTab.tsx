import { useEffect, useState } from 'react';
import { describeApiError } from '../api/errors';
import { refreshServerSnapshot } from '../api/serverSnapshot';
import { serverApi } from '../api/serverApi';
import type { ServerBan } from '../api/wire';
import { formatNumber, translate, useT } from '../i18n';
import { logFailure } from '../state/failureLog';
import type { Server } from '../state/records';
import { toast } from '../state/toastStore';
import { settingsTime } from './settingsTimes';

type BansState = { status: 'loading' } | { status: 'failed'; text: string } | { status: 'ready'; bans: ServerBan[] };

/** The "Bans" tab: every ban of the server, active ones with lifting, lifted ones as an archive. */
export function BansTab({ server }: { server: Server }) {
  const t = useT();
  const [state, setState] = useState<BansState>({ status: 'loading' });
  const [lifting, setLifting] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    serverApi.getBans(server.id).then(
      (bans) => current && setState({ status: 'ready', bans: bans ?? [] }),
      (error: unknown) =>
        current && setState({ status: 'failed', text: describeApiError(error, 'serverSettings.bansLoadFailed') }),
    );
    return () => {
      current = false;
    };
  }, [server.id]);

  const lift = async (ban: ServerBan) => {
    setLifting(ban.id);
    try {
      await serverApi.clearMemberBan(server.id, ban.userId);
      const liftedAt = new Date().toISOString();
      setState((current) =>
        current.status === 'ready'
          ? {
              ...current,
              bans: current.bans.map((entry) => (entry.id === ban.id ? { ...entry, isActive: false, liftedAt } : entry)),
            }
          : current,
      );
      toast.success(translate('serverSettings.bans.liftSuccess', { name: ban.displayName }));
      void refreshServerSnapshot(server.id).catch(logFailure('[moderation] refresh after lifting a ban failed'));
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.banLiftFailed'));
    } finally {
      setLifting(null);
    }
  };

  const active = state.status === 'ready' ? state.bans.filter((ban) => ban.isActive).length : 0;
  return (
    <div className="bans-tab" data-settings-tab="bans">
      <h4>{t('serverSettings.bans.title')}</h4>
      <p className="modal__body">{t('serverSettings.bans.body')}</p>
      <span className="invite-chip">{t('serverSettings.bans.activeCount', { count: formatNumber(active) })}</span>
      {state.status === 'loading' && <p className="member-card__muted">{t('serverSettings.bans.loading')}</p>}
      {state.status === 'failed' && <p className="member-card__muted">{state.text}</p>}
      {state.status === 'ready' &&
        (state.bans.length === 0 ? (
          <p className="member-card__muted">{t('serverSettings.bans.empty')}</p>
        ) : (
          <ul className="settings-list" data-list="bans">
            {state.bans.map((ban) => (
              <li
                key={ban.id}
                className={ban.isActive ? '' : 'settings-list__archived'}
                data-ban={ban.userId}
                data-active={ban.isActive}
              >
                <strong>{ban.displayName}</strong>
                <span className="member-card__muted">@{ban.username}</span>
                <span>{t('serverSettings.bans.createdBy', { value: ban.actorDisplayName ?? '' })}</span>
                <span>
                  {t('serverSettings.bans.status', {
                    value: t(ban.isActive ? 'serverSettings.bans.statusActive' : 'serverSettings.bans.statusLifted'),
                  })}
                </span>
                <span>{t('serverSettings.bans.createdAt', { value: settingsTime(ban.createdAt) })}</span>
                {ban.liftedAt && <span>{t('serverSettings.bans.liftedAt', { value: settingsTime(ban.liftedAt) })}</span>}
                {ban.reason && <span data-ban-reason>{t('serverSettings.bans.reason', { value: ban.reason })}</span>}
                {ban.isActive ? (
                  <button type="button" className="button" disabled={lifting !== null} onClick={() => void lift(ban)}>
                    {t(lifting === ban.id ? 'serverSettings.bans.lifting' : 'serverSettings.bans.lift')}
                  </button>
                ) : (
                  <span className="invite-chip">{t('serverSettings.bans.archive')}</span>
                )}
              </li>
            ))}
          </ul>
        ))}
    </div>
  );
}
