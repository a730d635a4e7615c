import { useEffect, useRef, useState } from 'react';
import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { useNotificationStore } from '../state/notificationStore';
import { useReadStateStore } from '../state/readStateStore';
import type { Channel, Server } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { serverInitials } from './channelLayout';
import { serverAccess } from './permissions';
import { CreateServerDialog, ServerMembershipDialog, ServerSettingsDialog } from './LazyWindows';
import type { MembershipEnd } from './serverMembership';

export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}

/** A server is marked unread when any of its loaded text channels has unread messages. */
export function hasUnreadTextChannel(channels: readonly Channel[] | undefined, counts: Record<string, number>): boolean {
  return (channels ?? []).some((channel) => channel.type === 'text' && (counts[channel.id] ?? 0) > 0);
}

// The menu stays inside the window: never closer than this to its right and bottom edges.
const MENU_RIGHT_ROOM = 212;
const MENU_BOTTOM_ROOM = 96;

export function dockMenuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return { left: Math.max(0, Math.min(x, width - MENU_RIGHT_ROOM)), top: Math.max(0, Math.min(y, height - MENU_BOTTOM_ROOM)) };
}

function DockServerButton({
  server,
  active,
  onOpen,
  onMenu,
}: {
  server: Server;
  active: boolean;
  onOpen: () => void;
  onMenu: (x: number, y: number) => void;
}) {
  const channels = useServerStore((state) => state.channels[server.id]);
  const marks = useReadStateStore((readState) => hasUnreadTextChannel(channels, readState.counts));
  const mentioned = useNotificationStore((state) =>
    state.notifications.some((notification) => !notification.isRead && notification.serverId === server.id),
  );
  return (
    <button
      type="button"
      className={`rail__button${active ? ' rail__button--active' : ''}${marks ? ' rail__button--unread' : ''}`}
      aria-label={server.name}
      aria-pressed={active}
      title={server.name}
      data-rail-server={server.id}
      data-unread={marks ? '' : undefined}
      data-mention={mentioned ? '' : undefined}
      onClick={onOpen}
      onContextMenu={(event) => {
        event.preventDefault();
        onMenu(event.clientX, event.clientY);
      }}
    >
      {server.iconUrl ? <img src={server.iconUrl} alt="" /> : serverInitials(server.name)}
      {mentioned && <span className="rail__mention" aria-hidden="true" />}
    </button>
  );
}

interface Confirmation {
  server: Server;
  mode: MembershipEnd;
}

/**
 * The servers of the bottom rail: one button per server in list order with its marks, the add
 * button, the right-click menu, the create/join window, the leave/delete confirmation and the
 * settings window opened from the menu.
 */
export function ServerDock({
  showingServer,
  onOpenServer,
  onServerRemoved,
}: {
  showingServer: boolean;
  onOpenServer: (server: Server) => void;
  /** Called after a server left through the dock; `wasShown` tells whether it was on screen. */
  onServerRemoved: (wasShown: boolean) => void;
}) {
  const t = useT();
  const servers = useServerStore((state) => state.servers);
  const activeServerId = useServerStore((state) => state.activeServerId);
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const [menu, setMenu] = useState<{ serverId: string; left: number; top: number } | null>(null);
  const [creating, setCreating] = useState(false);
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [settingsServerId, setSettingsServerId] = useState<string | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const menuServer = menu ? (servers.find((server) => server.id === menu.serverId) ?? null) : null;
  const settingsServer = settingsServerId ? (servers.find((server) => server.id === settingsServerId) ?? null) : null;

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const onPress = (event: MouseEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('mousedown', onPress);
    window.addEventListener('resize', close);
    window.addEventListener('blur', close);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onPress);
      window.removeEventListener('resize', close);
      window.removeEventListener('blur', close);
      window.removeEventListener('keydown', onKey);
    };
  }, [menu]);

  const access = menuServer ? serverAccess(menuServer, userId) : null;

  return (
    <>
      <span className="rail__label">{t('serverSidebar.dockLabel')}</span>
      <span className="rail__separator" aria-hidden="true" />
      {servers.map((server) => (
        <DockServerButton
          key={server.id}
          server={server}
          active={showingServer && server.id === activeServerId}
          onOpen={() => onOpenServer(server)}
          onMenu={(x, y) => setMenu({ serverId: server.id, ...dockMenuPosition(x, y, window.innerWidth, window.innerHeight) })}
        />
      ))}
      <button
        type="button"
        className="rail__button rail__button--add"
        title={t('serverSidebar.addServer')}
        aria-label={t('serverSidebar.addServer')}
        data-rail="add"
        onClick={() => setCreating(true)}
      >
        +
      </button>
      {menu && menuServer && access && (
        <div
          className="sidebar-menu dock-menu"
          role="menu"
          ref={menuRef}
          style={{ position: 'fixed', left: menu.left, top: menu.top }}
          data-dock-menu={menuServer.id}
        >
          {access.maySettings && (
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setMenu(null);
                onOpenServer(menuServer);
                setSettingsServerId(menuServer.id);
              }}
            >
              {t('serverSidebar.menu.settings')}
            </button>
          )}
          <button
            type="button"
            role="menuitem"
            className="sidebar-menu__danger"
            onClick={() => {
              setMenu(null);
              setConfirmation({ server: menuServer, mode: access.mayDelete ? 'delete' : 'leave' });
            }}
          >
            {t(access.mayDelete ? 'serverSidebar.menu.delete' : 'serverSidebar.menu.leave')}
          </button>
        </div>
      )}
      {creating && <CreateServerDialog onClose={() => setCreating(false)} />}
      {confirmation && (
        <ServerMembershipDialog
          server={confirmation.server}
          mode={confirmation.mode}
          onClose={() => setConfirmation(null)}
          onDone={() => {
            const wasShown = showingServer && confirmation.server.id === activeServerId;
            setConfirmation(null);
            onServerRemoved(wasShown);
          }}
        />
      )}
      {settingsServer && <ServerSettingsDialog server={settingsServer} onClose={() => setSettingsServerId(null)} />}
    </>
  );
}
