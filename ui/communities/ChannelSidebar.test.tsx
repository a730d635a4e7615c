import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../api/testFetch';
import { CURRENT_USER_DEFAULTS, useAuthStore } from '../state/authStore';
import { useNotificationStore } from '../state/notificationStore';
import { useReadStateStore } from '../state/readStateStore';
import type { Server } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { ChannelSidebar } from './ChannelSidebar';
import { category, channel, member, role, server } from './testRecords';

function signInAs(id: string) {
  useAuthStore.setState({ user: { ...CURRENT_USER_DEFAULTS, id, displayName: id } });
}

function show(record: Server, onSelectChannel = vi.fn()) {
  const refresh = vi.fn(async () => {});
  render(<ChannelSidebar server={record} onSelectChannel={onSelectChannel} onRefreshStructure={refresh} />);
  return { onSelectChannel, refresh };
}

const row = (name: string) => document.querySelector<HTMLElement>(`[data-channel-name="${name}"]`)!;

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useToastStore.setState({ toasts: [] });
  useServerStore.getState().reset();
  useReadStateStore.getState().reset();
  useNotificationStore.getState().reset();
  const store = useServerStore.getState();
  store.setServers([server()]);
  store.setCategories('s1', [category('Text', 0)]);
  store.setChannels('s1', [
    channel('general', 'Text', 0),
    channel('news', 'Text', 1),
    channel('lobby', null, 1, { type: 'voice' }),
  ]);
  store.setRoles('s1', [role('everyone', 0, { isSystemDefault: true }), role('Moderators', 2)]);
  store.setMembers('s1', [member('owner'), member('cem', [], { displayName: 'Cem Yıldız' })]);
});
afterEach(cleanup);

describe('channel sidebar', () => {
  it('gives a plain member no management action, the owner all of them', () => {
    signInAs('cem');
    show(server());
    expect(screen.queryByLabelText('Add channel')).toBeNull();
    fireEvent.contextMenu(row('general'));
    expect(screen.queryByRole('menu')).toBeNull();
    cleanup();

    signInAs('owner');
    show(server());
    expect(screen.getByLabelText('Add channel')).toBeTruthy();
    fireEvent.contextMenu(row('general'));
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Settings', 'Permissions', 'Delete']);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('opens the create window at the end of the tree; Escape closes it and forgets its values', async () => {
    signInAs('owner');
    show(server());
    fireEvent.click(screen.getByLabelText('Add channel'));
    expect((await screen.findByRole('dialog', {}, { timeout: 10_000 })).textContent).toContain(
      'Add the new channel at the selected position.',
    );
    fireEvent.change(document.querySelector('textarea[name=topic]')!, { target: { value: ` ${'x'.repeat(130)}` } });
    expect(screen.getByText('119/120')).toBeTruthy();
    expect(screen.getByText<HTMLButtonElement>('Create').disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.contextMenu(screen.getByText('Text'));
    fireEvent.click(screen.getByText('Create channel'));
    expect((await screen.findByRole('dialog', {}, { timeout: 10_000 })).textContent).toContain(
      'Add a new channel inside "Text".',
    );
    expect((document.querySelector('textarea[name=topic]') as HTMLTextAreaElement).value).toBe('');
  });

  it('shows Settings and Permissions disabled without the right to edit', () => {
    signInAs('cem');
    show(server({ currentUserPermissions: ['DeleteChannels'] }));
    fireEvent.contextMenu(row('news'));
    const items = screen.getAllByRole<HTMLButtonElement>('menuitem');
    expect(items.map((item) => [item.textContent, item.disabled])).toEqual([
      ['Settings', true],
      ['Permissions', true],
      ['Delete', false],
    ]);
  });

  it('marks unread and mentioned channels, selects on click and collapses categories', () => {
    signInAs('cem');
    act(() => {
      useReadStateStore.getState().applySnapshot({
        channelId: 'news',
        unreadCount: 4,
        firstUnreadAt: null,
        firstUnreadMessageId: null,
        lastReadAt: null,
        lastReadMessageId: null,
      });
      useNotificationStore.getState().setChannelTagCount('news', 150);
      useServerStore.getState().setActiveChannel('general');
    });
    const { onSelectChannel } = show(server());
    expect(row('news').className).toContain('channel-row--unread');
    expect(row('news').textContent).toContain('99+');
    expect(row('general').getAttribute('aria-current')).toBe('true');
    fireEvent.click(row('news'));
    expect(onSelectChannel).toHaveBeenCalledWith(expect.objectContaining({ id: 'news' }));
    expect(useReadStateStore.getState().counts.news).toBe(0);
    fireEvent.click(screen.getByText('Text'));
    expect(document.querySelector('[data-channel-name="general"]')).toBeNull();
    expect(row('lobby')).toBeTruthy();
  });

  it('saves only the override rules that allow or deny something', async () => {
    signInAs('owner');
    const seen = stubFetch((request) =>
      request.method === 'GET'
        ? {
            body: [
              {
                id: 'o1',
                targetType: 'Role',
                targetRoleId: 'Moderators',
                targetUserId: null,
                allowPermissions: ['ViewChannel'],
                denyPermissions: [],
              },
            ],
          }
        : { status: 204 },
    );
    const { refresh } = show(server());
    fireEvent.contextMenu(row('news'));
    fireEvent.click(screen.getByText('Permissions'));
    await screen.findByText('@everyone');
    expect(screen.getByText('Moderators', { selector: 'strong' })).toBeTruthy();
    fireEvent.change(document.querySelector('select[name=member-rule]')!, { target: { value: 'cem' } });
    fireEvent.click(screen.getAllByText('Add')[1]);
    expect(screen.getByText('Cem Yıldız', { selector: 'strong' })).toBeTruthy();
    fireEvent.click(screen.getByText('Save permissions'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(seen[1]).toMatchObject({
      method: 'PUT',
      path: '/servers/s1/channels/news/permissions',
      body: {
        overrides: [
          {
            targetType: 'Role',
            targetRoleId: 'Moderators',
            targetUserId: null,
            allowPermissions: ['ViewChannel'],
            denyPermissions: [],
          },
        ],
      },
    });
    expect(refresh).toHaveBeenCalled();
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['Permissions updated']);
  });

  it('keeps the override window open with its rules when saving fails', async () => {
    signInAs('owner');
    stubFetch((request) => (request.method === 'GET' ? { body: [] } : { status: 500 }));
    show(server());
    fireEvent.contextMenu(row('news'));
    fireEvent.click(screen.getByText('Permissions'));
    await screen.findByText('@everyone');
    fireEvent.click(document.querySelector('input[name=deny-SendMessages]')!);
    fireEvent.click(screen.getByText('Save permissions'));
    await waitFor(() =>
      expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['The permissions could not be updated.']),
    );
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect((document.querySelector('input[name=deny-SendMessages]') as HTMLInputElement).checked).toBe(true);
  });
});
