import { useEffect, useState } from 'react';
import { formatDateTime, useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { useServerStore } from '../state/serverStore';
import './members.css';

/** Above a channel's composer while the user is timed out there; follows the hub's timeout events. */
export function TimeoutNotice({ serverId }: { serverId: string }) {
  const t = useT();
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const until = useServerStore((state) => (selfId ? (state.members[serverId]?.get(selfId)?.timedOutUntil ?? null) : null));
  const [now, setNow] = useState(() => Date.now());
  const end = until ? new Date(until).getTime() : Number.NaN;
  useEffect(() => {
    if (!(end > Date.now())) return;
    const timer = setTimeout(() => setNow(Date.now()), Math.min(end - Date.now() + 50, 2_147_000_000));
    return () => clearTimeout(timer);
  }, [end]);
  if (!(end > now) || !until) return null;
  return (
    <p className="composer-notice" role="status" data-timeout-notice>
      {t('chat.timedOutNotice', {
        value: formatDateTime(until, { day: '2-digit', month: 'short', hour: '2-digit', minute: '2-digit' }),
      })}
    </p>
  );
}
