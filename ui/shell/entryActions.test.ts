import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { restBaseUrl } from '../api/config';
import { stubFetch } from '../api/testFetch';
import { useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { joinInviteCode } from './entryActions';
import { createEntryCodeFlow } from './entryCodes';
import { resetWorkspaceStart, startWorkspace } from './workspace';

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

beforeEach(async () => {
  useServerStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  useSettingsStore.setState({ localePreference: 'en' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  // The signed-in view has started (its load failed, which ends it as well).
  resetWorkspaceStart();
  stubFetch(() => ({ status: 404 }));
  await startWorkspace();
  vi.unstubAllGlobals();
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

  it('opens a server joined during the start-up load once the list is stored, instead of the first server', async () => {
    resetWorkspaceStart();
    let answerList!: () => void;
    const listHeld = new Promise<void>((resolve) => {
      answerList = resolve;
    });
    const seen = stubFetch((request) => {
      if (request.path === '/invites/c0de/join') return { body: server };
      // The list was read before the join: it does not have the joined server yet.
      if (request.path === '/servers') return { body: [{ ...server, id: 'first' }] };
      if (request.path === '/servers/s9/members/directory') return { body: { members: [], nextCursor: null } };
      if (request.path === '/friends')
        return { body: { friends: [], incomingRequests: [], outgoingRequests: [], blockedUsers: [], blockedByUsers: [] } };
      return { body: [] };
    });
    const answer = globalThis.fetch;
    vi.stubGlobal('fetch', async (input: string, init?: RequestInit) => {
      if (input === `${restBaseUrl}/servers`) await listHeld;
      return answer(input, init);
    });
    const flow = createEntryCodeFlow({ isSignedIn: () => true, exchangeHandoff: vi.fn(), joinInvite: joinInviteCode });

    const starting = startWorkspace();
    const joining = flow.joinInvite('c0de');
    await vi.waitFor(() => expect(seen.some((r) => r.path === '/invites/c0de/join')).toBe(true));
    expect(useServerStore.getState().activeServerId).toBeNull();
    answerList();
    await starting;
    await joining;

    const state = useServerStore.getState();
    expect(state.activeServerId).toBe('s9');
    expect(state.servers.map((s) => s.id)).toEqual(['first', 's9']);
    expect(seen.filter((r) => r.path.startsWith('/servers/first/'))).toEqual([]);
    expect(toasts()).toEqual([['success', 'Invite accepted']]);
  });
});
