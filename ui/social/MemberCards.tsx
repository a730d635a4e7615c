import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { formatRelativeTime, useT, type TranslationKey } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { usePopoutStore, useProfileStore, type AnchorRect } from '../state/memberCardStore';
import { usePresenceStore } from '../state/presenceStore';
import { useRealtimeStore } from '../state/realtimeStore';
import { memberLabel, ownShownPresence, type Role, type ServerMember } from '../state/records';
import { selectMember, useServerStore } from '../state/serverStore';
import { PRESENCE_COLORS, initialOf } from './contacts';
import { NO_ROLE_COLOR, memberRoles, shownStatus } from './memberGroups';
import { NOTE_MAX_LENGTH, usePrivateNote, type NoteSaver, type NoteState } from './noteSaver';

const POPOUT_WIDTH = 340;
const POPOUT_HEIGHT = 440;
const EDGE = 16;
const GAP = 18;
const ROLES_SHOWN = 4;
const DEFAULT_BANNER = '#3a4a63';
const EMPTY_ROLES: Role[] = [];

/** Beside the anchor: right of it when it fits, else left; always inside the window. */
export function popoutPosition(
  anchor: AnchorRect,
  size: { width: number; height: number },
  window: { width: number; height: number },
) {
  const rightSide = anchor.left + anchor.width + GAP;
  const left =
    rightSide + size.width <= window.width - EDGE
      ? rightSide
      : Math.max(EDGE, Math.min(anchor.left - GAP - size.width, window.width - EDGE - size.width));
  const top = Math.max(EDGE, Math.min(anchor.top - 24, window.height - EDGE - size.height));
  return { left, top };
}

export function Avatar({
  url,
  name,
  status,
  large = false,
}: {
  url: string | null;
  name: string;
  status: ServerMember['status'] | null;
  large?: boolean;
}) {
  return (
    <span className={`member-avatar${large ? ' member-avatar--large' : ''}`}>
      {url ? (
        <img src={url} alt="" />
      ) : (
        <span className="member-avatar__initial" aria-hidden="true">
          {initialOf(name) || '?'}
        </span>
      )}
      {status && <span className="member-avatar__dot" data-presence={status} style={{ background: PRESENCE_COLORS[status] }} />}
    </span>
  );
}

export function RoleChips({ roles, dot = NO_ROLE_COLOR }: { roles: readonly Role[]; dot?: string }) {
  return (
    <ul className="role-chips">
      {roles.map((role) => (
        <li key={role.id} className="role-chip" data-role={role.id}>
          <span className="role-chip__dot" style={{ background: role.colorHex ?? dot }} />
          <span style={role.colorHex ? { color: role.colorHex } : undefined}>{role.name}</span>
        </li>
      ))}
    </ul>
  );
}

export function NoteField({
  note,
  saver,
  keys,
}: {
  note: NoteState;
  saver: NoteSaver;
  keys: {
    title: TranslationKey;
    hint: TranslationKey;
    loading: TranslationKey;
    placeholder: TranslationKey;
    saving: TranslationKey;
  };
}) {
  const t = useT();
  return (
    <label className="note-field">
      <span className="note-field__head">
        <strong>{t(keys.title)}</strong>
        <span>{t(keys.hint)}</span>
      </span>
      <textarea
        data-note
        maxLength={NOTE_MAX_LENGTH}
        value={note.field}
        disabled={note.loading}
        placeholder={t(note.loading ? keys.loading : keys.placeholder)}
        onChange={(event) => saver.edit(event.target.value)}
        onBlur={() => void saver.save()}
      />
      <span className="note-field__count" data-note-state={note.saving ? 'saving' : 'idle'}>
        {note.saving ? t(keys.saving) : `${note.field.length}/${NOTE_MAX_LENGTH}`}
      </span>
    </label>
  );
}

function useShownStatus(member: ServerMember | undefined) {
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const preference = usePresenceStore((state) => state.preference);
  const hub = useRealtimeStore((state) => state.status);
  return member ? shownStatus(member, selfId, ownShownPresence(preference, hub)) : null;
}

function PopoutCard({ serverId, member, anchor }: { serverId: string; member: ServerMember; anchor: AnchorRect }) {
  const t = useT();
  const roles = useServerStore((state) => state.roles[serverId] ?? EMPTY_ROLES);
  const status = useShownStatus(member) ?? 'offline';
  const [expanded, setExpanded] = useState(false);
  const { note, saver } = usePrivateNote(member.userId, 'members.popout.noteSaveFailed');
  const card = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: POPOUT_WIDTH, height: POPOUT_HEIGHT });
  const held = memberRoles(member, roles);
  const label = memberLabel(member);

  useLayoutEffect(() => {
    const element = card.current;
    if (!element) return;
    const measure = () => setSize({ width: element.offsetWidth, height: element.offsetHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const close = () => {
      void saver.save();
      usePopoutStore.getState().closePopout();
    };
    const onPress = (event: Event) => {
      if (!card.current?.contains(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && close();
    const onScroll = (event: Event) => {
      if (!card.current?.contains(event.target as Node)) close();
    };
    window.addEventListener('mousedown', onPress);
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', close);
    window.addEventListener('wheel', onScroll, true);
    return () => {
      window.removeEventListener('mousedown', onPress);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', close);
      window.removeEventListener('wheel', onScroll, true);
    };
  }, [saver]);

  const position = popoutPosition(anchor, size, { width: window.innerWidth, height: window.innerHeight });
  const banner = held[0]?.colorHex ?? DEFAULT_BANNER;
  return (
    <div ref={card} className="member-popout" role="dialog" aria-label={label} style={position} data-popout={member.userId}>
      <div className="member-popout__banner" style={{ background: banner }} />
      <div className="member-popout__body">
        <button
          type="button"
          className="member-popout__avatar"
          aria-label={t('members.popout.fullProfile')}
          title={t('members.popout.fullProfile')}
          data-open-profile
          onClick={() => {
            void saver.save();
            usePopoutStore.getState().closePopout();
            useProfileStore.getState().openProfile({ userId: member.userId, serverId });
          }}
        >
          <Avatar url={member.avatarUrl} name={label} status={status} large />
        </button>
        <h2>{label}</h2>
        <p className="member-popout__meta">
          @{member.username} · {t(`presence.${status}`)} · {formatRelativeTime(member.joinedAt)}
        </p>
        <strong>{t('members.popout.roles')}</strong>
        {held.length === 0 ? (
          <p className="member-card__muted">{t('members.popout.rolesEmpty')}</p>
        ) : (
          <>
            <RoleChips roles={expanded ? held : held.slice(0, ROLES_SHOWN)} />
            {!expanded && held.length > ROLES_SHOWN && (
              <button type="button" className="button" onClick={() => setExpanded(true)}>
                {t('members.popout.moreRoles')}
              </button>
            )}
          </>
        )}
        <NoteField
          note={note}
          saver={saver}
          keys={{
            title: 'members.popout.note',
            hint: 'members.popout.noteVisibleOnlyToYou',
            loading: 'members.popout.noteLoading',
            placeholder: 'members.popout.notePlaceholder',
            saving: 'members.popout.noteSaving',
          }}
        />
      </div>
    </div>
  );
}

/** The small card beside a clicked member; shown only for someone in the server's member list. */
export function MemberPopout() {
  const request = usePopoutStore((state) => state.request);
  const member = useServerStore((state) => (request ? selectMember(state, request.serverId, request.userId) : undefined));
  if (!request || !member) return null;
  return (
    <PopoutCard
      key={`${request.serverId}:${request.userId}`}
      serverId={request.serverId}
      member={member}
      anchor={request.anchorRect}
    />
  );
}
