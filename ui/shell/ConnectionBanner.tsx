import { useEffect, useState } from 'react';
import { useT } from '../i18n';
import { useRealtimeStore } from '../state/realtimeStore';
import { logFailure } from '../state/failureLog';

/** Shown while signed in and the live connection is not up. */
export function ConnectionBanner() {
  const t = useT();
  const status = useRealtimeStore((state) => state.status);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (status !== 'connecting') setBusy(false);
  }, [status]);

  if (status === 'connected') return null;
  const connecting = status === 'connecting';
  const reconnect = () => {
    setBusy(true);
    // The hub's code comes with the workspace's chunk, which a signed-in page has asked for.
    import('./workspaceWiring')
      .then((module) => module.restartSignalR())
      .catch(logFailure('[hub] reconnect from the banner failed'))
      .finally(() => setBusy(false));
  };
  return (
    <div className={`connection-banner connection-banner--${connecting ? 'sync' : 'offline'}`} role="status">
      <span className="connection-banner__note">{connecting ? 'sync' : 'offline'}</span>
      <div className="connection-banner__text">
        <strong>{connecting ? t('connection.reconnectingTitle') : t('connection.disconnectedTitle')}</strong>
        <span>{connecting ? t('connection.reconnectingBody') : t('connection.disconnectedBody')}</span>
      </div>
      {connecting ? (
        <button type="button" className="button button--secondary" disabled>
          {t('connection.connecting')}
        </button>
      ) : (
        <button type="button" className="button button--secondary" disabled={busy} onClick={reconnect}>
          {busy ? t('connection.connecting') : t('connection.reconnect')}
        </button>
      )}
    </div>
  );
}
