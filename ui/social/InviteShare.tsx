import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useT } from '../i18n';
import { logFailure } from '../state/failureLog';
import { inviteWebLink } from './invites';

const COPIED_MS = 2000;

/** A copy button that reads "Copied" for a moment; each button keeps its own timer. */
export function CopyButton({
  text,
  labelKey,
}: {
  text: string | null;
  labelKey:
    | 'serverSettings.invites.copyLink'
    | 'serverSettings.invites.copyCode'
    | 'serverSettings.invites.linkShort'
    | 'serverSettings.invites.codeShort';
}) {
  const t = useT();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <button
      type="button"
      className="button"
      disabled={!text}
      data-copy={labelKey}
      onClick={() => {
        if (!text) return;
        void navigator.clipboard.writeText(text).then(() => {
          setCopied(true);
          clearTimeout(timer.current);
          timer.current = setTimeout(() => setCopied(false), COPIED_MS);
        }, logFailure('[invites] copying failed'));
      }}
    >
      {t(copied ? 'serverSettings.invites.copied' : labelKey)}
    </button>
  );
}

/**
 * An invite's code and web link with their two copy buttons, as the invite window and the
 * settings' latest-invite card show them. While there is no code yet the pending texts stand in
 * and the buttons stay disabled.
 */
export function InviteShare({
  code,
  codeLabel,
  linkLabel,
  pendingCode = '',
  pendingLink = '',
  children,
  notice,
  actions,
}: {
  code: string | null;
  codeLabel?: ReactNode;
  linkLabel?: ReactNode;
  pendingCode?: string;
  pendingLink?: string;
  /** Shown between the code and the link. */
  children?: ReactNode;
  /** Shown under the link. */
  notice?: ReactNode;
  /** Buttons after the two copy buttons. */
  actions?: ReactNode;
}) {
  const link = code ? inviteWebLink(code) : null;
  return (
    <>
      {codeLabel}
      <p className="invite-window__code">{code ?? pendingCode}</p>
      {children}
      {linkLabel}
      <p data-invite-link>{link ?? pendingLink}</p>
      {notice}
      <div className="modal__actions">
        <CopyButton text={link} labelKey="serverSettings.invites.copyLink" />
        <CopyButton text={code} labelKey="serverSettings.invites.copyCode" />
        {actions}
      </div>
    </>
  );
}
