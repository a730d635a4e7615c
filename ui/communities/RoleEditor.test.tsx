import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../api/testFetch';
import { CURRENT_USER_DEFAULTS, useAuthStore } from '../state/authStore';
import { useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { RoleEditor } from './RoleEditor';
import { member, role, server } from './testRecords';

const moderatorServer = server({ currentUserPermissions: ['ManageRoles'] });
const roles = [
  role('everyone', 0, { isSystemDefault: true, name: '@everyone', permissions: ['ViewChannel'] }),
  role('mods', 2, { name: 'Moderators', colorHex: '#E67E22' }),
  role('members', 1, { name: 'Members' }),
];

function show() {
  const refresh = vi.fn(async () => {});
  render(<RoleEditor server={moderatorServer} refresh={refresh} />);
  return refresh;
}

const input = (name: string) => document.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
const messages = () => useToastStore.getState().toasts.map((toast) => toast.message);

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useToastStore.setState({ toasts: [] });
  useServerStore.getState().reset();
  useAuthStore.setState({ user: { ...CURRENT_USER_DEFAULTS, id: 'mod' } });
  useServerStore.getState().setServers([moderatorServer]);
  useServerStore.getState().setRoles('s1', roles);
  useServerStore.getState().setMembers('s1', [member('mod', ['mods'])]);
});
afterEach(cleanup);

describe('role editor', () => {
  it('lists roles by rank with the default role last, and locks what the user may not edit', () => {
    show();
    expect(Array.from(document.querySelectorAll('.role-list__name')).map((node) => node.textContent)).toEqual([
      'Moderators',
      'Members',
      '@everyone',
    ]);
    // The first role is selected: the user's own top role, which he may not edit.
    expect(input('role-name').value).toBe('Moderators');
    expect(input('role-name').disabled).toBe(true);
    expect(input('permission-KickMembers').disabled).toBe(true);

    fireEvent.click(screen.getByText('Members'));
    expect(input('role-name').disabled).toBe(false);

    fireEvent.click(screen.getByText('@everyone'));
    expect(input('role-name').disabled).toBe(true);
    expect(input('mentionable').checked).toBe(false);
    expect(input('permission-ViewChannel').disabled).toBe(false);
    expect(input('permission-ViewChannel').checked).toBe(true);
  });

  it('saves the edited copy, keeps the role selected and reloads', async () => {
    const seen = stubFetch((request) => ({
      body: { ...roles[2], name: 'Regulars', colorHex: '#3498DB', permissions: ['AddReactions'] },
      status: request.method === 'PATCH' ? 200 : 204,
    }));
    const refresh = show();
    fireEvent.click(screen.getByText('Members'));
    fireEvent.change(input('role-name'), { target: { value: 'Regulars' } });
    fireEvent.click(screen.getByLabelText('#3498DB'));
    fireEvent.click(input('permission-AddReactions'));
    fireEvent.click(screen.getByText('Save role'));
    await waitFor(() => expect(messages()).toEqual(['Role updated']));
    expect(seen[0]).toMatchObject({
      method: 'PATCH',
      path: '/servers/s1/roles/members',
      body: {
        name: 'Regulars',
        colorHex: '#3498DB',
        permissions: ['AddReactions'],
        displaySeparately: false,
        mentionable: false,
      },
    });
    expect(useServerStore.getState().roles.s1.find((entry) => entry.id === 'members')?.name).toBe('Regulars');
    expect(input('role-name').value).toBe('Regulars');
    expect(refresh).toHaveBeenCalled();
  });

  it('keeps the copy and says why when saving fails; deletes only after confirmation', async () => {
    const seen = stubFetch(() => ({ status: 500 }));
    show();
    fireEvent.click(screen.getByText('Members'));
    fireEvent.change(input('role-name'), { target: { value: 'Regulars' } });
    fireEvent.click(screen.getByText('Save role'));
    await waitFor(() => expect(messages()).toEqual(['The role could not be updated.']));
    expect(input('role-name').value).toBe('Regulars');

    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    fireEvent.click(screen.getByText('Delete role'));
    expect(confirm).toHaveBeenCalledWith('Delete the role "Members"?');
    expect(seen).toHaveLength(1);
  });

  it('creates a role and selects it once the server is reloaded', async () => {
    stubFetch(() => ({ body: role('new', 1, { name: 'new role' }) }));
    const refresh = vi.fn(async () => {
      act(() => useServerStore.getState().setRoles('s1', [...roles, role('new', 1, { name: 'new role' })]));
    });
    render(<RoleEditor server={moderatorServer} refresh={refresh} />);
    fireEvent.click(screen.getByLabelText('Create role'));
    await waitFor(() => expect(messages()).toEqual(['New role created']));
    await waitFor(() => expect(input('role-name').value).toBe('new role'));
  });
});
