import { useCallback, useEffect, useState } from 'react';
import { describeApiError } from '../api/errors';
import { refreshServerSnapshot } from '../api/serverSnapshot';
import { serverApi } from '../api/serverApi';
import type { ModerationLogEntry } from '../api/wire';
import { formatNumber, translate, useT, type TranslationKey } from '../i18n';
import { logFailure } from '../state/failureLog';
import type { Server, ServerMember } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { settingsTime } from './settingsTimes';

const ACTION_LABELS: Record<string, TranslationKey> = {
  timeout: 'serverSettings.moderation.action.timeout',
  timeout_cleared: 'serverSettings.moderation.action.timeoutCleared',
  ban: 'serverSettings.moderation.action.ban',
  ban_lifted: 'serverSettings.moderation.action.banLifted',
  kick: 'serverSettings.moderation.action.kick',
  mute: 'serverSettings.moderation.action.mute',
};

/** Loaded members whose timeout lies ahead, soonest end first. */
export function activeTimeouts(members: Iterable<ServerMember>, now: number): ServerMember[] {
  const list: Array<{ member: ServerMember; end: number }> = [];
  for (const member of members) {
    const end = member.timedOutUntil ? new Date(member.timedOutUntil).getTime() : Number.NaN;
    if (end > now) list.push({ member, end });
  }
  return list.sort((a, b) => a.end - b.end).map((entry) => entry.member);
}

type LogState = { status: 'loading' } | { status: 'failed'; text: string } | { status: 'ready'; entries: ModerationLogEntry[] };

/** The "Logs" tab: active timeouts with clearing, and the moderation log. */
export function ModerationLogsTab({ server }: { server: Server }) {
  const t = useT();
  const members = useServerStore((state) => state.members[server.id]);
  const [log, setLog] = useState<LogState>({ status: 'loading' });
  const [clearing, setClearing] = useState<string | null>(null);
  const [now] = useState(() => Date.now());

  const load = useCallback(() => {
    let current = true;
    serverApi.getModerationLogs(server.id).then(
      (entries) => current && setLog({ status: 'ready', entries: entries ?? [] }),
      (error: unknown) =>
        current && setLog({ status: 'failed', text: describeApiError(error, 'serverSettings.auditLogLoadFailed') }),
    );
    return () => {
      current = false;
    };
  }, [server.id]);
  useEffect(load, [load]);

  const timeouts = activeTimeouts(members ?? [], now);
  const clear = async (member: ServerMember) => {
    setClearing(member.userId);
    try {
      await serverApi.clearMemberTimeout(server.id, member.userId);
      toast.success(translate('serverSettings.moderation.clearTimeoutSuccess', { name: member.displayName }));
      void refreshServerSnapshot(server.id).catch(logFailure('[moderation] refresh after clearing a timeout failed'));
      load();
    } catch (error) {
      toast.error(describeApiError(error, 'moderation.timeoutLiftFailed'));
    } finally {
      setClearing(null);
    }
  };

  return (
    <div className="moderation-tab" data-settings-tab="moderation">
      <section>
        <h4>{t('serverSettings.moderation.activeTitle')}</h4>
        <p className="modal__body">{t('serverSettings.moderation.activeBody')}</p>
        <span className="invite-chip">
          {t('serverSettings.moderation.activeCount', { count: formatNumber(timeouts.length) })}
        </span>
        {timeouts.length === 0 ? (
          <p className="member-card__muted">{t('serverSettings.moderation.activeEmpty')}</p>
        ) : (
          <ul className="settings-list" data-list="active-timeouts">
            {timeouts.map((member) => (
              <li key={member.userId} data-timeout={member.userId}>
                <strong>{member.displayName}</strong>
                <span className="member-card__muted">@{member.username}</span>
                <span>{t('serverSettings.moderation.expiresAt', { value: settingsTime(member.timedOutUntil ?? '') })}</span>
                <button type="button" className="button" disabled={clearing !== null} onClick={() => void clear(member)}>
                  {t(
                    clearing === member.userId ? 'serverSettings.moderation.clearing' : 'serverSettings.moderation.clearTimeout',
                  )}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section>
        <h4>{t('serverSettings.moderation.logsTitle')}</h4>
        <p className="modal__body">{t('serverSettings.moderation.logsBody')}</p>
        {log.status === 'loading' && <p className="member-card__muted">{t('serverSettings.moderation.logsLoading')}</p>}
        {log.status === 'failed' && <p className="member-card__muted">{log.text}</p>}
        {log.status === 'ready' &&
          (log.entries.length === 0 ? (
            <p className="member-card__muted">{t('serverSettings.moderation.logsEmpty')}</p>
          ) : (
            <ul className="settings-list" data-list="moderation-log">
              {log.entries.map((entry) => (
                <li key={entry.id} data-log-action={entry.actionType}>
                  <strong>{ACTION_LABELS[entry.actionType] ? t(ACTION_LABELS[entry.actionType]) : entry.actionType}</strong>
                  <span>
                    {entry.actorDisplayName ?? ''} -&gt; {entry.targetDisplayName ?? ''}
                  </span>
                  <span className="member-card__muted">{settingsTime(entry.createdAt)}</span>
                  {entry.reason && <span data-log-reason>{entry.reason}</span>}
                </li>
              ))}
            </ul>
          ))}
      </section>
    </div>
  );
}
