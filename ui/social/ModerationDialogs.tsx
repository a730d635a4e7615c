import { useEffect, useState, type ReactNode } from 'react';
import { Modal } from '../communities/ChannelDialogs';
import { useT } from '../i18n';
import { memberLabel, type ServerMember } from '../state/records';
import { selectMember, useServerStore } from '../state/serverStore';
import {
  TIMEOUT_PRESETS,
  applyMemberTimeout,
  banMember,
  kickMember,
  localDateTime,
  useModerationUiStore,
  type ModerationDialogRequest,
} from './moderationActions';

function Who({ member }: { member: ServerMember }) {
  return (
    <p className="moderation-dialog__member">
      <strong>{memberLabel(member)}</strong> <span className="member-card__muted">@{member.username}</span>
    </p>
  );
}

function DialogFrame({
  request,
  member,
  titleKey,
  bodyKey,
  confirmKey,
  busyKey,
  onConfirm,
  children,
}: {
  request: ModerationDialogRequest;
  member: ServerMember;
  titleKey: 'moderation.dialog.kickTitle' | 'moderation.dialog.timeoutTitle' | 'moderation.dialog.banTitle';
  bodyKey: 'moderation.dialog.kickBody' | 'moderation.dialog.timeoutBody' | 'moderation.dialog.banBody';
  confirmKey: 'moderation.menu.kick' | 'moderation.menu.timeoutApply' | 'moderation.menu.ban';
  busyKey: 'moderation.dialog.kickBusy' | 'moderation.dialog.timeoutBusy' | 'moderation.dialog.banBusy';
  onConfirm: () => Promise<boolean>;
  children?: ReactNode;
}) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const close = () => useModerationUiStore.getState().closeDialog();
  const confirm = async () => {
    setBusy(true);
    const done = await onConfirm();
    setBusy(false);
    if (done) close();
  };
  return (
    <Modal labelId="moderation-dialog-title" busy={busy} onClose={close} className="moderation-dialog">
      <form
        data-moderation-dialog={request.kind}
        onSubmit={(event) => {
          event.preventDefault();
          if (!busy) void confirm();
        }}
      >
        <p className="modal__kicker">{t('moderation.dialog.kicker')}</p>
        <h2 className="modal__title" id="moderation-dialog-title">
          {t(titleKey)}
        </h2>
        <p className="modal__body">{t(bodyKey)}</p>
        <Who member={member} />
        {children}
        <div className="modal__actions">
          <button type="button" className="button" disabled={busy} onClick={close}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--danger" disabled={busy} data-confirm>
            {t(busy ? busyKey : confirmKey)}
          </button>
        </div>
      </form>
    </Modal>
  );
}

function TimeoutFields({
  preset,
  setPreset,
  customEnd,
  setCustomEnd,
  reason,
  setReason,
}: {
  preset: string;
  setPreset: (value: string) => void;
  customEnd: string;
  setCustomEnd: (value: string) => void;
  reason: string;
  setReason: (value: string) => void;
}) {
  const t = useT();
  return (
    <>
      <div className="timeout-presets" role="group">
        {TIMEOUT_PRESETS.map((entry) => (
          <button
            key={entry.value}
            type="button"
            className="button"
            aria-pressed={preset === entry.value}
            data-preset={entry.value}
            onClick={() => setPreset(entry.value)}
          >
            {t(entry.key)}
          </button>
        ))}
        <button
          type="button"
          className="button"
          aria-pressed={preset === 'custom'}
          data-preset="custom"
          onClick={() => {
            setPreset('custom');
            if (!customEnd) setCustomEnd(localDateTime(new Date(Date.now() + 60 * 60_000)));
          }}
        >
          {t('moderation.timeoutPreset.custom')}
        </button>
      </div>
      {preset === 'custom' && (
        <label className="sidebar-form__field">
          <span>{t('moderation.dialog.timeoutCustomEnd')}</span>
          <input
            type="datetime-local"
            name="customEnd"
            value={customEnd}
            onChange={(event) => setCustomEnd(event.target.value)}
          />
        </label>
      )}
      <label className="sidebar-form__field">
        <span>{t('moderation.dialog.reason')}</span>
        <input
          name="reason"
          value={reason}
          placeholder={t('moderation.dialog.timeoutReasonPlaceholder')}
          onChange={(event) => setReason(event.target.value)}
        />
      </label>
    </>
  );
}

function DialogFor({ request, member }: { request: ModerationDialogRequest; member: ServerMember }) {
  const t = useT();
  const [preset, setPreset] = useState('60');
  const [customEnd, setCustomEnd] = useState(() => localDateTime(new Date(Date.now() + 60 * 60_000)));
  const [reason, setReason] = useState('');
  const { serverId, source } = request;
  if (request.kind === 'kick') {
    return (
      <DialogFrame
        request={request}
        member={member}
        titleKey="moderation.dialog.kickTitle"
        bodyKey="moderation.dialog.kickBody"
        confirmKey="moderation.menu.kick"
        busyKey="moderation.dialog.kickBusy"
        onConfirm={() => kickMember(serverId, member, source)}
      />
    );
  }
  if (request.kind === 'timeout') {
    return (
      <DialogFrame
        request={request}
        member={member}
        titleKey="moderation.dialog.timeoutTitle"
        bodyKey="moderation.dialog.timeoutBody"
        confirmKey="moderation.menu.timeoutApply"
        busyKey="moderation.dialog.timeoutBusy"
        onConfirm={() => applyMemberTimeout(serverId, member, preset === 'custom' ? { customEnd } : { preset }, reason, source)}
      >
        <TimeoutFields
          preset={preset}
          setPreset={setPreset}
          customEnd={customEnd}
          setCustomEnd={setCustomEnd}
          reason={reason}
          setReason={setReason}
        />
      </DialogFrame>
    );
  }
  return (
    <DialogFrame
      request={request}
      member={member}
      titleKey="moderation.dialog.banTitle"
      bodyKey="moderation.dialog.banBody"
      confirmKey="moderation.menu.ban"
      busyKey="moderation.dialog.banBusy"
      onConfirm={() => banMember(serverId, member, reason, source)}
    >
      <label className="sidebar-form__field">
        <span>{t('moderation.dialog.banReason')}</span>
        <input
          name="reason"
          value={reason}
          placeholder={t('moderation.dialog.banReasonPlaceholder')}
          onChange={(event) => setReason(event.target.value)}
        />
      </label>
    </DialogFrame>
  );
}

/** The kick, timeout and ban windows; a window whose member leaves the list closes. */
export function ModerationDialogs() {
  const request = useModerationUiStore((state) => state.dialog);
  const member = useServerStore((state) => (request ? selectMember(state, request.serverId, request.userId) : undefined));
  useEffect(() => {
    if (request && !member) useModerationUiStore.getState().closeDialog();
  }, [request, member]);
  if (!request || !member) return null;
  return <DialogFor key={`${request.kind}:${request.userId}`} request={request} member={member} />;
}
