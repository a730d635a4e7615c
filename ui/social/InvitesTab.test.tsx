import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { stubFetch } from '../api/testFetch';
import { server } from '../communities/testRecords';
import { CURRENT_USER_DEFAULTS, useAuthStore } from '../state/authStore';
import { useSettingsStore } from '../state/settingsStore';
import { InvitesTab } from './InvitesTab';

const INVITE = {
  id: 'i1',
  code: 'OLDCODE',
  creatorDisplayName: 'Bora Aksoy',
  expiresAt: null,
  maxUses: 0,
  useCount: 3,
  createdAt: '2026-01-01T10:00:00Z',
};

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useAuthStore.setState({ user: { ...CURRENT_USER_DEFAULTS, id: 'cem', displayName: 'Cem' } });
});
afterEach(cleanup);

describe('invites tab', () => {
  it.each([
    {
      name: 'create only',
      permissions: ['CreateInvites'],
      chip: 'Create only',
      switch: false,
      hint: false,
      createEnabled: true,
      history: false,
    },
    {
      name: 'manage only',
      permissions: ['ManageInvites'],
      chip: 'Manage only',
      switch: false,
      hint: true,
      createEnabled: false,
      history: true,
    },
    {
      name: 'both',
      permissions: ['CreateInvites', 'ManageInvites'],
      chip: 'Create + manage',
      switch: true,
      hint: false,
      createEnabled: true,
      history: true,
    },
    {
      name: 'Administrator',
      permissions: ['Administrator'],
      chip: 'Create + manage',
      switch: true,
      hint: false,
      createEnabled: true,
      history: true,
    },
  ])('offers what $name allows', async (expected) => {
    const seen = stubFetch(() => ({ body: [INVITE] }));
    render(<InvitesTab server={server({ currentUserPermissions: expected.permissions })} />);

    expect(document.querySelector('[data-invite-access]')!.textContent).toBe(expected.chip);
    expect(screen.queryByRole('checkbox') !== null).toBe(expected.switch);
    expect(screen.queryByText(/needs the `Create invites` permission/) !== null).toBe(expected.hint);
    expect(document.querySelector<HTMLButtonElement>('[data-invite-create]')!.disabled).toBe(!expected.createEnabled);
    if (expected.history) {
      // A use limit of 0 is unlimited; the latest card falls back to the newest recorded invite.
      await screen.findByText('Uses: 3 / unlimited');
      expect(screen.getByText('Status: Permanent')).toBeTruthy();
      expect(document.querySelector('[data-invite-latest]')!.getAttribute('data-invite-latest')).toBe('OLDCODE');
    } else {
      expect(screen.queryByText('Invite history')).toBeNull();
    }
    await waitFor(() => expect(seen.map((request) => request.path)).toEqual(expected.history ? ['/servers/s1/invites'] : []));
  });
});
