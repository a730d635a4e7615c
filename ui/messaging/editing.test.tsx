import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { messageApi } from '../api/messageApi';
import { useAuthStore } from '../state/authStore';
import { useMessageStore } from '../state/messageStore';
import { memberList, useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { MessageRow } from './MessageRow';
import { MEMBERS, MODS_ID, ROLES, SELF_ID, SERVER_ID, message } from './testFixtures';

const own = message({ authorId: SELF_ID, content: `<@&${MODS_ID}> hello` });

function Row({ onEdit }: { onEdit: (id: string | null) => void }) {
  return (
    <MessageRow
      serverId={SERVER_ID}
      message={own}
      showHeader
      isOwn
      unread={false}
      firstUnread={false}
      highlighted={false}
      editing
      mayDelete
      onEdit={onEdit}
    />
  );
}

const box = () => screen.getByRole<HTMLTextAreaElement>('textbox');

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useAuthStore.setState({ user: { id: SELF_ID } as never });
  useServerStore.setState({ members: { [SERVER_ID]: memberList(MEMBERS) }, roles: { [SERVER_ID]: ROLES } });
  useMessageStore.getState().setMessages(own.channelId, [own], false, own.id);
});
afterEach(() => {
  cleanup();
  useMessageStore.getState().reset();
  useServerStore.getState().reset();
  useToastStore.setState({ toasts: [] });
});

describe('editing one\u2019s own message', () => {
  it('opens with the role mention as its name, and saving it unchanged sends nothing', () => {
    const edit = vi.spyOn(messageApi, 'edit');
    const onEdit = vi.fn();
    render(<Row onEdit={onEdit} />);
    expect(box().value).toBe('@Mods hello');
    expect(screen.getByText('Enter saves, Escape cancels.')).toBeTruthy();
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(edit).not.toHaveBeenCalled();
    expect(onEdit).toHaveBeenCalledWith(null);
  });

  it('a first Escape only closes the suggestion list; the next one cancels the edit', () => {
    const onEdit = vi.fn();
    render(<Row onEdit={onEdit} />);
    const text = '@Mods hello @';
    fireEvent.change(box(), { target: { value: text, selectionStart: text.length } });
    expect(screen.getByRole('listbox', { name: 'Etiketleme önerileri' })).toBeTruthy();
    fireEvent.keyDown(box(), { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(onEdit).not.toHaveBeenCalled();
    fireEvent.keyDown(box(), { key: 'Escape' });
    expect(onEdit).toHaveBeenCalledWith(null);
  });

  it('saves a change with its tokens, stores the answer, and keeps the box open on failure', async () => {
    const edited = { ...own, content: `<@&${MODS_ID}> hello there`, editedAt: '2026-01-01T11:00:00Z' };
    const edit = vi.spyOn(messageApi, 'edit').mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce(edited);
    const onEdit = vi.fn();
    render(<Row onEdit={onEdit} />);
    fireEvent.change(box(), { target: { value: '@Mods hello there', selectionStart: 17 } });
    await act(async () => {
      fireEvent.keyDown(box(), { key: 'Enter' });
    });
    expect(edit).toHaveBeenCalledWith(own.channelId, own.id, `<@&${MODS_ID}> hello there`);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['The message could not be edited.']);
    expect(onEdit).not.toHaveBeenCalled();
    await act(async () => {
      fireEvent.keyDown(box(), { key: 'Enter' });
    });
    expect(onEdit).toHaveBeenCalledWith(null);
    expect(useMessageStore.getState().messages[own.channelId]?.get(own.id)?.editedAt).toBe(edited.editedAt);
  });
});

describe('rows', () => {
  it('show the reply preview with names, the edited and deleted states', () => {
    const reply = message({
      content: 'yes',
      editedAt: '2026-01-01T11:00:00Z',
      replyTo: {
        authorId: SELF_ID,
        authorDisplayName: 'Me',
        authorAvatarUrl: null,
        content: `ask <@&${MODS_ID}>\n\n now`,
        isDeleted: false,
      },
    });
    const gone = message({ isDeleted: true, content: '' });
    const props = {
      serverId: SERVER_ID,
      showHeader: true,
      isOwn: false,
      unread: false,
      firstUnread: false,
      highlighted: false,
      editing: false,
      mayDelete: false,
      onEdit: () => {},
    };
    const { container } = render(
      <>
        <MessageRow {...props} message={reply} />
        <MessageRow {...props} message={gone} />
      </>,
    );
    expect(container.querySelector('.message__reply-text')?.textContent).toBe('ask @Mods now');
    expect(container.querySelectorAll('.message__content')[0].textContent).toBe('yes Edited');
    expect(container.querySelectorAll('.message__content')[1].textContent).toBe('Deleted message');
    expect(screen.queryByLabelText('Delete message')).toBeNull();
  });
});
