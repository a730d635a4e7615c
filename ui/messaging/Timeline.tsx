import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { messageApi } from '../api/messageApi';
import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import type { KeyedList } from '../state/keyedList';
import { useMessageStore } from '../state/messageStore';
import { useReadStateStore } from '../state/readStateStore';
import { selectMember, useServerStore } from '../state/serverStore';
import { MessageRow, type MessageRowProps } from './MessageRow';
import { ReadAcknowledger } from './readAcknowledger';
import {
  loadChannelTimeline,
  loadConversationTimeline,
  loadOlderConversationMessages,
  loadOlderMessages,
  type TimelineLoad,
} from './timelineLoader';
import { type RowMessage, type TimelineKind, type TimelineStore, timelineStore } from './timelineScope';
import { AT_BOTTOM_PX, HIGHLIGHT_MS, NEAR_TOP_PX, isUnreadMarked, startsGroup } from './timelineRules';
import { useRowWindow } from './useRowWindow';

/** Height assumed for a row until it is measured. */
const ESTIMATED_ROW_PX = 56;
/** Rows this far above and below the viewport are drawn too, so rows come into view measured. */
const OVERSCAN_PX = 480;

/** Room above the first row for the "Load more" control. */
const LEAD_PX = 44;
/** Room above the first row of a fully loaded conversation for its lead block. */
const CONVERSATION_LEAD_PX = 190;

type RowList = KeyedList<RowMessage>;

interface RowKeys {
  known: Map<string, number>;
  rows: readonly RowMessage[];
  keys: readonly number[];
}

/**
 * The key of each row, the same number for a message for as long as the timeline is shown. A list
 * that only grew at its end (a message arriving) reuses the keys of the rows it already had
 * instead of looking every id up again.
 */
function keysFor(memo: RowKeys, rows: readonly RowMessage[]): readonly number[] {
  const previous = memo.rows;
  let kept = 0;
  if (rows.length >= previous.length) {
    while (kept < previous.length && (rows[kept] === previous[kept] || rows[kept]?.id === previous[kept]?.id)) kept++;
    if (kept < previous.length) kept = 0;
  }
  const keys = memo.keys.slice(0, kept);
  for (let i = kept; i < rows.length; i++) {
    const id = rows[i].id;
    let key = memo.known.get(id);
    if (key === undefined) {
      key = memo.known.size;
      memo.known.set(id, key);
    }
    keys.push(key);
  }
  memo.rows = rows;
  memo.keys = keys;
  return keys;
}

/** Changes closer together than this are drawn together. */
const FRAME_MS = 16;
/** A window in the background draws no frames; its list still follows within this time. */
const HIDDEN_FOLLOW_MS = 100;

/**
 * The channel's list as the timeline draws it: a change after a pause at once, and changes coming
 * faster than frames are drawn (a busy channel, a burst of hub events) together at the next frame,
 * so that each message does not lay out and measure the rows again on its own.
 */
function useListPerFrame(store: TimelineStore, channelId: string): RowList | undefined {
  const [list, setList] = useState(() => store.getState().messages[channelId]);
  useEffect(() => {
    let takenAt = Number.NEGATIVE_INFINITY;
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const take = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      frame = 0;
      timer = undefined;
      takenAt = performance.now();
      setList(store.getState().messages[channelId]);
    };
    const unsubscribe = store.subscribe((state, previous) => {
      if (state.messages[channelId] === previous.messages[channelId] || timer !== undefined) return;
      if (performance.now() - takenAt >= FRAME_MS) {
        take();
        return;
      }
      frame = requestAnimationFrame(take);
      timer = setTimeout(take, HIDDEN_FOLLOW_MS);
    });
    // A change between the first render and the subscription.
    setList(store.getState().messages[channelId]);
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [store, channelId]);
  return list;
}

interface TimelineRowProps extends MessageRowProps {
  rowKey: number;
  index: number;
  start: number;
  measure: (element: HTMLElement | null) => void;
}

/** A placed row: moving it (a row above was measured) leaves its message row alone. */
const TimelineRow = memo(function TimelineRow({ rowKey, index, start, measure, ...row }: TimelineRowProps) {
  return (
    <div
      ref={measure}
      data-index={index}
      data-key={rowKey}
      className="timeline__row"
      style={{ transform: `translateY(${start}px)` }}
    >
      <MessageRow {...row} />
    </div>
  );
});

export type TimelineProps =
  | { serverId: string; channelId: string; conversationId?: undefined; lead?: undefined }
  /** `lead` stands above the first message once the whole history is loaded. */
  | { conversationId: string; lead?: ReactNode; serverId?: undefined; channelId?: undefined };

const NO_JUMP = () => null;

function isWindowVisible(): boolean {
  return typeof document === 'undefined' || document.visibilityState !== 'hidden';
}

/**
 * The messages of one channel or conversation, virtualized: only the rows near the viewport are in
 * the page, so a timeline of tens of thousands of messages scrolls like a short one. Mount it per
 * channel or conversation (keyed by its id).
 *
 * A conversation differs: no read state or unread line (its inbox badge counts notifications), no
 * jumps, rows not grouped, every new message scrolls to the bottom, and a lead block above the
 * first message of a fully loaded history.
 */
export function Timeline(props: TimelineProps) {
  const t = useT();
  const kind: TimelineKind = props.conversationId !== undefined ? 'conversation' : 'channel';
  const channelId = props.conversationId ?? props.channelId;
  const serverId = props.serverId ?? null;
  const isChannel = kind === 'channel';
  const store = timelineStore(kind);
  const list = useListPerFrame(store, channelId);
  const shownList = useRef(list);
  shownList.current = list;
  const loading = store((state) => state.loading[channelId] ?? false);
  const hasMore = store((state) => state.hasMore[channelId] ?? false);
  const highlightedId = useMessageStore((state) => (isChannel ? state.highlightedMessageId : null));
  const jumpLoading = useMessageStore((state) => isChannel && state.jumpLoading);
  const pendingJump = useMessageStore(
    isChannel ? (state) => (state.pendingJumpTarget?.channelId === channelId ? state.pendingJumpTarget : null) : NO_JUMP,
  );
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const joinedAt = useServerStore((state) => (selfId && serverId ? selectMember(state, serverId, selfId)?.joinedAt : undefined));
  const firstUnreadMessageId = useReadStateStore((state) => (isChannel ? state.firstUnreadMessageId[channelId] : undefined));
  const firstUnreadAt = useReadStateStore((state) => (isChannel ? state.firstUnreadAt[channelId] : undefined));
  const lead = props.lead ?? null;
  const showLead = !isChannel && lead !== null && !hasMore && !loading;
  const [editingId, setEditingId] = useState<string | null>(null);
  const [reachesNewest, setReachesNewest] = useState(true);

  const scroller = useRef<HTMLDivElement>(null);
  const mode = useRef<'normal' | 'jump'>('normal');
  const scrolledInitially = useRef(false);
  const acknowledger = useRef<ReadAcknowledger | null>(null);
  const reachesNewestRef = useRef(true);

  const count = list?.length ?? 0;
  const rows = useMemo(() => list?.toArray() ?? [], [list]);
  // Small integer keys, stable per message for as long as the timeline is shown: measured heights
  // are kept by key, so they survive older pages put in front.
  const rowKeys = useRef<RowKeys>({ known: new Map(), rows: [], keys: [] });
  const keys = useMemo(() => keysFor(rowKeys.current, rows), [rows]);
  // Anchored to the end: rows added above (older pages) leave the visible rows where they are,
  // and while the reader is at the bottom new rows and late measurements keep it there.
  const {
    rows: windowRows,
    totalSize,
    measure,
    scrollToIndex,
  } = useRowWindow({
    scroller,
    keys,
    estimate: ESTIMATED_ROW_PX,
    leadPx: showLead ? CONVERSATION_LEAD_PX : LEAD_PX,
    overscanPx: OVERSCAN_PX,
    endThresholdPx: AT_BOTTOM_PX,
    follow: highlightedId === null && mode.current === 'normal',
    // A channel shown again with its history loaded opens at the bottom; laying out its first rows
    // first would render and measure rows nobody sees.
    startAtEnd: !pendingJump,
  });

  // ---- read state ----

  /** Works out whether the reader is at the bottom and tells the store and the acknowledger. */
  const observe = useCallback(() => {
    if (!isChannel) return;
    const element = scroller.current;
    const state = useMessageStore.getState();
    const current = state.messages[channelId];
    const empty = !current || current.length === 0;
    const atBottom = element
      ? empty
        ? !(state.loading[channelId] ?? false)
        : element.scrollHeight - element.scrollTop - element.clientHeight < AT_BOTTOM_PX
      : false;
    // A hidden window is nobody's viewport, and the end of a window short of the newest message
    // is not the channel's bottom: what arrives then counts as unread.
    useReadStateStore.getState().setViewportState(channelId, atBottom && isWindowVisible() && reachesNewestRef.current);
    acknowledger.current?.update({ atBottom, lastId: current?.at(-1)?.id ?? null });
  }, [channelId, isChannel]);

  useEffect(() => {
    if (!isChannel) return;
    const readState = useReadStateStore.getState();
    readState.clearCount(channelId);
    const ack = new ReadAcknowledger(
      (lastId) => messageApi.updateReadState(channelId, lastId),
      (snapshot) => useReadStateStore.getState().applySnapshot(snapshot),
      readState.lastReadMessageId[channelId] ?? null,
    );
    ack.update({ visible: isWindowVisible() });
    acknowledger.current = ack;
    const onVisibility = () => {
      ack.update({ visible: isWindowVisible() });
      observe();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      ack.dispose();
      acknowledger.current = null;
      useReadStateStore.getState().setViewportState(null, false);
    };
  }, [channelId, isChannel, observe]);

  const windowReachesNewest = useCallback(
    (value: boolean) => {
      reachesNewestRef.current = value;
      acknowledger.current?.update({ reachesNewest: value });
      setReachesNewest(value);
      observe();
    },
    [observe],
  );

  // ---- loading ----

  const load = useCallback(async () => {
    const jumping = isChannel && useMessageStore.getState().pendingJumpTarget?.channelId === channelId;
    mode.current = jumping ? 'jump' : 'normal';
    // Until the window is known to reach the newest message, nothing in it counts as read.
    if (jumping) windowReachesNewest(false);
    const result: TimelineLoad = isChannel ? await loadChannelTimeline(channelId) : await loadConversationTimeline(channelId);
    windowReachesNewest(result.reachesNewest);
    if (!result.jumped) mode.current = 'normal';
  }, [channelId, isChannel, windowReachesNewest]);

  const loadedJump = useRef(pendingJump);
  useEffect(() => {
    void load();
  }, [load]);
  useEffect(() => {
    // A jump queued for this channel while it is shown loads again.
    if (!pendingJump || pendingJump === loadedJump.current) return;
    loadedJump.current = pendingJump;
    void load();
  }, [pendingJump, load]);

  const requestOlder = useCallback(() => {
    void (isChannel ? loadOlderMessages(channelId) : loadOlderConversationMessages(channelId));
  }, [channelId, isChannel]);

  // ---- scrolling ----

  // In a conversation a new last message brings the reader to it, wherever they were; an older page
  // put in front keeps the place.
  const lastId = list?.at(-1)?.id ?? null;
  const shownLastId = useRef(lastId);
  useLayoutEffect(() => {
    if (!scrolledInitially.current && count > 0 && mode.current === 'normal') {
      scrolledInitially.current = true;
      scrollToIndex(count - 1, 'end');
    } else if (!isChannel && lastId !== null && lastId !== shownLastId.current) {
      scrollToIndex(count - 1, 'end');
    }
    shownLastId.current = lastId;
    observe();
  }, [list, count, lastId, isChannel, loading, observe, scrollToIndex]);

  // A jump: centre the target, then let its highlight fade.
  const highlightLoaded = !!highlightedId && !!list && list.has(highlightedId);
  useEffect(() => {
    if (!highlightedId || !highlightLoaded) return;
    const frame = requestAnimationFrame(() => {
      const index = shownList.current?.indexOf(highlightedId) ?? -1;
      if (index >= 0) scrollToIndex(index, 'center');
      useMessageStore.getState().setJumpLoading(false);
      mode.current = 'normal';
      scrolledInitially.current = true;
    });
    const timer = setTimeout(() => {
      if (useMessageStore.getState().highlightedMessageId === highlightedId)
        useMessageStore.getState().setHighlightedMessageId(null);
    }, HIGHLIGHT_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [highlightedId, highlightLoaded, scrollToIndex]);

  useEffect(() => {
    if (!highlightedId && jumpLoading && !pendingJump && !loading) useMessageStore.getState().setJumpLoading(false);
  }, [highlightedId, jumpLoading, pendingJump, loading]);

  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    observe();
    if (element.scrollTop < NEAR_TOP_PX) requestOlder();
  };

  const jumpToPresent = async () => {
    mode.current = 'normal';
    scrolledInitially.current = false;
    useMessageStore.getState().setHighlightedMessageId(null);
    await (isChannel ? loadChannelTimeline(channelId) : loadConversationTimeline(channelId));
    windowReachesNewest(true);
  };

  const marks = {
    selfId,
    joinedAt,
    firstUnreadMessageId,
    firstUnreadAt,
  };

  const empty = count === 0;
  return (
    <div className="timeline" data-timeline={channelId} data-timeline-kind={kind}>
      <div className="timeline__scroller" ref={scroller} onScroll={onScroll} data-testid="timeline-scroller">
        {empty && !loading && !isChannel ? (
          <div className="timeline__lead-block">{lead}</div>
        ) : empty && !loading ? (
          <div className="timeline__empty">
            <p className="kicker">{t('chat.empty.kicker')}</p>
            <h2>{t('chat.empty.title')}</h2>
            <p>{t('chat.empty.body')}</p>
          </div>
        ) : (
          <div className="timeline__inner" style={{ height: totalSize }}>
            <div className={showLead ? 'timeline__lead timeline__lead--block' : 'timeline__lead'}>
              {showLead && lead}
              {hasMore &&
                (loading ? (
                  <span className="chip">{t('common.loading')}</span>
                ) : (
                  <button type="button" className="button button--ghost" onClick={requestOlder}>
                    {t('common.loadMore')}
                  </button>
                ))}
            </div>
            {windowRows.map((item) => {
              const message = rows[item.index];
              const previous = item.index > 0 ? rows[item.index - 1] : undefined;
              const unread = isUnreadMarked(message, marks);
              const firstUnread = unread && !(previous && isUnreadMarked(previous, marks));
              const isOwn = message.authorId === selfId;
              return (
                <TimelineRow
                  key={item.key}
                  rowKey={item.key}
                  index={item.index}
                  start={item.start}
                  measure={measure}
                  serverId={serverId}
                  message={message}
                  showHeader={!isChannel || startsGroup(previous, message)}
                  isOwn={isOwn}
                  unread={unread}
                  firstUnread={firstUnread}
                  highlighted={message.id === highlightedId}
                  editing={editingId === message.id}
                  mayDelete={isOwn}
                  onEdit={setEditingId}
                />
              );
            })}
          </div>
        )}
      </div>
      {!reachesNewest && (
        <button type="button" className="timeline__present" onClick={() => void jumpToPresent()}>
          {t('chat.jumpToPresent')}
        </button>
      )}
    </div>
  );
}
