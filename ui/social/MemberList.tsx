import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { formatNumber, useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { usePopoutStore } from '../state/memberCardStore';
import { usePresenceStore } from '../state/presenceStore';
import { useRealtimeStore } from '../state/realtimeStore';
import { memberLabel, ownShownPresence, type Role, type ServerMember } from '../state/records';
import { memberList, useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { PRESENCE_COLORS, initialOf } from './contacts';
import { loadNextDirectoryPage } from './memberDirectory';
import {
  FILL_SLACK_PX,
  FIRST_RENDER,
  PAGING_DISTANCE_PX,
  RENDER_STEP,
  groupMembers,
  loadMoreState,
  memberColor,
  renderedRows,
  shownStatus,
  type MemberRow,
} from './memberGroups';
import './members.css';

const HEADER_HEIGHT = 34;
const ROW_HEIGHT = 48;
const OVERSCAN_PX = 400;
const EMPTY_ROLES: Role[] = [];
const EMPTY_LIST = memberList();
const EMPTY_MUTES: string[] = [];

export type MemberContextHandler = (serverId: string, member: ServerMember, x: number, y: number) => void;

let openMemberContext: MemberContextHandler | null = null;

/** The moderation menu registers what a right click on a member does. */
export function onMemberContextMenu(handler: MemberContextHandler): void {
  openMemberContext = handler;
}

function rowHeight(row: MemberRow): number {
  return row.type === 'header' ? HEADER_HEIGHT : ROW_HEIGHT;
}

/** Offsets of every row (one more than rows: the last is the total height). */
function offsetsOf(rows: readonly MemberRow[]): Float64Array {
  const offsets = new Float64Array(rows.length + 1);
  for (let i = 0; i < rows.length; i++) offsets[i + 1] = offsets[i] + rowHeight(rows[i]);
  return offsets;
}

/** The first row whose bottom is below `y`. */
function rowAt(offsets: Float64Array, y: number): number {
  let low = 0;
  let high = offsets.length - 2;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle + 1] <= y) low = middle + 1;
    else high = middle;
  }
  return Math.max(0, low);
}

function MemberAvatar({ member, status }: { member: ServerMember; status: ServerMember['status'] }) {
  const label = memberLabel(member);
  return (
    <span className="member-avatar">
      {member.avatarUrl ? (
        <img src={member.avatarUrl} alt="" />
      ) : (
        <span className="member-avatar__initial" aria-hidden="true">
          {initialOf(label) || '?'}
        </span>
      )}
      <span className="member-avatar__dot" data-presence={status} style={{ background: PRESENCE_COLORS[status] }} />
    </span>
  );
}

function MemberRowView({
  serverId,
  member,
  roles,
  status,
  localMuted,
  top,
}: {
  serverId: string;
  member: ServerMember;
  roles: readonly Role[];
  status: ServerMember['status'];
  localMuted: boolean;
  top: number;
}) {
  const t = useT();
  const color = memberColor(member, roles);
  const openPopout = (element: HTMLElement) => {
    const rect = element.getBoundingClientRect();
    usePopoutStore.getState().openPopout({
      serverId,
      userId: member.userId,
      anchorRect: { left: rect.left, top: rect.top, width: rect.width, height: rect.height },
      source: 'member-list',
    });
  };
  let line: string;
  if (member.isMuted) line = t('members.status.serverMuted');
  else if (localMuted) line = t('members.status.localMuted');
  else line = t(`presence.${status}`);
  return (
    <div
      className={`member-row${status === 'offline' ? ' member-row--offline' : ''}`}
      role="button"
      tabIndex={0}
      style={{ top, height: ROW_HEIGHT }}
      data-member={member.userId}
      data-presence={status}
      onClick={(event: MouseEvent<HTMLDivElement>) => openPopout(event.currentTarget)}
      onKeyDown={(event: KeyboardEvent<HTMLDivElement>) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        openPopout(event.currentTarget);
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        openMemberContext?.(serverId, member, event.clientX, event.clientY);
      }}
    >
      <MemberAvatar member={member} status={status} />
      <span className="member-row__text">
        <span className="member-row__name" style={color ? { color } : undefined}>
          {memberLabel(member)}
          {member.isBot && <span className="member-row__bot">{t('common.botBadge')}</span>}
        </span>
        <span className="member-row__status">{line}</span>
      </span>
    </div>
  );
}

/** The people of the open server, grouped by role and presence, paged and windowed. */
export function MemberList({ serverId }: { serverId: string }) {
  const t = useT();
  const directory = useServerStore((state) => state.memberDirectory[serverId] ?? EMPTY_LIST);
  const paging = useServerStore((state) => state.memberDirectoryState[serverId]);
  const roles = useServerStore((state) => state.roles[serverId] ?? EMPTY_ROLES);
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const preference = usePresenceStore((state) => state.preference);
  const hubStatus = useRealtimeStore((state) => state.status);
  const localMutes = useSettingsStore((state) => state.localMutedUsersByServer[serverId] ?? EMPTY_MUTES);
  const ownPresence = ownShownPresence(preference, hubStatus);
  const nextCursor = paging?.nextCursor ?? null;
  const loading = paging?.loading ?? false;

  const groups = useMemo(
    () => groupMembers(directory.toArray(), roles, (member) => shownStatus(member, selfId, ownPresence)),
    [directory, roles, selfId, ownPresence],
  );
  const loaded = directory.length;
  const [wanted, setWanted] = useState(FIRST_RENDER);
  useEffect(() => setWanted(FIRST_RENDER), [serverId]);
  const rendered = Math.min(wanted, loaded);
  const rows = useMemo(() => renderedRows(groups, rendered), [groups, rendered]);
  const offsets = useMemo(() => offsetsOf(rows), [rows]);
  const total = offsets[rows.length];
  const complete = !nextCursor && !loading;
  const more = loadMoreState(rendered, loaded, nextCursor, loading);

  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 800 });

  const step = () => {
    if (rendered < loaded) setWanted(rendered + RENDER_STEP);
    else if (nextCursor && !loading) void loadNextDirectoryPage(serverId);
  };

  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    setView({ top: element.scrollTop, height: element.clientHeight });
    if (element.scrollHeight - element.scrollTop - element.clientHeight <= PAGING_DISTANCE_PX) step();
  };

  // A list that does not fill its area keeps filling itself.
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    setView((current) =>
      current.height === element.clientHeight ? current : { top: element.scrollTop, height: element.clientHeight },
    );
    if (element.scrollHeight - element.clientHeight > FILL_SLACK_PX || loading) return;
    if (rendered < loaded) setWanted(rendered + RENDER_STEP);
    else if (nextCursor) void loadNextDirectoryPage(serverId);
  }, [total, rendered, loaded, loading, nextCursor, serverId]);

  if (loaded === 0 && !loading) {
    return (
      <div className="member-list member-list--empty" data-member-list={serverId}>
        <span className="member-list__mark" aria-hidden="true">
          NS
        </span>
        <h2>{t('members.placeholder.title')}</h2>
        <p>{t('members.placeholder.body')}</p>
      </div>
    );
  }

  const first = rows.length ? rowAt(offsets, Math.max(0, view.top - OVERSCAN_PX)) : 0;
  const last = rows.length ? rowAt(offsets, view.top + view.height + OVERSCAN_PX) : -1;
  const shown = rows.slice(first, last + 1);

  return (
    <div
      className="member-list"
      ref={scroller}
      onScroll={onScroll}
      data-member-list={serverId}
      data-loaded={loaded}
      data-rendered={rendered}
    >
      <div className="member-list__rows" style={{ height: total }}>
        {shown.map((row, index) => {
          const top = offsets[first + index];
          if (row.type === 'header') {
            const title = row.group.kind === 'role' ? row.group.name : t(`members.group.${row.group.kind}`);
            return (
              <h3 key={row.key} className="member-list__group" style={{ top, height: HEADER_HEIGHT }} data-group={row.group.id}>
                {complete ? `${title} — ${formatNumber(row.group.members.length)}` : title}
              </h3>
            );
          }
          return (
            <MemberRowView
              key={row.key}
              serverId={serverId}
              member={row.member}
              roles={roles}
              status={shownStatus(row.member, selfId, ownPresence)}
              localMuted={localMutes.includes(row.member.userId)}
              top={top}
            />
          );
        })}
      </div>
      {more && (
        <button type="button" className="member-list__more" disabled={more === 'loading'} data-load-more={more} onClick={step}>
          {t(more === 'loading' ? 'common.loading' : more === 'render' ? 'members.loadMore.render' : 'members.loadMore.fetch')}
        </button>
      )}
    </div>
  );
}
