import { useEffect, useState } from 'react';
import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import type { ServerInvite } from '../api/wire';
import { hasServerPermission } from '../communities/permissions';
import { settingsTime } from '../communities/settingsTimes';
import { formatNumber, translate, useT, type TranslationKey } from '../i18n';
import { useAuthStore } from '../state/authStore';
import type { Server } from '../state/records';
import { toast } from '../state/toastStore';
import { CopyButton, InviteShare } from './InviteShare';
import { hasUseLimit, inviteWebLink, remainingLifetime } from './invites';
import './members.css';

type HistoryState =
  { status: 'loading' } | { status: 'failed'; text: string } | { status: 'ready'; invites: ServerInvite[]; now: number };

function accessKey(mayCreate: boolean, mayManage: boolean): TranslationKey {
  if (mayCreate && mayManage) return 'serverSettings.invites.access.createManage';
  return mayCreate ? 'serverSettings.invites.access.createOnly' : 'serverSettings.invites.access.manageOnly';
}

function accessBody(mayCreate: boolean, mayManage: boolean): TranslationKey {
  if (!mayCreate) return 'serverSettings.invites.createNoPermission';
  return mayManage ? 'serverSettings.invites.createManageBody' : 'serverSettings.invites.createOnlyBody';
}

/** The "Invites" tab: a new invite for anyone who may create one, the history for those who manage. */
export function InvitesTab({ server }: { server: Server }) {
  const t = useT();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const mayCreate = hasServerPermission(server, userId, 'CreateInvites');
  const mayManage = hasServerPermission(server, userId, 'ManageInvites');
  const [permanent, setPermanent] = useState(false);
  const [creating, setCreating] = useState(false);
  const [created, setCreated] = useState<ServerInvite | null>(null);
  const [history, setHistory] = useState<HistoryState>({ status: 'loading' });
  const [reloads, setReloads] = useState(0);
  const [deleting, setDeleting] = useState<string | null>(null);

  useEffect(() => {
    if (!mayManage) return;
    let current = true;
    serverApi.getInvites(server.id).then(
      (invites) => current && setHistory({ status: 'ready', invites: invites ?? [], now: Date.now() }),
      (error: unknown) =>
        current && setHistory({ status: 'failed', text: describeApiError(error, 'serverSettings.invitesLoadFailed') }),
    );
    return () => {
      current = false;
    };
  }, [server.id, mayManage, reloads]);

  const create = async () => {
    const unlimited = permanent && mayManage;
    setCreating(true);
    try {
      const invite = await serverApi.createInvite(server.id, unlimited);
      setCreated(invite);
      toast.success(
        translate(unlimited ? 'serverSettings.invites.createUnlimitedSuccess' : 'serverSettings.invites.create24hSuccess'),
      );
      if (mayManage) setReloads((count) => count + 1);
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.inviteCreateFailed'));
    } finally {
      setCreating(false);
    }
  };

  const remove = async (invite: ServerInvite) => {
    setDeleting(invite.id);
    try {
      await serverApi.deleteInvite(server.id, invite.id);
      setHistory((state) =>
        state.status === 'ready' ? { ...state, invites: state.invites.filter((entry) => entry.id !== invite.id) } : state,
      );
      setCreated((latest) => (latest?.id === invite.id ? null : latest));
      toast.info(translate('serverSettings.invites.deleteSuccess'));
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.inviteDeleteFailed'));
    } finally {
      setDeleting(null);
    }
  };

  const latest = created ?? (history.status === 'ready' ? (history.invites[0] ?? null) : null);
  let createLabel: TranslationKey = 'serverSettings.invites.create24h';
  if (creating) createLabel = 'serverSettings.invites.createBusy';
  else if (permanent && mayManage) createLabel = 'serverSettings.invites.createUnlimited';

  return (
    <div className="invites-tab" data-settings-tab="invites">
      <section className="invites-tab__create">
        <h4>{t('serverSettings.invites.createTitle')}</h4>
        <span className="invite-chip" data-invite-access>
          {t(accessKey(mayCreate, mayManage))}
        </span>
        <p className="modal__body">{t(accessBody(mayCreate, mayManage))}</p>
        {mayCreate && mayManage && (
          <label className="invite-window__switch">
            <input
              type="checkbox"
              name="permanent"
              checked={permanent}
              disabled={creating}
              onChange={(event) => setPermanent(event.target.checked)}
            />
            <strong>{t('serverSettings.invites.unlimitedTitle')}</strong>
            <span className="member-card__muted"> {t('serverSettings.invites.unlimitedBody')}</span>
          </label>
        )}
        {!mayCreate && <p className="member-card__muted">{t('serverSettings.invites.permissionHint')}</p>}
        <button
          type="button"
          className="button button--primary"
          data-invite-create
          disabled={!mayCreate || creating}
          onClick={() => void create()}
        >
          {t(createLabel)}
        </button>
      </section>
      {latest && (
        <section className="invites-tab__latest" data-invite-latest={latest.code}>
          <strong>{t('serverSettings.invites.latestLabel')}</strong>
          <InviteShare code={latest.code} />
        </section>
      )}
      {mayManage && (
        <section className="invites-tab__history">
          <h4>{t('serverSettings.invites.historyTitle')}</h4>
          <p className="modal__body">{t('serverSettings.invites.historyBody')}</p>
          {history.status === 'loading' && <p className="member-card__muted">{t('serverSettings.invites.loading')}</p>}
          {history.status === 'failed' && <p className="member-card__muted">{history.text}</p>}
          {history.status === 'ready' &&
            (history.invites.length === 0 ? (
              <p className="member-card__muted">{t('serverSettings.invites.empty')}</p>
            ) : (
              <ul className="settings-list" data-list="invites">
                {history.invites.map((invite) => (
                  <li key={invite.id} data-invite={invite.code}>
                    <strong className="invites-tab__code">{invite.code}</strong>
                    <span>{t('serverSettings.invites.createdBy', { value: invite.creatorDisplayName })}</span>
                    <span data-invite-status>
                      {t('serverSettings.invites.status', { value: remainingLifetime(invite.expiresAt, history.now) })}
                    </span>
                    <span data-invite-uses>
                      {t('serverSettings.invites.uses', {
                        used: formatNumber(invite.useCount),
                        max: hasUseLimit(invite.maxUses) ? formatNumber(invite.maxUses) : '',
                      })}
                    </span>
                    <span>{t('serverSettings.invites.createdAt', { value: settingsTime(invite.createdAt) })}</span>
                    <div className="invites-tab__actions">
                      <CopyButton text={inviteWebLink(invite.code)} labelKey="serverSettings.invites.linkShort" />
                      <CopyButton text={invite.code} labelKey="serverSettings.invites.codeShort" />
                      <button
                        type="button"
                        className="button button--danger"
                        data-invite-delete
                        disabled={deleting !== null}
                        onClick={() => void remove(invite)}
                      >
                        {t(deleting === invite.id ? 'serverSettings.invites.deleteBusy' : 'serverSettings.invites.delete')}
                      </button>
                    </div>
                  </li>
                ))}
              </ul>
            ))}
        </section>
      )}
    </div>
  );
}
