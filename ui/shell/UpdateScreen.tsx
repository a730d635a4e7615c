import { useT } from '../i18n';
import type { UpdateGate } from './updateGate';

interface UpdateScreenProps {
  gate: UpdateGate;
  onRetry: () => void;
  onSkip: () => void;
}

export function UpdateScreen({ gate, onRetry, onSkip }: UpdateScreenProps) {
  const t = useT();
  const percent = gate.progress === null ? null : Math.round(gate.progress * 100);
  const title =
    gate.phase === 'checking'
      ? t('app.updater.prepareTitle')
      : gate.phase === 'error'
        ? t('app.updater.errorTitle')
        : t('app.updater.installingTitle', { version: gate.version ?? '' });
  const detail = gate.detail?.key ? t(gate.detail.key, gate.detail.params) : (gate.detail?.text ?? '');
  const status =
    gate.phase === 'checking'
      ? t('app.updater.metaChecking')
      : gate.phase === 'error'
        ? t('app.updater.metaError')
        : percent === null
          ? t('app.updater.metaPreparing')
          : t('app.updater.metaProgress', { value: percent });

  return (
    <section className="update-screen" aria-live="polite">
      <div className="update-screen__card">
        <span className="brand-mark" aria-hidden="true">
          M
        </span>
        <h1 className="update-screen__title">{title}</h1>
        <p className="update-screen__detail">{detail}</p>
        <div
          className={`progress${percent === null ? ' progress--indeterminate' : ''}`}
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent ?? undefined}
        >
          <div className="progress__fill" style={percent === null ? undefined : { width: `${Math.max(8, percent)}%` }} />
        </div>
        <p className="update-screen__status">{status}</p>
        {(gate.phase === 'error' || gate.phase === 'checking') && (
          <div className="update-screen__actions">
            {gate.phase === 'error' && (
              <button type="button" className="button button--primary" onClick={onRetry}>
                {t('common.retry')}
              </button>
            )}
            <button type="button" className="button button--secondary" onClick={onSkip}>
              {t('app.updater.skip')}
            </button>
          </div>
        )}
      </div>
    </section>
  );
}
