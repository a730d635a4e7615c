import { beforeEach, describe, expect, it } from 'vitest';
import { expectNoNotification } from './testSupport';
import { useWorkspaceStore } from './workspaceStore';

const store = useWorkspaceStore;
const selection = () => {
  const { selectedFriendId, selectedConversationId, selectedDirectContact } = store.getState();
  return { selectedFriendId, selectedConversationId, selectedDirectContact };
};
const contact = { userId: 'u1', directConversationId: null };

beforeEach(() => store.getState().reset());

describe('workspace store', () => {
  it.each([
    ['a friend', () => store.getState().setSelectedFriendId('u1'), { selectedFriendId: 'u1' }],
    ['a conversation', () => store.getState().setSelectedConversationId('d1'), { selectedConversationId: 'd1' }],
    ['a direct contact', () => store.getState().setSelectedDirectContact(contact), { selectedDirectContact: contact }],
  ])('selecting %s clears the other two selections', (_, select, picked) => {
    store.getState().setSelectedFriendId('other');
    store.getState().setSelectedConversationId('other');
    select();
    expect(selection()).toEqual({
      selectedFriendId: null,
      selectedConversationId: null,
      selectedDirectContact: null,
      ...picked,
    });
  });

  it('opens the new conversation of the picked contact without dropping the pick', () => {
    store.getState().setSelectedDirectContact(contact);
    store.getState().updateSelectedDirectConversationId('u1', 'd9');
    expect(selection()).toEqual({
      selectedFriendId: null,
      selectedConversationId: 'd9',
      selectedDirectContact: { userId: 'u1', directConversationId: 'd9' },
    });
  });

  it.each([
    ['for another user', () => store.getState().updateSelectedDirectConversationId('u2', 'd9')],
    ['with the workspace it shows', () => store.getState().setActiveWorkspace('server')],
  ])('changes nothing %s', (_, action) => {
    store.getState().setSelectedDirectContact(contact);
    expectNoNotification(store, action);
  });
});
