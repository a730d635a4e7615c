import { useState } from 'react';
import { createPortal } from 'react-dom';
import { describeApiError } from '../api/errors';
import { ApiError } from '../api/http';
import { translate, useT } from '../i18n';
import { toast } from '../state/toastStore';
import { reportRowMessage } from './rowActions';
import type { RowMessage } from './timelineScope';

export const REPORT_REASON_MAX = 500;

/** The report window of one message: an optional reason for the moderators. */
export function ReportDialog({ message, onClose }: { message: RowMessage; onClose: () => void }) {
  const t = useT();
  const [reason, setReason] = useState('');
  const [sending, setSending] = useState(false);

  const submit = async () => {
    setSending(true);
    try {
      await reportRowMessage(message, reason.trim() === '' ? null : reason.trim());
      toast.success(translate('chat.reportSent'));
      onClose();
    } catch (error) {
      if (error instanceof ApiError && error.status === 409) {
        toast.info(translate('chat.reportAlreadySent'));
        onClose();
        return;
      }
      toast.error(describeApiError(error, 'chat.reportFailed'));
      setSending(false);
    }
  };

  // Rows are moved with transforms: the window goes to the page's body to cover the whole window.
  return createPortal(
    <div
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !sending) onClose();
      }}
    >
      <div className="modal report-dialog" role="dialog" aria-modal="true" aria-label={t('chat.report.title')} data-report-dialog>
        <p className="modal__kicker">{t('chat.report.kicker')}</p>
        <h2>{t('chat.report.title')}</h2>
        <p>{t('chat.report.body')}</p>
        <label className="field">
          <span>{t('chat.report.reasonLabel')}</span>
          <textarea
            value={reason}
            maxLength={REPORT_REASON_MAX}
            placeholder={t('chat.report.placeholder')}
            disabled={sending}
            onChange={(event) => setReason(event.target.value)}
          />
        </label>
        <div className="modal__actions">
          <button type="button" className="button button--ghost" disabled={sending} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="button" className="button" disabled={sending} onClick={() => void submit()}>
            {sending ? t('chat.report.submitting') : t('chat.report.submit')}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
