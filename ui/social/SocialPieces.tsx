import { useEffect, type ReactNode } from 'react';
import { useT } from '../i18n';
import type { Presence } from '../state/records';
import { PRESENCE_COLORS, initialOf, presenceOf } from './contacts';

export function PersonAvatar({ url, name, small = false }: { url: string | null | undefined; name: string; small?: boolean }) {
  const size = small ? ' social-avatar--small' : '';
  if (url) return <img className={`social-avatar${size}`} src={url} alt="" />;
  return (
    <span className={`social-avatar social-avatar--initial${size}`} aria-hidden="true">
      {initialOf(name) || '?'}
    </span>
  );
}

export function PresenceLabel({ status }: { status: Presence | string | null | undefined }) {
  const t = useT();
  const presence = presenceOf(status);
  return (
    <span className="presence-label" data-presence={presence} style={{ color: PRESENCE_COLORS[presence] }}>
      {t(`presence.${presence}`)}
    </span>
  );
}

/** Avatar, name, "@username" and presence; `children` are the card's actions. */
export function PersonCard({
  person,
  meta,
  children,
}: {
  person: { userId: string; username: string; displayName: string; avatarUrl: string | null; status?: Presence | string | null };
  meta?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <li className="person-card" data-user-id={person.userId}>
      <PersonAvatar url={person.avatarUrl} name={person.displayName} />
      <div className="person-card__text">
        <strong className="person-card__name">{person.displayName}</strong>
        <span className="person-card__handle">@{person.username}</span>
        <span className="person-card__meta">
          <PresenceLabel status={person.status} />
          {meta}
        </span>
      </div>
      {children && <div className="person-card__actions">{children}</div>}
    </li>
  );
}

/** A modal window: Escape and a click outside close it unless it is busy. */
export function SocialModal({
  labelId,
  busy,
  onClose,
  children,
}: {
  labelId: string;
  busy: boolean;
  onClose: () => void;
  children: ReactNode;
}) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !busy) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [busy, onClose]);
  return (
    <div className="social-modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && !busy && onClose()}>
      <div className="social-modal" role="dialog" aria-modal="true" aria-labelledby={labelId}>
        {children}
      </div>
    </div>
  );
}
