import type { ConversationSummary } from '../state/records';
import type { DirectContact } from '../state/workspaceStore';

export interface Selection {
  conversationId: string | null;
  contact: DirectContact | null;
}

/**
 * What the friends workspace should show after the list or the selection changed: a draft contact
 * whose direct conversation is known becomes that conversation; otherwise, without a contact, an
 * empty list selects nothing and a missing or stale choice gives way to the newest conversation.
 * Returns null when the selection stands.
 */
export function nextSelection(
  selection: Selection,
  sorted: readonly ConversationSummary[],
  directConversationOf: (userId: string) => string | null,
): Selection | null {
  const { conversationId, contact } = selection;
  if (contact && conversationId === null) {
    const known = contact.directConversationId ?? directConversationOf(contact.userId);
    return known ? { conversationId: known, contact: null } : null;
  }
  if (contact) return null;
  if (sorted.length === 0) return conversationId === null ? null : { conversationId: null, contact: null };
  if (conversationId !== null && sorted.some((summary) => summary.id === conversationId)) return null;
  return { conversationId: sorted[0].id, contact: null };
}
