import { useState, type FormEvent } from 'react';
import { describeApiError } from '../api/errors';
import { useT } from '../i18n';
import { Modal } from './ChannelDialogs';
import { createServer, joinServerWithInput, MAX_SERVER_NAME_LENGTH } from './serverMembership';

/** The add button's window: create a server, or join one with an invite code. */
export function CreateServerDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  const [tab, setTab] = useState<'create' | 'join'>('create');
  const [name, setName] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (tab === 'create' ? name.trim() === '' : code.trim() === '') return;
    setBusy(true);
    setError(null);
    try {
      if (tab === 'create') await createServer(name);
      else await joinServerWithInput(code);
      onClose();
    } catch (failure) {
      setError(describeApiError(failure, tab === 'create' ? 'createServer.error.generic' : 'createServer.error.invalidInvite'));
      setBusy(false);
    }
  };

  const switchTab = (next: 'create' | 'join') => {
    setTab(next);
    setError(null);
  };

  return (
    <Modal labelId="create-server-title" busy={busy} onClose={onClose} className="server-create">
      <div className="server-create__tabs" role="tablist">
        {(['create', 'join'] as const).map((value) => (
          <button
            key={value}
            type="button"
            role="tab"
            aria-selected={tab === value}
            data-tab={value}
            onClick={() => switchTab(value)}
          >
            {t(value === 'create' ? 'createServer.modal.tabCreate' : 'createServer.modal.tabJoin')}
          </button>
        ))}
      </div>
      <form onSubmit={(event) => void submit(event)}>
        <p className="modal__kicker">
          {t(tab === 'create' ? 'createServer.modal.createKicker' : 'createServer.modal.joinKicker')}
        </p>
        <h2 className="modal__title" id="create-server-title">
          {t(tab === 'create' ? 'createServer.modal.createTitle' : 'createServer.modal.joinTitle')}
        </h2>
        <p className="modal__body">{t(tab === 'create' ? 'createServer.modal.createBody' : 'createServer.modal.joinBody')}</p>
        {tab === 'create' ? (
          <label className="sidebar-form__field">
            <span>{t('createServer.modal.nameLabel')}</span>
            <input
              name="serverName"
              autoFocus
              value={name}
              maxLength={MAX_SERVER_NAME_LENGTH}
              placeholder={t('createServer.modal.namePlaceholder')}
              onChange={(event) => setName(event.target.value.slice(0, MAX_SERVER_NAME_LENGTH))}
            />
          </label>
        ) : (
          <label className="sidebar-form__field">
            <span>{t('createServer.modal.joinCodeLabel')}</span>
            <input
              name="inviteCode"
              autoFocus
              value={code}
              placeholder={t('createServer.modal.joinCodePlaceholder')}
              onChange={(event) => setCode(event.target.value)}
            />
          </label>
        )}
        {error && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
        <div className="modal__actions">
          <button type="button" className="button button--secondary" disabled={busy} onClick={onClose}>
            {t('common.close')}
          </button>
          <button
            type="submit"
            className="button button--primary"
            data-action="submit"
            disabled={busy || (tab === 'create' ? name.trim() === '' : code.trim() === '')}
          >
            {tab === 'create'
              ? t(busy ? 'createServer.modal.creating' : 'createServer.modal.createSubmit')
              : t(busy ? 'createServer.modal.validating' : 'createServer.modal.joinSubmit')}
          </button>
        </div>
      </form>
    </Modal>
  );
}
