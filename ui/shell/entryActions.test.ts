import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../api/testFetch';
import { useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { joinInviteCode } from './entryActions';
import { createEntryCodeFlow } from './entryCodes';
import { startWorkspace } from './workspace';

const server = { id: 's9', name: 'Harbor', ownerId: 'u2', iconUrl: null, memberCount: 3, currentUserPermissions: [] };

function service(join: { status: number; body?: unknown }, preview: { status: number; body?: unknown }) {
  return stubFetch((request) => {
    if (request.path === '/invites/c0de/join') return join;
    if (request.path === '/invites/c0de') return preview;
    if (request.path === '/servers/s9') return { body: server };
    if (request.path === '/servers/s9/members/directory') return { body: { members: [], nextCursor: null } };
    if (request.path.startsWith('/servers/s9/')) return { body: [] };
    return { status: 404 };
  });
}

const toasts = () => useToastStore.getState().toasts.map((t) => [t.type, t.message]);

beforeEach(() => {
  useServerStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  useSettingsStore.setState({ localePreference: 'en' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.unstubAllGlobals());

describe('joining an invite', () => {
  it('opens the joined server and says so', async () => {
    service({ status: 200, body: server }, { status: 500 });
    await joinInviteCode('c0de');
    expect(useServerStore.getState().activeServerId).toBe('s9');
    expect(toasts()).toEqual([['success', 'Invite accepted']]);
  });

  it('takes a member who is already in the server there', async () => {
    service(
      { status: 409, body: { code: 'invites.already_member' } },
      { status: 200, body: { serverId: 's9', serverName: 'Harbor' } },
    );
    await joinInviteCode('c0de');
    expect(useServerStore.getState().activeServerId).toBe('s9');
    expect(toasts()).toEqual([['info', 'You were already in this server, so it opened directly']]);
  });

  it.each([
    ['an expired invite', { status: 410, body: { code: 'invites.expired' } }, { status: 500 }, 'This invite has expired.'],
    ['a failed lookup after the conflict', { status: 409, body: { code: 'invites.already_member' } }, { status: 500 }, null],
  ])('reports %s and frees the code for another try', async (_name, join, preview, text) => {
    const seen = service(join, preview);
    const flow = createEntryCodeFlow({ isSignedIn: () => true, exchangeHandoff: vi.fn(), joinInvite: joinInviteCode });
    await flow.joinInvite('c0de');
    await flow.joinInvite('c0de');
    expect(seen.filter((r) => r.path === '/invites/c0de/join')).toHaveLength(2);
    expect(useServerStore.getState().activeServerId).toBeNull();
    const [first] = toasts();
    expect(first[0]).toBe('error');
    if (text) expect(first[1]).toBe(text);
  });

  it('says a join was accepted when only opening its server failed, and opens that server at the next server-list load', async () => {
    let serverReadable = false;
    stubFetch((request) => {
      if (request.path === '/invites/c0de/join') return { body: server };
      if (request.path === '/servers') return { body: [{ ...server, id: 'other' }, server] };
      if (request.path === '/servers/s9') return { body: server };
      if (request.path.startsWith('/servers/s9/')) {
        if (!serverReadable) return { status: 503 };
        return request.path.endsWith('/directory') ? { body: { members: [], nextCursor: null } } : { body: [] };
      }
      if (request.path === '/friends')
        return { body: { friends: [], incomingRequests: [], outgoingRequests: [], blockedUsers: [], blockedByUsers: [] } };
      return { body: [] };
    });
    const flow = createEntryCodeFlow({ isSignedIn: () => true, exchangeHandoff: vi.fn(), joinInvite: joinInviteCode });
    await flow.joinInvite('c0de');
    expect(toasts()).toEqual([['success', 'Invite accepted']]);

    useServerStore.getState().reset();
    serverReadable = true;
    await startWorkspace();
    expect(useServerStore.getState().activeServerId).toBe('s9');
  });
});
