import { useEffect, useState } from 'react';
import type { InvitePreview } from '../api/wire';
import { formatNumber, useT } from '../i18n';
import { useServerStore } from '../state/serverStore';
import { cachedPreview, inviteCardState, inviteMarkerCode, joinInviteWithToast, loadPreview } from './invites';
import './members.css';

function initials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => word.charAt(0).toUpperCase())
    .join('');
}

type Loaded = { status: 'loading' } | { status: 'failed' } | { status: 'ready'; preview: InvitePreview };

function Card({ code }: { code: string }) {
  const t = useT();
  const [loaded, setLoaded] = useState<Loaded>(() => {
    const cached = cachedPreview(code);
    return cached ? { status: 'ready', preview: cached } : { status: 'loading' };
  });
  const [opening, setOpening] = useState(false);
  const [now] = useState(() => Date.now());
  const serverId = loaded.status === 'ready' ? loaded.preview.serverId : null;
  const isMember = useServerStore((state) => serverId !== null && state.servers.some((server) => server.id === serverId));

  useEffect(() => {
    if (cachedPreview(code)) return;
    let current = true;
    loadPreview(code).then(
      (preview) => current && setLoaded({ status: 'ready', preview }),
      () => current && setLoaded({ status: 'failed' }),
    );
    return () => {
      current = false;
    };
  }, [code]);

  const state = loaded.status === 'ready' ? inviteCardState(loaded.preview, now) : null;
  const unavailable = loaded.status === 'failed' || state === 'expired' || state === 'maxUsesReached';
  return (
    <div
      className={`invite-card${unavailable ? ' invite-card--unavailable' : ''}`}
      data-invite-card={code}
      data-invite-state={loaded.status === 'ready' ? state : loaded.status}
    >
      <span className="invite-card__kicker">{t('social.inviteCard.kicker')}</span>
      {loaded.status === 'loading' && <span style={{ gridColumn: '1 / -1' }}>{t('social.inviteCard.loading')}</span>}
      {loaded.status === 'failed' && <span style={{ gridColumn: '1 / -1' }}>{t('social.inviteCard.unavailable')}</span>}
      {loaded.status === 'ready' && (
        <>
          <span className="invite-card__icon">
            {loaded.preview.serverIconUrl ? (
              <img src={loaded.preview.serverIconUrl} alt="" />
            ) : (
              initials(loaded.preview.serverName)
            )}
          </span>
          <span>
            <strong>{loaded.preview.serverName}</strong>
            <br />
            <span className="member-card__muted">
              {t('common.membersCount', { count: formatNumber(loaded.preview.memberCount) })} · {t(`social.inviteCard.${state!}`)}
            </span>
          </span>
          <button
            type="button"
            className="button button--primary"
            disabled={unavailable || opening}
            data-invite-join
            onClick={() => {
              setOpening(true);
              void joinInviteWithToast(code).finally(() => setOpening(false));
            }}
          >
            {t(opening ? 'social.inviteCard.opening' : isMember ? 'social.actions.open' : 'social.actions.join')}
          </button>
        </>
      )}
    </div>
  );
}

/** The invite a conversation message carries, as a card; nothing for an ordinary message. */
export function InviteCard({ content }: { content: string | null | undefined }) {
  const code = inviteMarkerCode(content);
  return code ? <Card key={code} code={code} /> : null;
}
