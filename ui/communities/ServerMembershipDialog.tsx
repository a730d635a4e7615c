import { useState, type FormEvent } from 'react';
import { useT } from '../i18n';
import { logFailure } from '../state/failureLog';
import type { Server } from '../state/records';
import { toast } from '../state/toastStore';
import { Modal } from './ChannelDialogs';
import { deleteConfirmed, endServerMembership, type MembershipEnd } from './serverMembership';

/** The leave or delete confirmation, the same from the dock and from the sidebar's server menu. */
export function ServerMembershipDialog({
  server,
  mode,
  onClose,
  onDone,
}: {
  server: Server;
  mode: MembershipEnd;
  onClose: () => void;
  onDone: () => void;
}) {
  const t = useT();
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const ready = mode === 'leave' || deleteConfirmed(server, typed);

  const confirm = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy || !ready) return;
    setBusy(true);
    try {
      await endServerMembership(server, mode);
    } catch (error) {
      logFailure(`[servers] ${mode} failed`)(error);
      toast.error(t(mode === 'delete' ? 'serverManage.error.delete' : 'serverManage.error.leave'));
      setBusy(false);
      return;
    }
    toast.success(t(mode === 'delete' ? 'serverManage.success.delete' : 'serverManage.success.leave'));
    onDone();
  };

  return (
    <Modal labelId="server-membership-title" busy={busy} onClose={onClose} className="server-membership">
      <form onSubmit={(event) => void confirm(event)} data-membership={mode}>
        <p className="modal__kicker">{t('serverManage.kicker')}</p>
        <h2 className="modal__title" id="server-membership-title">
          {t(mode === 'delete' ? 'serverManage.title.delete' : 'serverManage.title.leave')}
        </h2>
        <p className="modal__body">{t(mode === 'delete' ? 'serverManage.body.delete' : 'serverManage.body.leave')}</p>
        <div className="server-membership__card">
          <strong>{server.name}</strong>
          <span>{t(mode === 'delete' ? 'serverManage.detail.delete' : 'serverManage.detail.leave')}</span>
        </div>
        {mode === 'delete' && (
          <label className="sidebar-form__field">
            <span>{t('serverManage.confirmLabel')}</span>
            <input
              name="confirmation"
              autoFocus
              value={typed}
              placeholder={server.name}
              onChange={(event) => setTyped(event.target.value)}
            />
            <small>{t('serverManage.confirmHint', { name: server.name })}</small>
          </label>
        )}
        <div className="modal__actions">
          <button type="button" className="button button--secondary" disabled={busy} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--danger" data-action="confirm" disabled={busy || !ready}>
            {busy ? t('common.processing') : t(mode === 'delete' ? 'serverManage.action.delete' : 'serverManage.action.leave')}
          </button>
        </div>
      </form>
    </Modal>
  );
}
