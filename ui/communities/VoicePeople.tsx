import { useEffect, type KeyboardEvent, type MouseEvent, type PointerEvent } from 'react';
import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { usePopoutStore } from '../state/memberCardStore';
import { memberLabel, type Channel, type Server, type VoiceParticipant } from '../state/records';
import { selectMember, useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { toast } from '../state/toastStore';
import { useVoiceStore } from '../state/voiceStore';
import { passedDragThreshold } from './channelLayout';
import {
  mayDragPerson,
  orderVoicePeople,
  personMarks,
  placePersonMenu,
  useVoicePresenceUi,
  voiceDropTargetOf,
  type PersonDrag,
} from './voicePresence';

const NO_MUTES: string[] = [];

type NavKeyHandler = (event: KeyboardEvent<HTMLElement>) => boolean;

const MARK_PATHS: Record<'mic-off' | 'deafened' | 'local-muted', string> = {
  'mic-off': 'M8 2a2 2 0 0 1 2 2v4a2 2 0 0 1-4 0V4a2 2 0 0 1 2-2zM4 7.5a4 4 0 0 0 8 0M8 11.5V14M2 2l12 12',
  deafened: 'M3 10V8a5 5 0 0 1 10 0v2M3 10h2v4H3zM11 10h2v4h-2zM2 2l12 12',
  'local-muted': 'M2 6h3l4-3v10l-4-3H2zM11 6l4 4M15 6l-4 4',
};

function MarkIcon({ kind }: { kind: keyof typeof MARK_PATHS }) {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path d={MARK_PATHS[kind]} fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}

const presenceUi = () => useVoicePresenceUi.getState();

/** Sends the move of a dropped person; the lists follow when the voice events arrive. */
async function movePerson(drag: PersonDrag, channelId: string): Promise<void> {
  presenceUi().setMoving(drag.userId);
  try {
    await serverApi.moveMemberVoiceChannel(drag.serverId, drag.userId, channelId);
  } catch (error) {
    toast.error(describeApiError(error, 'moderation.moveMemberFailed'));
  } finally {
    presenceUi().setMoving(null);
  }
}

// A click that ends a drag is not a click on the person.
let swallowClick = false;

/**
 * Follows the pointer while a person is pressed or dragged: 6 pixels start the drag, a voice
 * channel under the pointer becomes the target, a release over it moves the person; a release
 * elsewhere, a cancelled pointer, a lost focus or a move with no button held abandon it.
 */
export function usePersonDragTracking(): void {
  const pressed = useVoicePresenceUi((state) => state.drag !== null);
  const dragging = useVoicePresenceUi((state) => state.drag?.dragging ?? false);

  useEffect(() => {
    if (!pressed) return;
    const abandon = () => {
      const drag = presenceUi().drag;
      presenceUi().setDrag(null);
      if (drag?.dragging) {
        swallowClick = true;
        setTimeout(() => {
          swallowClick = false;
        }, 0);
      }
    };
    const onMove = (event: globalThis.PointerEvent) => {
      const drag = presenceUi().drag;
      if (!drag) return;
      if ((event.buttons & 1) === 0) {
        abandon();
        return;
      }
      const pointer = { x: event.clientX, y: event.clientY };
      if (!drag.dragging && !passedDragThreshold(drag.start, pointer)) return;
      const targetChannelId = voiceDropTargetOf(document.elementFromPoint(pointer.x, pointer.y), drag.sourceChannelId);
      presenceUi().setDrag({ ...drag, dragging: true, pointer, targetChannelId });
    };
    const onUp = () => {
      const drag = presenceUi().drag;
      abandon();
      if (drag?.dragging && drag.targetChannelId) void movePerson(drag, drag.targetChannelId);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', abandon);
    window.addEventListener('blur', abandon);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', abandon);
      window.removeEventListener('blur', abandon);
    };
  }, [pressed]);

  useEffect(() => {
    if (!dragging) return;
    document.body.classList.add('is-grabbing');
    return () => document.body.classList.remove('is-grabbing');
  }, [dragging]);
}

/** The preview that follows the pointer while a person is dragged. */
export function PersonDragPreview() {
  const t = useT();
  const drag = useVoicePresenceUi((state) => (state.drag?.dragging ? state.drag : null));
  if (!drag) return null;
  return (
    <div
      className="drag-preview"
      style={{ left: drag.pointer.x + 8, top: drag.pointer.y + 8 }}
      aria-hidden="true"
      data-person-drag={drag.userId}
    >
      <span className="drag-preview__symbol">{drag.initial}</span>
      <span className="drag-preview__name">{drag.name}</span>
      <span className="drag-preview__hint">{t('channelSidebar.preview.voiceDrop')}</span>
    </div>
  );
}

function PersonRow({
  server,
  channel,
  person,
  connected,
  layoutBusy,
  onNavKey,
}: {
  server: Server;
  channel: Channel;
  person: VoiceParticipant;
  connected: boolean;
  layoutBusy: boolean;
  onNavKey: NavKeyHandler;
}) {
  const t = useT();
  const serverId = server.id;
  const self = useAuthStore((state) => state.user);
  const member = useServerStore((state) => selectMember(state, serverId, person.userId));
  const actorMember = useServerStore((state) => (self ? selectMember(state, serverId, self.id) : undefined));
  const roles = useServerStore((state) => state.roles[serverId]);
  const deafened = useVoiceStore((state) => state.isDeafened);
  const sharing = useVoiceStore((state) => state.screenShares.some((share) => share.userId === person.userId));
  const shownShare = useVoiceStore((state) => state.activeScreenShareUserId === person.userId);
  const localMuted = useSettingsStore((state) => (state.localMutedUsersByServer[serverId] ?? NO_MUTES).includes(person.userId));
  const moving = useVoicePresenceUi((state) => state.movingUserId);
  const isSelf = self?.id === person.userId;
  const marks = personMarks(person, { connected, member, isSelf, deafened, localMuted, sharing });
  const mayDrag = mayDragPerson({ server, userId: self?.id, member: actorMember, roles: roles ?? [] }, member);
  const name = member ? memberLabel(member) : person.displayName;
  const avatar = person.avatarUrl ?? member?.avatarUrl ?? (isSelf ? (self?.avatarUrl ?? null) : null);
  const initial = person.displayName.charAt(0).toLocaleUpperCase();

  const openProfile = (element: HTMLElement) => {
    if (!member) return;
    const rect = element.getBoundingClientRect();
    usePopoutStore.getState().openPopout({
      serverId,
      userId: person.userId,
      anchorRect: { left: rect.left, top: rect.top, width: rect.width, height: rect.height },
      source: 'member-list',
    });
  };

  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    if (event.button !== 0 || !mayDrag || layoutBusy || moving !== null) return;
    event.stopPropagation();
    const point = { x: event.clientX, y: event.clientY };
    presenceUi().closeMenu();
    presenceUi().setDrag({
      serverId,
      userId: person.userId,
      sourceChannelId: channel.id,
      start: point,
      pointer: point,
      dragging: false,
      targetChannelId: null,
      initial,
      name,
    });
  };

  const onClick = (event: MouseEvent<HTMLElement>) => {
    if (swallowClick) return;
    openProfile(event.currentTarget);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (onNavKey(event)) return;
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    openProfile(event.currentTarget);
  };

  const onContextMenu = (event: MouseEvent<HTMLElement>) => {
    event.preventDefault();
    event.stopPropagation();
    // A right press on a person leaves an open menu to this handler (see VoicePersonMenu).
    if (!member) {
      presenceUi().closeMenu();
      return;
    }
    // The menu key of a keyboard reports no pointer: open beside the row instead.
    const rect = event.currentTarget.getBoundingClientRect();
    const fromKeyboard = event.clientX === 0 && event.clientY === 0;
    const x = fromKeyboard ? rect.left + 16 : event.clientX;
    const y = fromKeyboard ? rect.bottom : event.clientY;
    const at = placePersonMenu(x, y, { width: window.innerWidth, height: window.innerHeight });
    presenceUi().openMenu({ serverId, userId: person.userId, ...at });
  };

  return (
    <li
      className={`voice-person${marks.speaking ? ' voice-person--speaking' : ''}${moving === person.userId ? ' voice-person--moving' : ''}${mayDrag ? ' voice-person--movable' : ''}`}
      data-voice-person={person.userId}
      data-speaking={marks.speaking}
      data-nav-row=""
      tabIndex={member ? 0 : -1}
      title={mayDrag ? t('channelSidebar.voice.dragToMove') : undefined}
      onPointerDown={onPointerDown}
      onClick={onClick}
      onKeyDown={onKeyDown}
      onContextMenu={onContextMenu}
    >
      <span className="voice-person__avatar" aria-hidden="true">
        {avatar ? <img src={avatar} alt="" /> : initial}
      </span>
      <span className="voice-person__name">{name}</span>
      {member?.isBot && <span className="voice-person__bot">{t('common.botBadge')}</span>}
      {marks.live && (
        <button
          type="button"
          className={`voice-person__live${shownShare ? ' voice-person__live--open' : ''}`}
          data-voice-live={person.userId}
          title={t(shownShare ? 'channelSidebar.voice.streamClose' : 'channelSidebar.voice.streamOpen')}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={(event) => {
            event.stopPropagation();
            useVoiceStore.getState().setActiveScreenShare(shownShare ? null : person.userId);
          }}
        >
          {t('channelSidebar.voice.liveBadge')}
        </button>
      )}
      <span className="voice-person__marks">
        {marks.muted && (
          <span className="voice-person__mark" data-voice-mark="muted" title={t(marks.muted)} aria-label={t(marks.muted)}>
            <MarkIcon kind="mic-off" />
          </span>
        )}
        {marks.deafened && (
          <span
            className="voice-person__mark"
            data-voice-mark="deafened"
            title={t('channelSidebar.voice.selfDeafened')}
            aria-label={t('channelSidebar.voice.selfDeafened')}
          >
            <MarkIcon kind="deafened" />
          </span>
        )}
        {marks.localMuted && (
          <span
            className="voice-person__mark"
            data-voice-mark="local-muted"
            title={t('channelSidebar.voice.localMutedTitle')}
            aria-label={t('channelSidebar.voice.localMutedTitle')}
          >
            <MarkIcon kind="local-muted" />
          </span>
        )}
      </span>
    </li>
  );
}

/** The people in one voice channel of the sidebar. */
export function VoicePeople({
  server,
  channel,
  people,
  connected,
  layoutBusy,
  onNavKey,
}: {
  server: Server;
  channel: Channel;
  people: readonly VoiceParticipant[];
  connected: boolean;
  layoutBusy: boolean;
  /** The tree's arrow keys (up, down, home, end): true when the key moved the focus. */
  onNavKey: NavKeyHandler;
}) {
  const localMuted = useSettingsStore((state) => state.localMutedUsersByServer[server.id] ?? NO_MUTES);
  const ordered = orderVoicePeople(people, localMuted);
  if (ordered.length === 0) return null;
  return (
    <ul className="voice-people" data-voice-people={channel.id}>
      {ordered.map((person) => (
        <PersonRow
          key={person.userId}
          server={server}
          channel={channel}
          person={person}
          connected={connected}
          layoutBusy={layoutBusy}
          onNavKey={onNavKey}
        />
      ))}
    </ul>
  );
}
