import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../api/testFetch';
import { CURRENT_USER_DEFAULTS, useAuthStore } from '../state/authStore';
import { useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { SurfacePermissionsEditor } from './SurfacePermissionsEditor';
import { category, channel, member, role, server } from './testRecords';

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useToastStore.setState({ toasts: [] });
  useServerStore.getState().reset();
  useAuthStore.setState({ user: { ...CURRENT_USER_DEFAULTS, id: 'owner' } });
  const store = useServerStore.getState();
  store.setCategories('s1', [category('B', 1), category('A', 0)]);
  store.setChannels('s1', [channel('news', 'A', 0)]);
  store.setRoles('s1', [role('everyone', 0, { isSystemDefault: true }), role('Moderators', 2)]);
  store.setMembers('s1', [member('cem')]);
});
afterEach(cleanup);

describe('surface permission editor', () => {
  it('loads the first category, adds a rule, cycles a pill and saves every rule as it stands', async () => {
    const seen = stubFetch((request) =>
      request.method === 'GET'
        ? {
            body: [
              {
                id: 'o1',
                targetType: 'Everyone',
                targetRoleId: null,
                targetUserId: null,
                allowPermissions: [],
                denyPermissions: [],
              },
            ],
          }
        : { status: 204 },
    );
    const refresh = vi.fn(async () => {});
    render(<SurfacePermissionsEditor server={server()} refresh={refresh} />);
    await waitFor(() => expect(document.querySelectorAll('.override-row')).toHaveLength(1));
    expect(seen[0].path).toBe('/servers/s1/categories/A/permissions');

    fireEvent.click(screen.getByText('New rule'));
    const pill = () =>
      document
        .querySelectorAll<HTMLButtonElement>('.override-row')[1]
        .querySelector<HTMLButtonElement>('[data-permission=Speak]')!;
    fireEvent.click(pill());
    fireEvent.click(pill());
    expect(pill().className).toContain('pill--deny');
    fireEvent.click(screen.getByText('Save permissions'));
    await waitFor(() => expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['Permissions updated']));
    expect(seen[1]).toMatchObject({
      method: 'PUT',
      path: '/servers/s1/categories/A/permissions',
      body: {
        overrides: [
          { targetType: 'Everyone', targetRoleId: null, targetUserId: null, allowPermissions: [], denyPermissions: [] },
          {
            targetType: 'Role',
            targetRoleId: 'Moderators',
            targetUserId: null,
            allowPermissions: [],
            denyPermissions: ['Speak'],
          },
        ],
      },
    });
    expect(refresh).toHaveBeenCalled();
  });
});
