/** What grouping and the unread mark read of a message. */
interface TimedMessage {
  id: string;
  authorId: string;
  createdAt: string;
}

export const GROUP_GAP_SECONDS = 300;
export const PAGE_SIZE = 50;
export const CONTEXT_SIDE = 25;
export const AT_BOTTOM_PX = 120;
export const NEAR_TOP_PX = 100;
export const HIGHLIGHT_MS = 2600;

function timeOf(value: string | null | undefined): number {
  const ms = value ? Date.parse(value) : NaN;
  return Number.isFinite(ms) ? ms : NaN;
}

/**
 * A row shows its header when it is the first one, when the author changes, or when more than
 * five minutes passed since the row before; otherwise it continues the group above.
 */
export function startsGroup(previous: TimedMessage | undefined, message: TimedMessage): boolean {
  if (!previous || previous.authorId !== message.authorId) return true;
  const gap = timeOf(message.createdAt) - timeOf(previous.createdAt);
  return !(gap <= GROUP_GAP_SECONDS * 1000);
}

export interface UnreadMarks {
  selfId: string | null;
  joinedAt: string | null | undefined;
  firstUnreadMessageId: string | undefined;
  firstUnreadAt: string | undefined;
}

/** A recent message the reader has not seen: someone else's, after joining, at or after the first unread. */
export function isUnreadMarked(message: TimedMessage, marks: UnreadMarks): boolean {
  if (message.authorId === marks.selfId) return false;
  const created = timeOf(message.createdAt);
  if (Number.isNaN(created)) return false;
  const joined = timeOf(marks.joinedAt);
  if (!Number.isNaN(joined) && !(created > joined)) return false;
  if (message.id === marks.firstUnreadMessageId) return true;
  const firstUnread = timeOf(marks.firstUnreadAt);
  return !Number.isNaN(firstUnread) && created > firstUnread;
}
