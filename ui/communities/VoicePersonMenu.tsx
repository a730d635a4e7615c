import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { formatNumber, useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { useFriendsStore } from '../state/friendsStore';
import { usePopoutStore } from '../state/memberCardStore';
import { memberLabel, type Server, type ServerMember } from '../state/records';
import { useMenuDismissal } from '../platform/menuDismissal';
import { selectMember, useServerStore } from '../state/serverStore';
import { memberCapabilities, sendServerInvite, useModerationUiStore } from '../social/moderationActions';
import { busyMark, openDirectConversationNow, toggleBlock, useSocialUiStore } from '../social/socialActions';
import { PersonAudioControls, VOICE_PERSON_MENU_TOASTS } from '../voice/PersonAudioControls';
import { PERSON_MENU_SIZE, submenuOpensLeft, useVoicePresenceUi, type PersonMenu } from './voicePresence';

const BLOCK_TEXTS = { blocked: 'moderation.toast.userBlocked', unblocked: 'moderation.toast.userUnblocked' } as const;

/** Up and down move among the menu's enabled entries. */
function menuKeys(event: KeyboardEvent<HTMLElement>) {
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
  event.preventDefault();
  const items = Array.from(
    event.currentTarget.querySelectorAll<HTMLElement>('[role=menuitem]:not(:disabled), [role=menuitemcheckbox], input'),
  );
  const index = items.indexOf(document.activeElement as HTMLElement);
  const next = event.key === 'ArrowDown' ? (index + 1) % items.length : (index - 1 + items.length) % items.length;
  items[next]?.focus();
}

function MenuBody({ menu, member }: { menu: PersonMenu; member: ServerMember }) {
  const t = useT();
  const { serverId } = menu;
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  // Re-read when the member lists change: they decide which servers an invite may go to.
  useServerStore((state) => state.members);
  const capabilities = memberCapabilities(serverId, member);
  const blocked = useFriendsStore((state) => state.blockedUsers.some((entry) => entry.userId === member.userId));
  const blocking = useSocialUiStore((state) => !!state.busy[busyMark('block', member.userId)]);
  const opening = useSocialUiStore((state) => !!state.busy[busyMark('message', member.userId)]);
  const sendingInvite = useModerationUiStore((state) => state.sendingInvite);
  const [inviteOpen, setInviteOpen] = useState(false);
  const frame = useRef<HTMLDivElement>(null);
  const label = memberLabel(member);
  const other = member.userId !== selfId;
  const person = other && !member.isBot;
  const close = () => useVoicePresenceUi.getState().closeMenu();

  useEffect(() => {
    frame.current?.querySelector<HTMLElement>('[role=menuitem]')?.focus();
  }, []);

  const openProfile = () => {
    const row = document.querySelector(`[data-voice-person="${CSS.escape(member.userId)}"]`);
    const rect = row?.getBoundingClientRect() ?? { left: menu.x, top: menu.y, width: 0, height: 0 };
    close();
    usePopoutStore.getState().openPopout({
      serverId,
      userId: member.userId,
      anchorRect: { left: rect.left, top: rect.top, width: rect.width, height: rect.height },
      source: 'member-list',
    });
  };

  const invite = async (server: Server) => {
    if (await sendServerInvite(server, member, 'member-list')) close();
  };

  const subLeft = submenuOpensLeft(menu.x, window.innerWidth);

  return (
    <div
      ref={frame}
      className="member-menu voice-person-menu"
      role="menu"
      aria-label={label}
      style={{ left: menu.x, top: menu.y, width: PERSON_MENU_SIZE.width }}
      data-person-menu={member.userId}
      onKeyDown={menuKeys}
    >
      <p className="author-menu__name">{label}</p>
      <button type="button" role="menuitem" data-menu="profile" onMouseEnter={() => setInviteOpen(false)} onClick={openProfile}>
        {t('channelSidebar.voice.openProfile')}
      </button>
      {person && (
        <button
          type="button"
          role="menuitem"
          data-menu="message"
          disabled={opening}
          onMouseEnter={() => setInviteOpen(false)}
          onClick={() => void openDirectConversationNow(member.userId).then((opened) => opened && close())}
        >
          {t('social.actions.message')}
        </button>
      )}
      {person && capabilities.inviteServers.length > 0 && (
        <div className="member-menu__item" onMouseEnter={() => setInviteOpen(true)}>
          <button
            type="button"
            role="menuitem"
            data-menu="invite"
            aria-haspopup="true"
            aria-expanded={inviteOpen}
            onClick={() => setInviteOpen(true)}
            onKeyDown={(event) => {
              if (event.key === (subLeft ? 'ArrowLeft' : 'ArrowRight')) {
                event.preventDefault();
                setInviteOpen(true);
              }
            }}
          >
            {t('channelSidebar.voice.inviteToServer')} <span aria-hidden="true">›</span>
          </button>
          {inviteOpen && (
            <div className={`member-menu__sub${subLeft ? ' member-menu__sub--left' : ''}`} role="menu">
              <p className="author-menu__name">{label}</p>
              <p className="member-menu__help">{t('channelSidebar.voice.inviteHint', { name: label })}</p>
              {capabilities.inviteServers.map((server) => (
                <button
                  key={server.id}
                  type="button"
                  role="menuitem"
                  data-invite-server={server.id}
                  disabled={sendingInvite !== null}
                  onClick={() => void invite(server)}
                >
                  <span style={{ flex: 1 }}>{server.name}</span>
                  <span className="member-menu__help">
                    {sendingInvite === server.id ? '…' : t('common.membersCount', { count: formatNumber(server.memberCount) })}
                  </span>
                </button>
              ))}
            </div>
          )}
        </div>
      )}
      {person && (
        <button
          type="button"
          role="menuitem"
          data-menu="block"
          className={blocked ? '' : 'member-menu__danger'}
          disabled={blocking}
          onMouseEnter={() => setInviteOpen(false)}
          onClick={() => void toggleBlock(member.userId, label, BLOCK_TEXTS).then((done) => done && close())}
        >
          {blocking
            ? t(blocked ? 'social.actions.unblocking' : 'social.actions.blocking')
            : t(blocked ? 'social.actions.unblock' : 'social.actions.block')}
        </button>
      )}
      {other && (
        <>
          <hr />
          <PersonAudioControls
            serverId={serverId}
            userId={member.userId}
            label={label}
            toasts={VOICE_PERSON_MENU_TOASTS}
            onMouseEnter={() => setInviteOpen(false)}
          />
        </>
      )}
    </div>
  );
}

/**
 * The menu of a person under a voice channel. A press outside, a resize, a lost focus, any scroll
 * or Escape closes it; so does the person leaving the member list. A right click on a person,
 * this one included, opens that person's menu in its place.
 */
export function VoicePersonMenu() {
  const menu = useVoicePresenceUi((state) => state.menu);
  const member = useServerStore((state) => (menu ? selectMember(state, menu.serverId, menu.userId) : undefined));
  const frame = useRef<HTMLDivElement>(null);
  useMenuDismissal({
    open: menu !== null,
    frame,
    onClose: () => useVoicePresenceUi.getState().closeMenu(),
    closeOnBlur: true,
    // A right click on a person puts that person's menu in the place of this one.
    opener: '[data-voice-person]',
  });

  useEffect(() => {
    if (menu && !member) useVoicePresenceUi.getState().closeMenu();
  }, [menu, member]);

  if (!menu || !member) return null;
  return (
    <div ref={frame}>
      <MenuBody key={`${menu.serverId}:${menu.userId}`} menu={menu} member={member} />
    </div>
  );
}
