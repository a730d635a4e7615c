import { useEffect, useMemo } from 'react';
import { useAuthStore } from '../state/authStore';
import { selectSortedConversations, useConversationStore } from '../state/conversationStore';
import { useFriendsStore } from '../state/friendsStore';
import { useServerStore } from '../state/serverStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import { type Contact, contactOf, otherMember } from './contacts';
import { ConversationCentre } from './ConversationCentre';
import { ConversationInbox } from './ConversationInbox';
import { FriendTools } from './FriendTools';
import { nextSelection } from './selection';
import { useSocialUiStore } from './socialActions';
import './social.css';

function directConversationOf(userId: string): string | null {
  const friend = useFriendsStore.getState().friends.find((entry) => entry.userId === userId);
  if (friend?.directConversationId) return friend.directConversationId;
  const summaries = Object.values(useConversationStore.getState().summaries);
  return (
    summaries.find((summary) => summary.type === 'direct' && summary.members.some((member) => member.userId === userId))?.id ??
    null
  );
}

/** Keeps the selection valid as conversations come and go. */
function useSelectionRule(): void {
  const sorted = useConversationStore(selectSortedConversations);
  const conversationId = useWorkspaceStore((state) => state.selectedConversationId);
  const contact = useWorkspaceStore((state) => state.selectedDirectContact);
  const friends = useFriendsStore((state) => state.friends);
  useEffect(() => {
    const next = nextSelection({ conversationId, contact }, sorted, directConversationOf);
    if (!next) return;
    if (next.conversationId !== null || next.contact === null)
      useWorkspaceStore.getState().setSelectedConversationId(next.conversationId);
  }, [sorted, conversationId, contact, friends]);
}

/** The friends workspace's three columns: conversation inbox, conversation centre, friend tools. */
export function FriendsWorkspace() {
  useSelectionRule();
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const conversationId = useWorkspaceStore((state) => state.selectedConversationId);
  const draft = useWorkspaceStore((state) => state.selectedDirectContact);
  const summary = useConversationStore((state) => (conversationId ? (state.summaries[conversationId] ?? null) : null));
  const friends = useFriendsStore((state) => state.friends);
  const people = useSocialUiStore((state) => state.people);
  const servers = useServerStore((state) => state.servers);
  const members = useServerStore((state) => state.members);

  // The person shown on the right: the draft contact, or the other member of a direct conversation.
  const contact: Contact | null = useMemo(() => {
    if (draft && !conversationId) {
      const friend = friends.find((entry) => entry.userId === draft.userId);
      const person = friend ?? people[draft.userId];
      return person ? contactOf(person, friend, servers, members, draft.directConversationId) : null;
    }
    if (summary?.type !== 'direct') return null;
    const other = otherMember(summary, selfId);
    if (!other) return null;
    const friend = friends.find((entry) => entry.userId === other.userId);
    return contactOf(other, friend, servers, members, summary.id);
  }, [draft, conversationId, summary, friends, people, servers, members, selfId]);

  return (
    <>
      <ConversationInbox contact={draft && !conversationId ? contact : null} />
      <ConversationCentre summary={summary} conversationId={conversationId} contact={contact} />
      <FriendTools contact={contact} />
    </>
  );
}
