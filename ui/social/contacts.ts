import { collateText, lowerText } from '../i18n';
import type { MemberList } from '../state/serverStore';
import type { ConversationSummary, ConversationType, Friend, Notification, Presence, Server } from '../state/records';

// How people and conversations read in the friends workspace: titles, labels, order and matching.
// Pure functions of the records, so the views and their tests share them.

export interface Contact {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: Presence;
  directConversationId: string | null;
  friendsSince: string | null;
  isFriend: boolean;
  sharedServers: Server[];
  sharedServerLabel: string;
}

export interface Person {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status?: Presence | string | null;
}

const PRESENCE_ORDER: readonly Presence[] = ['online', 'idle', 'dnd', 'offline'];

/** Anything the service sends that is not a known presence reads as offline. */
export function presenceOf(value: unknown): Presence {
  return PRESENCE_ORDER.includes(value as Presence) ? (value as Presence) : 'offline';
}

export const PRESENCE_COLORS: Record<Presence, string> = {
  online: '#7bd3ff',
  idle: '#f6c760',
  dnd: '#ff8f8f',
  offline: '#8e97ab',
};

export function initialOf(name: string | null | undefined): string {
  return (name ?? '').trim().slice(0, 1).toUpperCase();
}

/** "Ortak sunucu yok", one name, "a ve b", or "a, b +n" (a fixed Turkish label in every language). */
export function sharedServerLabel(names: readonly string[]): string {
  if (names.length === 0) return 'Ortak sunucu yok';
  if (names.length === 1) return names[0];
  if (names.length === 2) return `${names[0]} ve ${names[1]}`;
  return `${names[0]}, ${names[1]} +${names.length - 2}`;
}

/** The user's servers whose loaded member lists hold the person, by name. */
export function sharedServersOf(
  userId: string,
  servers: readonly Server[],
  members: Readonly<Record<string, MemberList | undefined>>,
): Server[] {
  return servers.filter((server) => members[server.id]?.has(userId) ?? false).sort((a, b) => collateText(a.name, b.name));
}

export function contactOf(
  person: Person,
  friend: Friend | undefined,
  servers: readonly Server[],
  members: Readonly<Record<string, MemberList | undefined>>,
  directConversationId: string | null = null,
): Contact {
  const shared = sharedServersOf(person.userId, servers, members);
  return {
    userId: person.userId,
    username: friend?.username ?? person.username,
    displayName: friend?.displayName ?? person.displayName,
    avatarUrl: friend?.avatarUrl ?? person.avatarUrl,
    status: presenceOf(friend?.status ?? person.status),
    directConversationId: friend?.directConversationId ?? directConversationId,
    friendsSince: friend?.friendsSince ?? null,
    isFriend: friend !== undefined,
    sharedServers: shared,
    sharedServerLabel: sharedServerLabel(shared.map((server) => server.name)),
  };
}

/** Online, idle, do not disturb, offline; then by display name. */
export function compareContacts(a: Pick<Contact, 'status' | 'displayName'>, b: Pick<Contact, 'status' | 'displayName'>): number {
  return (
    PRESENCE_ORDER.indexOf(presenceOf(a.status)) - PRESENCE_ORDER.indexOf(presenceOf(b.status)) ||
    collateText(a.displayName, b.displayName)
  );
}

/** The member a direct conversation is with: not the user, else the first. */
export function otherMember(summary: ConversationSummary, selfId: string | null) {
  return summary.members.find((member) => member.userId !== selfId) ?? summary.members[0] ?? null;
}

/**
 * The title of a conversation: its name, else the other person's name (direct) or the first three
 * members' names (group); null when none of these is there, so each place can say its own fallback.
 */
export function conversationTitle(summary: ConversationSummary, selfId: string | null): string | null {
  const name = summary.name?.trim();
  if (name) return name;
  if (summary.type === 'direct') return otherMember(summary, selfId)?.displayName?.trim() || null;
  const names = summary.members
    .slice(0, 3)
    .map((member) => member.displayName.trim())
    .filter((value) => value !== '');
  return names.length > 0 ? names.join(', ') : null;
}

const PREVIEW_LIMIT = 56;
const PREVIEW_CUT = 55;

/** "Author: text", white space collapsed; longer than 56 characters is cut to 55 and "…". */
export function lastMessagePreview(summary: ConversationSummary): string | null {
  const last = summary.lastMessage;
  if (!last) return null;
  const text = `${last.authorDisplayName}: ${last.content}`.replace(/\s+/g, ' ').trim();
  return text.length > PREVIEW_LIMIT ? `${text.slice(0, PREVIEW_CUT)}…` : text;
}

export type InboxFilter = 'all' | ConversationType;

/** The inbox's search and filter: title and last message against the lower-cased, trimmed query. */
export function matchesInbox(summary: ConversationSummary, title: string, query: string, filter: InboxFilter): boolean {
  if (filter !== 'all' && summary.type !== filter) return false;
  const needle = lowerText(query.trim());
  if (needle === '') return true;
  return lowerText(`${title} ${summary.lastMessage?.content ?? ''}`).includes(needle);
}

/** Unread notifications per conversation id, for the inbox badges. */
export function unreadByConversation(notifications: readonly Notification[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const notification of notifications) {
    const id = notification.conversationId;
    if (!notification.isRead && id) counts[id] = (counts[id] ?? 0) + 1;
  }
  return counts;
}
