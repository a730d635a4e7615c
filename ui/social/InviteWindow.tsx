import { useEffect, useState } from 'react';
import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import type { ServerInvite } from '../api/wire';
import { hasServerPermission } from '../communities/permissions';
import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import type { Server } from '../state/records';
import { settingsTime } from '../communities/settingsTimes';
import { InviteShare } from './InviteShare';
import { hasUseLimit } from './invites';
import { SocialModal } from './SocialPieces';

/** The invite window of the server menu: a fresh invite each time it opens or the switch moves. */
export function InviteWindow({ server, onClose }: { server: Server; onClose: () => void }) {
  const t = useT();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const mayCreate = hasServerPermission(server, userId, 'CreateInvites');
  const mayManage = hasServerPermission(server, userId, 'ManageInvites');
  const [permanent, setPermanent] = useState(false);
  const [invite, setInvite] = useState<ServerInvite | null>(null);
  const [preparing, setPreparing] = useState(mayCreate);
  const [error, setError] = useState<string | null>(mayCreate ? null : t('inviteModal.noPermission'));

  useEffect(() => {
    if (!mayCreate) return;
    let current = true;
    setPreparing(true);
    setInvite(null);
    setError(null);
    serverApi.createInvite(server.id, permanent).then(
      (created) => {
        if (!current) return;
        setInvite(created);
        setPreparing(false);
      },
      (failure: unknown) => {
        if (!current) return;
        setError(describeApiError(failure, 'invite.error.prepareFailed'));
        setPreparing(false);
      },
    );
    return () => {
      current = false;
    };
  }, [server.id, permanent, mayCreate]);

  let body: string;
  if (mayCreate && mayManage) body = t('inviteModal.manageBody');
  else if (mayCreate) body = t('inviteModal.createOnlyBody');
  else body = t('inviteModal.noPermission');
  let hint: string;
  if (!invite) hint = t('inviteModal.preparingBody');
  else if (invite.expiresAt) hint = t('inviteModal.expiryAt', { value: settingsTime(invite.expiresAt) });
  else hint = t('inviteModal.expiryUnlimited');

  return (
    <SocialModal labelId="invite-window-title" busy={false} onClose={onClose}>
      <div className="invite-window" data-invite-window={server.id} data-invite-code={invite?.code ?? ''}>
        <p className="modal__kicker">{t('inviteModal.kicker')}</p>
        <h2 className="modal__title" id="invite-window-title">
          {server.name}
        </h2>
        <p className="modal__body">{body}</p>
        <InviteShare
          code={invite?.code ?? null}
          codeLabel={<strong>{t('inviteModal.codeLabel')}</strong>}
          linkLabel={<strong>{t('inviteModal.linkLabel')}</strong>}
          pendingCode={t('inviteModal.preparingCode')}
          pendingLink={t('inviteModal.preparingLink')}
          notice={
            error && (
              <p className="member-card__muted" role="alert">
                {error}
              </p>
            )
          }
          actions={
            <button type="button" className="button" disabled={preparing} onClick={onClose}>
              {t('inviteModal.closeWindow')}
            </button>
          }
        >
          <p className="member-card__muted">{hint}</p>
          <div className="invite-window__chips">
            <span className="invite-chip">{t(permanent ? 'inviteModal.chipUnlimited' : 'inviteModal.chip24h')}</span>
            <span className="invite-chip">
              {invite && hasUseLimit(invite.maxUses)
                ? t('inviteModal.maxUses', { count: invite.maxUses })
                : t('inviteModal.unlimitedUses')}
            </span>
          </div>
          {mayCreate && mayManage && (
            <label className="invite-window__switch">
              <input
                type="checkbox"
                name="permanent"
                checked={permanent}
                disabled={preparing}
                onChange={(event) => setPermanent(event.target.checked)}
              />
              <strong>{t('inviteModal.toggleTitle')}</strong>
              <span className="member-card__muted"> {t('inviteModal.toggleBody')}</span>
            </label>
          )}
        </InviteShare>
      </div>
    </SocialModal>
  );
}
