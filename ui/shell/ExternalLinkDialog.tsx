import { useEffect, useRef, useState } from 'react';
import { translate, useT } from '../i18n';
import { toast } from '../state/toastStore';
import { isHostBridgePresent } from '../platform/hostBridge';
import { openExternalUrl } from '../platform/hostCommands';
import { parseWebUrl, useExternalLinkStore } from '../state/externalLinkStore';

const ONLY_WEB_LINKS = 'Yalnızca http veya https bağlantıları açılabilir.';
const POPUP_BLOCKED = 'Bağlantı açılamadı. Tarayıcı açılır pencereleri engelliyor olabilir.';

async function openOutside(url: string): Promise<void> {
  if (!parseWebUrl(url)) throw new Error(ONLY_WEB_LINKS);
  if (isHostBridgePresent()) {
    await openExternalUrl(url);
    return;
  }
  // A window opened with "noopener" gives no handle back, so a blocked popup could not be told
  // from an opened one: open a blank window, cut its opener, then send it on its way.
  const opened = window.open('', '_blank');
  if (!opened) throw new Error(POPUP_BLOCKED);
  opened.opener = null;
  opened.location.replace(url);
}

export function ExternalLinkDialog() {
  const t = useT();
  const link = useExternalLinkStore((state) => state.pendingLink);
  const clear = useExternalLinkStore((state) => state.clearPendingLink);
  const [opening, setOpening] = useState(false);
  const cancelRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!link) return;
    setOpening(false);
    cancelRef.current?.focus();
  }, [link]);

  useEffect(() => {
    if (!link) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !opening) clear();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [link, opening, clear]);

  if (!link) return null;

  const open = async () => {
    setOpening(true);
    try {
      await openOutside(link.url);
      clear();
    } catch (error) {
      console.warn('[app] external link could not be opened', error instanceof Error ? error.message : error);
      toast.error(translate('externalLink.error.openFailed'));
    } finally {
      setOpening(false);
    }
  };

  return (
    <div className="modal-backdrop" onClick={(event) => event.target === event.currentTarget && !opening && clear()}>
      <div className="modal external-link" role="dialog" aria-modal="true" aria-labelledby="external-link-title">
        <p className="modal__kicker">{t('externalLink.modal.kicker')}</p>
        <h2 className="modal__title" id="external-link-title">
          {t('externalLink.modal.title')}
        </h2>
        <p className="modal__body">{t('externalLink.modal.body')}</p>
        <div className="external-link__card">
          <strong className="external-link__name">{link.title ?? link.host ?? t('externalLink.modal.defaultTitle')}</strong>
          {link.host && <span className="external-link__host">{link.host}</span>}
          <span className="external-link__url">{link.url}</span>
        </div>
        <div className="modal__actions">
          <button ref={cancelRef} type="button" className="button button--secondary" disabled={opening} onClick={clear}>
            {t('common.cancel')}
          </button>
          <button type="button" className="button button--primary" disabled={opening} onClick={() => void open()}>
            {opening ? t('externalLink.modal.opening') : t('externalLink.modal.open')}
          </button>
        </div>
      </div>
    </div>
  );
}
