import { useEffect, useRef, useState, type ReactElement } from 'react';
import { formatNumber, useT } from '../i18n';
import { useMenuDismissal } from '../platform/menuDismissal';
import { useFriendsStore } from '../state/friendsStore';
import { memberLabel, type ServerMember } from '../state/records';
import { selectMember, useServerStore } from '../state/serverStore';
import { PersonAudioControls } from '../voice/PersonAudioControls';
import { NO_ROLE_COLOR } from './memberGroups';
import {
  clearMemberTimeout,
  isTimedOut,
  memberCapabilities,
  sendServerInvite,
  toggleMemberRole,
  toggleServerMute,
  useModerationUiStore,
  type MemberMenuRequest,
} from './moderationActions';
import { busyMark, openDirectConversation, openDirectConversationNow, toggleBlock, useSocialUiStore } from './socialActions';

const MENU_WIDTH = 240;
const EDGE = 12;
const SUBMENU_WIDTH = 260;

const AUTHOR_BLOCK_TEXTS = { blocked: 'moderation.toast.userBlocked', unblocked: 'moderation.toast.userUnblocked' } as const;

function MenuBody({ request, member }: { request: MemberMenuRequest; member: ServerMember }) {
  const t = useT();
  const { serverId, source } = request;
  // Re-read on every change of the stores this depends on, so the menu follows the member.
  useServerStore((state) => state.roles[serverId]);
  useServerStore((state) => state.servers);
  useServerStore((state) => state.members);
  const capabilities = memberCapabilities(serverId, member);
  const blocked = useFriendsStore((state) => state.blockedUsers.some((entry) => entry.userId === member.userId));
  const savingRole = useModerationUiStore((state) => state.savingRole);
  const savingMute = useModerationUiStore((state) => state.savingMute);
  const sendingInvite = useModerationUiStore((state) => state.sendingInvite);
  const opening = useSocialUiStore((state) => !!state.busy[busyMark('message', member.userId)]);
  const blocking = useSocialUiStore((state) => !!state.busy[busyMark('block', member.userId)]);
  const [sub, setSub] = useState<'roles' | 'invite' | null>(null);
  const label = memberLabel(member);
  const timedOut = isTimedOut(member);

  const left = Math.max(EDGE, Math.min(request.x, window.innerWidth - MENU_WIDTH - EDGE));
  const top = Math.max(EDGE, Math.min(request.y, window.innerHeight - 420 - EDGE));
  const subLeft = left + MENU_WIDTH + SUBMENU_WIDTH > window.innerWidth - EDGE;
  const subClass = `member-menu__sub${subLeft ? ' member-menu__sub--left' : ''}`;
  const close = () => useModerationUiStore.getState().closeMenu();
  const dialog = (kind: 'kick' | 'timeout' | 'ban') =>
    useModerationUiStore.getState().openDialog({ kind, serverId, userId: member.userId, source });

  const groups: ReactElement[][] = [[], [], [], []];
  if (capabilities.roles.length > 0) {
    groups[0].push(
      <div key="roles" className="member-menu__item" onMouseEnter={() => setSub('roles')}>
        <button type="button" role="menuitem" data-menu="roles" aria-haspopup="true" onClick={() => setSub('roles')}>
          {t('moderation.menu.manageRoles')} <span aria-hidden="true">›</span>
        </button>
        {sub === 'roles' && (
          <div className={subClass} role="menu">
            <p className="author-menu__name">{label}</p>
            <p className="member-menu__help">{t('moderation.menu.rolesHelp')}</p>
            {capabilities.roles.map((role) => {
              const held = member.roleIds.includes(role.id);
              return (
                <button
                  key={role.id}
                  type="button"
                  role="menuitemcheckbox"
                  aria-checked={held}
                  data-role-toggle={role.id}
                  disabled={savingRole !== null}
                  onClick={() => void toggleMemberRole(serverId, member.userId, role.id, source)}
                >
                  <span className="member-menu__swatch" style={{ background: role.colorHex ?? NO_ROLE_COLOR }} />
                  <span style={{ flex: 1, color: role.colorHex ?? undefined }}>{role.name}</span>
                  <span>{savingRole === role.id ? '…' : held ? `✓ ${t('moderation.menu.roleEnabled')}` : ''}</span>
                </button>
              );
            })}
          </div>
        )}
      </div>,
    );
  }
  if (capabilities.inviteServers.length > 0) {
    groups[0].push(
      <div key="invite" className="member-menu__item" onMouseEnter={() => setSub('invite')}>
        <button type="button" role="menuitem" data-menu="invite" aria-haspopup="true" onClick={() => setSub('invite')}>
          {t('moderation.menu.inviteToServer')} <span aria-hidden="true">›</span>
        </button>
        {sub === 'invite' && (
          <div className={subClass} role="menu">
            <p className="author-menu__name">{label}</p>
            <p className="member-menu__help">{t('moderation.menu.inviteHelp')}</p>
            {capabilities.inviteServers.map((server) => (
              <button
                key={server.id}
                type="button"
                role="menuitem"
                data-invite-server={server.id}
                disabled={sendingInvite !== null}
                onClick={() => void sendServerInvite(server, member, source)}
              >
                <span style={{ flex: 1 }}>{server.name}</span>
                <span className="member-menu__help">
                  {sendingInvite === server.id ? '…' : t('common.membersCount', { count: formatNumber(server.memberCount) })}
                </span>
              </button>
            ))}
          </div>
        )}
      </div>,
    );
  }
  if (capabilities.message) {
    groups[1].push(
      <button
        key="message"
        type="button"
        role="menuitem"
        data-menu="message"
        disabled={opening}
        onMouseEnter={() => setSub(null)}
        onClick={() => {
          if (source === 'member-list') {
            openDirectConversation({ ...member, status: member.status });
            close();
          } else void openDirectConversationNow(member.userId).then((opened) => opened && close());
        }}
      >
        {t(opening ? 'moderation.menu.messageOpening' : 'moderation.menu.message')}
      </button>,
    );
  }
  if (capabilities.block) {
    groups[1].push(
      <button
        key="block"
        type="button"
        role="menuitem"
        data-menu="block"
        className={blocked ? '' : 'member-menu__danger'}
        disabled={blocking}
        onMouseEnter={() => setSub(null)}
        onClick={() => void toggleBlock(member.userId, label, AUTHOR_BLOCK_TEXTS).then((done) => done && close())}
      >
        {blocking
          ? t(blocked ? 'moderation.menu.unblocking' : 'moderation.menu.blocking')
          : t(blocked ? 'moderation.menu.unblock' : 'moderation.menu.block')}
      </button>,
    );
  }
  if (capabilities.localAudio) {
    groups[2].push(
      <PersonAudioControls
        key="audio"
        serverId={serverId}
        userId={member.userId}
        label={label}
        onMouseEnter={() => setSub(null)}
      />,
    );
  }
  if (capabilities.timeout) {
    groups[3].push(
      timedOut ? (
        <button
          key="timeout"
          type="button"
          role="menuitemcheckbox"
          aria-checked
          data-menu="timeout-clear"
          onMouseEnter={() => setSub(null)}
          onClick={() => void clearMemberTimeout(serverId, member, source)}
        >
          {t('moderation.menu.timeoutClear')} <span>✓</span>
        </button>
      ) : (
        <button
          key="timeout"
          type="button"
          role="menuitem"
          data-menu="timeout"
          onMouseEnter={() => setSub(null)}
          onClick={() => dialog('timeout')}
        >
          {t('moderation.menu.timeoutApply')}
        </button>
      ),
    );
  }
  if (capabilities.mute) {
    groups[3].push(
      <button
        key="mute"
        type="button"
        role="menuitemcheckbox"
        aria-checked={member.isMuted}
        data-menu="server-mute"
        disabled={savingMute}
        onMouseEnter={() => setSub(null)}
        onClick={() => void toggleServerMute(serverId, member.userId, source)}
      >
        {t('moderation.menu.serverMute')} <span>{savingMute ? '…' : member.isMuted ? '✓' : ''}</span>
      </button>,
    );
  }
  if (capabilities.ban) {
    groups[3].push(
      <button
        key="ban"
        type="button"
        role="menuitem"
        data-menu="ban"
        className="member-menu__danger"
        onMouseEnter={() => setSub(null)}
        onClick={() => dialog('ban')}
      >
        {t('moderation.menu.ban')}
      </button>,
    );
  }
  if (capabilities.kick) {
    groups[3].push(
      <button
        key="kick"
        type="button"
        role="menuitem"
        data-menu="kick"
        className="member-menu__danger"
        onMouseEnter={() => setSub(null)}
        onClick={() => dialog('kick')}
      >
        {t('moderation.menu.kick')}
      </button>,
    );
  }
  const present = groups.filter((group) => group.length > 0);
  return (
    <div
      className="member-menu"
      role="menu"
      aria-label={label}
      style={{ left, top }}
      data-member-menu={member.userId}
      data-source={source}
    >
      <p className="author-menu__name">{label}</p>
      {present.map((group, index) => (
        <div key={index} style={{ display: 'contents' }}>
          {index > 0 && <hr />}
          {group}
        </div>
      ))}
    </div>
  );
}

/** The member menu, from the member list or a message author; closes when its member leaves the list. */
export function MemberMenu() {
  const request = useModerationUiStore((state) => state.menu);
  const member = useServerStore((state) => (request ? selectMember(state, request.serverId, request.userId) : undefined));
  const frame = useRef<HTMLDivElement>(null);
  useMenuDismissal({
    open: request !== null,
    frame,
    onClose: () => useModerationUiStore.getState().closeMenu(),
    closeOnBlur: request?.source === 'member-list',
    closeOnScroll: false,
  });

  useEffect(() => {
    if (request && !member) useModerationUiStore.getState().closeMenu();
  }, [request, member]);

  if (!request || !member) return null;
  return (
    <div ref={frame}>
      <MenuBody key={`${request.serverId}:${request.userId}`} request={request} member={member} />
    </div>
  );
}
