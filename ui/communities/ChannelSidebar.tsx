import {
  Fragment,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { useNotificationStore } from '../state/notificationStore';
import { useReadStateStore } from '../state/readStateStore';
import type { Channel, ChannelCategory, Server, VoiceParticipant } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { useVoiceStore } from '../state/voiceStore';
import type { SidebarItem } from './ChannelDialogs';
import { ChannelPermissionsDialog, CreateDialog, DeleteDialog, EditDialog, ServerSettingsDialog } from './LazyWindows';
import {
  channelMarks,
  channelsOfCategory,
  dropTargetOf,
  moveLayoutItem,
  passedDragThreshold,
  placeMenu,
  sameTarget,
  serverInitials,
  topLevelEntries,
  type DropTarget,
  type LayoutItem,
} from './channelLayout';
import { hasServerPermission, serverAccess } from './permissions';
import { saveLayout, type CreationRequest, type RefreshStructure } from './sidebarActions';
import { PersonDragPreview, VoicePeople, usePersonDragTracking } from './VoicePeople';
import { VoicePersonMenu } from './VoicePersonMenu';
import { useVoicePresenceUi } from './voicePresence';
import './communities.css';

export interface ChannelSidebarProps {
  server: Server;
  onSelectChannel: (channel: Channel) => void;
  onRefreshStructure: RefreshStructure;
  /** The invite window and the leave/delete confirmation belong to other features; absent, their entries are hidden. */
  onCreateInvite?: (server: Server) => void;
  onLeaveOrDeleteServer?: (server: Server) => void;
  /** The user's own preferences in this server (the mention switch); absent, the entry is hidden. */
  onOpenServerPreferences?: (server: Server) => void;
}

type Menu =
  | { type: 'server' }
  | { type: 'entity'; x: number; y: number; item: SidebarItem }
  | { type: 'insert'; x: number; y: number; target: DropTarget };

type Dialog =
  | { type: 'create'; request: CreationRequest }
  | { type: 'edit' | 'delete' | 'permissions'; item: SidebarItem }
  | { type: 'settings' };

interface Drag {
  item: LayoutItem;
  start: { x: number; y: number };
  dragging: boolean;
  pointer: { x: number; y: number };
  target: DropTarget | null;
  symbol: string;
  name: string;
  hintKey: string;
}

const EMPTY_CATEGORIES: ChannelCategory[] = [];
const EMPTY_CHANNELS: Channel[] = [];
const EMPTY_PEOPLE: VoiceParticipant[] = [];

const ENTITY_MENU_REACH = { right: 196, bottom: 96 };
const INSERT_MENU_REACH = { right: 220, bottom: 72 };

const channelItem = (channel: Channel): SidebarItem => ({
  itemType: 'channel',
  id: channel.id,
  name: channel.name,
  channelType: channel.type,
  topic: channel.topic,
});
const categoryItem = (category: ChannelCategory): SidebarItem => ({
  itemType: 'category',
  id: category.id,
  name: category.name,
  channelType: null,
  topic: null,
});
const channelSymbol = (channel: Pick<Channel, 'type'>) => (channel.type === 'voice' ? '◉' : '#');

function viewSize() {
  return { width: window.innerWidth, height: window.innerHeight };
}

/** Moves focus among the rows of the tree with the arrow keys. */
function focusSibling(from: HTMLElement, step: 1 | -1 | 'first' | 'last') {
  const tree = from.closest('.channel-tree');
  if (!tree) return;
  const rows = Array.from(tree.querySelectorAll<HTMLElement>('[data-nav-row]'));
  const index = rows.indexOf(from);
  const next = step === 'first' ? rows[0] : step === 'last' ? rows[rows.length - 1] : rows[index + step];
  next?.focus();
}

/** Up and down arrows move among the enabled items of an open menu. */
function menuKeys(event: ReactKeyboardEvent<HTMLElement>) {
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
  event.preventDefault();
  const items = Array.from(event.currentTarget.querySelectorAll<HTMLElement>('[role=menuitem]:not(:disabled)'));
  const index = items.indexOf(document.activeElement as HTMLElement);
  const next = event.key === 'ArrowDown' ? (index + 1) % items.length : (index - 1 + items.length) % items.length;
  items[next]?.focus();
}

function navKeys(event: ReactKeyboardEvent<HTMLElement>) {
  const keys: Record<string, 1 | -1 | 'first' | 'last'> = { ArrowDown: 1, ArrowUp: -1, Home: 'first', End: 'last' };
  const step = keys[event.key];
  if (step === undefined) return false;
  event.preventDefault();
  focusSibling(event.currentTarget, step);
  return true;
}

export function ChannelSidebar({
  server,
  onSelectChannel,
  onRefreshStructure,
  onCreateInvite,
  onLeaveOrDeleteServer,
  onOpenServerPreferences,
}: ChannelSidebarProps) {
  const t = useT();
  const serverId = server.id;
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const categories = useServerStore((state) => state.categories[serverId] ?? EMPTY_CATEGORIES);
  const channels = useServerStore((state) => state.channels[serverId] ?? EMPTY_CHANNELS);
  const activeChannelId = useServerStore((state) => state.activeChannelId);
  const unreadCounts = useReadStateStore((state) => state.counts);
  const mentionCounts = useNotificationStore((state) => state.channelTagCounts);
  const voiceChannelId = useVoiceStore((state) => state.activeChannelId);
  const liveParticipants = useVoiceStore((state) => state.participants);
  const channelParticipants = useVoiceStore((state) => state.channelParticipants);
  const personTarget = useVoicePresenceUi((state) => (state.drag?.dragging ? state.drag.targetChannelId : null));
  usePersonDragTracking();

  const may = (permission: string) => hasServerPermission(server, userId, permission);
  const mayCreate = may('CreateChannels');
  const mayEdit = may('EditChannels');
  const mayDelete = may('DeleteChannels');
  const mayReorder = may('ManageChannelOrder');
  const access = serverAccess(server, userId);
  const isOwner = access.isOwner;
  const maySettings = access.maySettings;
  const mayInvite = access.mayInvite && Boolean(onCreateInvite);

  const [collapsed, setCollapsed] = useState<Record<string, boolean>>({});
  const [menu, setMenu] = useState<Menu | null>(null);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [reordering, setReordering] = useState(false);
  const dragRef = useRef<Drag | null>(null);
  const reorderingRef = useRef(false);
  const swallowClickRef = useRef(false);
  const menuRef = useRef<HTMLDivElement>(null);

  // Collapsed flags belong to one visit of one server.
  useEffect(() => {
    setCollapsed({});
    setMenu(null);
    setDialog(null);
  }, [serverId]);

  const top = useMemo(() => topLevelEntries(categories, channels), [categories, channels]);
  const inside = useMemo(() => {
    const map = new Map<string, Channel[]>();
    for (const category of categories) map.set(category.id, channelsOfCategory(channels, category.id));
    return map;
  }, [categories, channels]);

  const closeMenus = useCallback(() => setMenu(null), []);

  // A press outside, a resize, a lost focus, any scroll or Escape closes the open menu.
  useEffect(() => {
    if (!menu) return;
    const onPress = (event: MouseEvent) => {
      if (menuRef.current?.contains(event.target as Node)) return;
      if ((event.target as Element | null)?.closest?.('[data-menu-toggle]')) return;
      closeMenus();
    };
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && closeMenus();
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('resize', closeMenus);
    window.addEventListener('blur', closeMenus);
    window.addEventListener('scroll', closeMenus, true);
    window.addEventListener('keydown', onKey);
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    menuRef.current?.querySelector<HTMLElement>('button:not(:disabled)')?.focus();
    return () => {
      // Keyboard users land back where they opened the menu, unless something else took focus.
      const focus = document.activeElement;
      if ((!focus || focus === document.body) && opener?.isConnected) opener.focus();
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('resize', closeMenus);
      window.removeEventListener('blur', closeMenus);
      window.removeEventListener('scroll', closeMenus, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [menu, closeMenus]);

  // ---- Dragging ----

  const setDragState = (next: Drag | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  const endDrag = useCallback(() => {
    const wasDragging = dragRef.current?.dragging ?? false;
    dragRef.current = null;
    setDrag(null);
    if (wasDragging) {
      swallowClickRef.current = true;
      setTimeout(() => {
        swallowClickRef.current = false;
      }, 0);
    }
  }, []);

  const drop = useCallback(
    async (item: LayoutItem, target: DropTarget) => {
      if (reorderingRef.current) return;
      const state = useServerStore.getState();
      const layout = { categories: state.categories[serverId] ?? [], channels: state.channels[serverId] ?? [] };
      const next = moveLayoutItem(layout, item, target);
      if (!next) return;
      reorderingRef.current = true;
      setReordering(true);
      try {
        await saveLayout(serverId, next, onRefreshStructure, layout);
      } finally {
        reorderingRef.current = false;
        setReordering(false);
      }
    },
    [serverId, onRefreshStructure],
  );

  const dragActive = drag !== null;
  useEffect(() => {
    if (!dragActive) return;
    const onMove = (event: PointerEvent) => {
      const current = dragRef.current;
      if (!current) return;
      // A release we never saw: the button is up.
      if ((event.buttons & 1) === 0) {
        endDrag();
        return;
      }
      const pointer = { x: event.clientX, y: event.clientY };
      if (!current.dragging && !passedDragThreshold(current.start, pointer)) return;
      const found = dropTargetOf(document.elementFromPoint(pointer.x, pointer.y), current.item.kind);
      const target = sameTarget(found, current.target) ? current.target : found;
      setDragState({ ...current, dragging: true, pointer, target });
    };
    const onUp = () => {
      const current = dragRef.current;
      endDrag();
      if (current?.dragging && current.target) void drop(current.item, current.target);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', endDrag);
    window.addEventListener('blur', endDrag);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', endDrag);
      window.removeEventListener('blur', endDrag);
    };
  }, [dragActive, drop, endDrag]);

  const dragging = drag?.dragging ?? false;
  useEffect(() => {
    if (!dragging) return;
    document.body.classList.add('is-grabbing');
    return () => document.body.classList.remove('is-grabbing');
  }, [dragging]);

  const pressItem = (event: ReactPointerEvent, item: LayoutItem, label: { symbol: string; name: string; hintKey: string }) => {
    if (event.button !== 0 || !mayReorder || reorderingRef.current) return;
    if ((event.target as Element).closest('[data-voice-person]')) return;
    closeMenus();
    setDragState({
      item,
      start: { x: event.clientX, y: event.clientY },
      dragging: false,
      pointer: { x: event.clientX, y: event.clientY },
      target: null,
      ...label,
    });
  };

  // ---- Menus and windows ----

  const openEntityMenu = (event: ReactMouseEvent, item: SidebarItem) => {
    const allowed = item.itemType === 'category' ? mayCreate || mayEdit || mayDelete : mayEdit || mayDelete;
    event.stopPropagation();
    if (!allowed) return;
    event.preventDefault();
    const at = placeMenu(event.clientX, event.clientY, ENTITY_MENU_REACH, viewSize());
    setMenu({ type: 'entity', ...at, item });
  };

  const openInsertMenu = (event: ReactMouseEvent, target: DropTarget) => {
    if (!mayCreate) return;
    event.preventDefault();
    event.stopPropagation();
    const at = placeMenu(event.clientX, event.clientY, INSERT_MENU_REACH, viewSize());
    setMenu({ type: 'insert', ...at, target });
  };

  const openDialog = (next: Dialog) => {
    setMenu(null);
    setDialog(next);
  };
  const closeDialog = useCallback(() => setDialog(null), []);

  const endOfTopLevel = (): DropTarget => ({ scope: 'top-level', index: top.length });
  const createAt = (kind: 'channel' | 'category', target: DropTarget = endOfTopLevel()) =>
    openDialog({
      type: 'create',
      request: { kind, categoryId: target.scope === 'category' ? target.categoryId : null, insertTarget: target },
    });

  const select = (channel: Channel) => {
    if (swallowClickRef.current) return;
    if (channel.type === 'text') useReadStateStore.getState().clearCount(channel.id);
    onSelectChannel(channel);
  };

  const toggleCategory = (categoryId: string) => {
    if (swallowClickRef.current || dragRef.current?.dragging) return;
    setCollapsed((flags) => ({ ...flags, [categoryId]: !flags[categoryId] }));
  };

  // ---- Drawing ----

  const isTarget = (target: DropTarget) => dragging && sameTarget(drag?.target ?? null, target);

  const slot = (target: DropTarget, key: string) => (
    <div
      key={key}
      className={`drop-slot${isTarget(target) ? ' drop-slot--target' : ''}${dragging ? ' drop-slot--active' : ''}`}
      data-drop-scope={target.scope}
      data-drop-index={target.index}
      data-drop-category={target.scope === 'category' ? target.categoryId : undefined}
      onContextMenu={(event) => openInsertMenu(event, target)}
    />
  );

  const peopleOf = (channel: Channel): VoiceParticipant[] =>
    channel.id === voiceChannelId ? liveParticipants : (channelParticipants[channel.id] ?? EMPTY_PEOPLE);

  const channelRow = (channel: Channel, place: DropTarget) => {
    const people = channel.type === 'voice' ? peopleOf(channel) : EMPTY_PEOPLE;
    const marks = channelMarks(channel, {
      activeChannelId,
      voiceChannelId,
      unreadCount: unreadCounts[channel.id] ?? 0,
      mentionCount: mentionCounts[channel.id] ?? 0,
      peopleCount: people.length,
      connectedLabel: t('channelSidebar.voice.connected'),
    });
    const beingDragged = dragging && drag?.item.kind === 'channel' && drag.item.id === channel.id;
    const isVoice = channel.type === 'voice';
    return (
      <div
        key={channel.id}
        className={`channel-entry${isTarget(place) ? ' channel-entry--target' : ''}${isVoice && personTarget === channel.id ? ' channel-entry--voice-target' : ''}`}
        data-voice-drop={isVoice ? channel.id : undefined}
        data-drop-scope={place.scope}
        data-drop-index={place.index}
        data-drop-category={place.scope === 'category' ? place.categoryId : undefined}
      >
        <button
          type="button"
          className={`channel-row channel-row--${channel.type}${marks.selected ? ' channel-row--selected' : ''}${marks.unread ? ' channel-row--unread' : ''}${marks.connected ? ' channel-row--connected' : ''}${beingDragged ? ' channel-row--dragged' : ''}`}
          data-nav-row=""
          data-channel-row={channel.id}
          data-channel-name={channel.name}
          aria-current={marks.selected ? 'true' : undefined}
          onPointerDown={(event) =>
            pressItem(
              event,
              { kind: 'channel', id: channel.id },
              {
                symbol: channelSymbol(channel),
                name: channel.name,
                hintKey:
                  channel.type === 'voice' ? 'channelSidebar.preview.moveVoiceChannel' : 'channelSidebar.preview.moveTextChannel',
              },
            )
          }
          onClick={() => select(channel)}
          onKeyDown={(event) => navKeys(event)}
          onContextMenu={(event) => openEntityMenu(event, channelItem(channel))}
        >
          <span className="channel-row__symbol" aria-hidden="true">
            {channelSymbol(channel)}
          </span>
          <span className="channel-row__name">{channel.name}</span>
          {marks.badge && <span className={`channel-row__badge channel-row__badge--${marks.badgeKind}`}>{marks.badge}</span>}
        </button>
        {isVoice && (
          <VoicePeople
            server={server}
            channel={channel}
            people={people}
            connected={channel.id === voiceChannelId}
            layoutBusy={reordering}
            onNavKey={navKeys}
          />
        )}
      </div>
    );
  };

  const categoryBlock = (category: ChannelCategory, index: number) => {
    const list = inside.get(category.id) ?? EMPTY_CHANNELS;
    const isCollapsed = collapsed[category.id] === true;
    const end: DropTarget = { scope: 'category', index: list.length, categoryId: category.id };
    const beingDragged = dragging && drag?.item.kind === 'category' && drag.item.id === category.id;
    return (
      <section
        key={category.id}
        className={`channel-category${isTarget(end) ? ' channel-category--target' : ''}${beingDragged ? ' channel-category--dragged' : ''}`}
        data-category={category.id}
        data-drop-scope="category"
        data-drop-index={list.length}
        data-drop-category={category.id}
        data-top-index={index}
      >
        <button
          type="button"
          className="channel-category__header"
          data-nav-row=""
          data-category-header={category.id}
          aria-expanded={!isCollapsed}
          onPointerDown={(event) =>
            pressItem(
              event,
              { kind: 'category', id: category.id },
              { symbol: '≡', name: category.name, hintKey: 'channelSidebar.preview.moveCategory' },
            )
          }
          onClick={() => toggleCategory(category.id)}
          onKeyDown={(event) => {
            if (navKeys(event)) return;
            if ((event.key === 'ArrowLeft' && !isCollapsed) || (event.key === 'ArrowRight' && isCollapsed)) {
              event.preventDefault();
              toggleCategory(category.id);
            }
          }}
          onContextMenu={(event) => openEntityMenu(event, categoryItem(category))}
        >
          <span className="channel-category__caret" aria-hidden="true">
            {isCollapsed ? '▸' : '▾'}
          </span>
          <span className="channel-category__name">{category.name}</span>
        </button>
        {!isCollapsed && (
          <div className="channel-category__channels">
            {slot({ scope: 'category', index: 0, categoryId: category.id }, 'slot-0')}
            {list.map((channel, position) => (
              <Fragment key={channel.id}>
                {channelRow(channel, { scope: 'category', index: position, categoryId: category.id })}
                {slot({ scope: 'category', index: position + 1, categoryId: category.id }, `slot-${position + 1}`)}
              </Fragment>
            ))}
          </div>
        )}
      </section>
    );
  };

  const background = server.backgroundUrl;
  const headerLabel = t('channelSidebar.serverMenuAria', { name: server.name });
  const hasAccessGroup = maySettings || mayInvite;
  const serverMenuHasItems = hasAccessGroup || mayCreate || Boolean(onLeaveOrDeleteServer) || Boolean(onOpenServerPreferences);
  const entity = menu?.type === 'entity' ? menu.item : null;

  return (
    <div className={`channel-sidebar${reordering ? ' channel-sidebar--reordering' : ''}`} data-sidebar={serverId}>
      <header className="sidebar-header">
        {background && (
          <img
            className="sidebar-header__background"
            src={background}
            alt={t('channelSidebar.backgroundAlt', { name: server.name })}
          />
        )}
        <button
          type="button"
          className="sidebar-header__button"
          data-menu-toggle=""
          aria-label={headerLabel}
          aria-haspopup="menu"
          aria-expanded={menu?.type === 'server'}
          onClick={() => setMenu((open) => (open?.type === 'server' ? null : { type: 'server' }))}
          onContextMenu={(event) => {
            event.preventDefault();
            setMenu({ type: 'server' });
          }}
        >
          {server.iconUrl ? (
            <img className="sidebar-header__icon" src={server.iconUrl} alt="" />
          ) : (
            <span className="sidebar-header__icon sidebar-header__icon--initials" aria-hidden="true">
              {serverInitials(server.name)}
            </span>
          )}
          <h2 className="workspace__server-name sidebar-header__name">{server.name}</h2>
          <span className="sidebar-header__chevron" aria-hidden="true">
            ▾
          </span>
        </button>
        {menu?.type === 'server' && serverMenuHasItems && (
          <div
            className="sidebar-menu sidebar-menu--server"
            role="menu"
            ref={menuRef}
            aria-label={headerLabel}
            onKeyDown={menuKeys}
          >
            {maySettings && (
              <button type="button" role="menuitem" onClick={() => openDialog({ type: 'settings' })}>
                {t('channelSidebar.serverMenu.settings')}
              </button>
            )}
            {onOpenServerPreferences && (
              <button
                type="button"
                role="menuitem"
                data-action="server-preferences"
                onClick={() => {
                  setMenu(null);
                  onOpenServerPreferences(server);
                }}
              >
                {t('settings.server.kicker')}
              </button>
            )}
            {mayInvite && (
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  setMenu(null);
                  onCreateInvite?.(server);
                }}
              >
                {t('channelSidebar.serverMenu.invite')}
              </button>
            )}
            {hasAccessGroup && mayCreate && <hr />}
            {mayCreate && (
              <>
                <button type="button" role="menuitem" onClick={() => createAt('channel')}>
                  {t('channelSidebar.serverMenu.createChannel')}
                </button>
                <button type="button" role="menuitem" onClick={() => createAt('category')}>
                  {t('channelSidebar.serverMenu.createCategory')}
                </button>
              </>
            )}
            {onLeaveOrDeleteServer && (
              <>
                <hr />
                <button
                  type="button"
                  role="menuitem"
                  className="sidebar-menu__danger"
                  onClick={() => {
                    setMenu(null);
                    onLeaveOrDeleteServer(server);
                  }}
                >
                  {t(isOwner ? 'channelSidebar.serverMenu.deleteServer' : 'channelSidebar.serverMenu.leaveServer')}
                </button>
              </>
            )}
          </div>
        )}
      </header>
      <div className="sidebar-toolbar">
        <span className="sidebar-toolbar__title">{t('channelSidebar.toolbar.channels')}</span>
        {mayCreate && (
          <span className="sidebar-toolbar__actions">
            <button
              type="button"
              className="sidebar-toolbar__button"
              title={t('channelSidebar.toolbar.addChannel')}
              aria-label={t('channelSidebar.toolbar.addChannel')}
              onClick={() => createAt('channel')}
            >
              #
            </button>
            <button
              type="button"
              className="sidebar-toolbar__button"
              title={t('channelSidebar.toolbar.addCategory')}
              aria-label={t('channelSidebar.toolbar.addCategory')}
              onClick={() => createAt('category')}
            >
              ≡
            </button>
          </span>
        )}
      </div>
      <nav
        className="channel-tree"
        aria-label={t('channelSidebar.toolbar.channels')}
        onContextMenu={(event) => openInsertMenu(event, endOfTopLevel())}
      >
        {slot({ scope: 'top-level', index: 0 }, 'top-slot-0')}
        {top.map((entry, index) => (
          <Fragment key={entry.item.id}>
            {entry.kind === 'category' ? categoryBlock(entry.item, index) : channelRow(entry.item, { scope: 'top-level', index })}
            {slot({ scope: 'top-level', index: index + 1 }, `top-slot-${index + 1}`)}
          </Fragment>
        ))}
      </nav>

      {menu && menu.type !== 'server' && (
        <div
          className="sidebar-menu sidebar-menu--floating"
          role="menu"
          ref={menuRef}
          style={{ left: menu.x, top: menu.y }}
          onKeyDown={menuKeys}
        >
          {menu.type === 'insert' && (
            <button type="button" role="menuitem" onClick={() => createAt('channel', menu.target)}>
              {t('channelSidebar.serverMenu.createChannel')}
            </button>
          )}
          {entity && (
            <>
              {entity.itemType === 'category' && mayCreate && (
                <button
                  type="button"
                  role="menuitem"
                  onClick={() =>
                    createAt('channel', { scope: 'category', index: inside.get(entity.id)?.length ?? 0, categoryId: entity.id })
                  }
                >
                  {t('channelSidebar.serverMenu.createChannel')}
                </button>
              )}
              <button
                type="button"
                role="menuitem"
                disabled={!mayEdit}
                onClick={() => openDialog({ type: 'edit', item: entity })}
              >
                {t('common.settings')}
              </button>
              <button
                type="button"
                role="menuitem"
                disabled={!mayEdit}
                onClick={() => openDialog({ type: 'permissions', item: entity })}
              >
                {t('common.permissions')}
              </button>
              {mayDelete && (
                <button
                  type="button"
                  role="menuitem"
                  className="sidebar-menu__danger"
                  onClick={() => openDialog({ type: 'delete', item: entity })}
                >
                  {t('common.delete')}
                </button>
              )}
            </>
          )}
        </div>
      )}

      <PersonDragPreview />
      <VoicePersonMenu />
      {drag?.dragging && (
        <div className="drag-preview" style={{ left: drag.pointer.x + 8, top: drag.pointer.y + 8 }} aria-hidden="true">
          <span className="drag-preview__symbol">{drag.symbol}</span>
          <span className="drag-preview__name">{drag.name}</span>
          <span className="drag-preview__hint">{t(drag.hintKey)}</span>
        </div>
      )}

      {dialog?.type === 'create' && (
        <CreateDialog serverId={serverId} request={dialog.request} onClose={closeDialog} refresh={onRefreshStructure} />
      )}
      {dialog?.type === 'edit' && (
        <EditDialog serverId={serverId} item={dialog.item} onClose={closeDialog} refresh={onRefreshStructure} />
      )}
      {dialog?.type === 'delete' && (
        <DeleteDialog serverId={serverId} item={dialog.item} onClose={closeDialog} refresh={onRefreshStructure} />
      )}
      {dialog?.type === 'permissions' && (
        <ChannelPermissionsDialog serverId={serverId} item={dialog.item} onClose={closeDialog} refresh={onRefreshStructure} />
      )}
      {dialog?.type === 'settings' && <ServerSettingsDialog server={server} onClose={closeDialog} refresh={onRefreshStructure} />}
    </div>
  );
}
