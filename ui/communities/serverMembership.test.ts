import { beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../api/testFetch';
import { useServerStore } from '../state/serverStore';
import { useVoiceStore } from '../state/voiceStore';
import { leaveVoiceChannel } from '../voice/voiceSession';
import { deleteConfirmed, endServerMembership, inviteCodeFromInput } from './serverMembership';
import { channel, server } from './testRecords';

const order: string[] = [];

vi.mock('../voice/voiceSession', () => ({ leaveVoiceChannel: vi.fn(async () => void order.push('voice')) }));
vi.mock('../realtime/signalr', () => ({
  leaveChannel: vi.fn(async (id: string) => void order.push(`group:${id}`)),
  leaveServer: vi.fn(async (id: string) => void order.push(`server-group:${id}`)),
}));

describe('the texts a user types', () => {
  it.each([
    ['AbC123', 'AbC123'],
    ['  AbC123  ', 'AbC123'],
    ['mirvest://invite/AbC123', 'AbC123'],
    ['https://example.org/INVITE/AbC123/extra?x=1', 'AbC123'],
    ['mirvest://invite/AbC123#here', 'AbC123'],
    ['mirvest://invite/', 'mirvest://invite/'],
  ])('the invite code in %j is %j', (input, code) => {
    expect(inviteCodeFromInput(input)).toBe(code);
  });

  it.each([
    ['Deep Circuit', true],
    ['  Deep Circuit ', true],
    ['deep circuit', false],
    ['Deep', false],
    ['', false],
  ])('delete confirmation %j → %s', (typed, ok) => {
    expect(deleteConfirmed({ name: 'Deep Circuit' }, typed)).toBe(ok);
  });
});

describe('endServerMembership', () => {
  const lounge = server({ id: 's1', ownerId: 'me' });
  const voiceRoom = channel('v1', null, 1, { type: 'voice' });
  const general = channel('c1', null, 0);

  beforeEach(() => {
    order.length = 0;
    vi.mocked(leaveVoiceChannel).mockClear();
    useServerStore.getState().reset();
    useVoiceStore.getState().resetAll();
    const servers = useServerStore.getState();
    servers.setServers([lounge, server({ id: 's2' })]);
    servers.setChannels('s1', [general, voiceRoom]);
    servers.setActiveServer('s1');
  });

  it.each([
    ['delete', 'DELETE', '/servers/s1'],
    ['leave', 'DELETE', '/servers/s1/membership'],
  ] as const)('%s while talking in one of its rooms ends the voice session before the request', async (mode, method, path) => {
    useVoiceStore.getState().setActiveChannel('v1');
    const seen = stubFetch((request) => {
      order.push(`${request.method} ${request.path}`);
      return { status: 204 };
    });
    await endServerMembership(lounge, mode);
    await vi.waitFor(() => expect(order).toContain('server-group:s1'));
    expect(order).toEqual(['voice', `${method} ${path}`, 'group:c1', 'server-group:s1']);
    expect(seen).toHaveLength(1);
    expect(useServerStore.getState().servers.map((item) => item.id)).toEqual(['s2']);
  });

  it('keeps a voice session elsewhere, and keeps the server when the service refuses', async () => {
    useVoiceStore.getState().setActiveChannel('elsewhere');
    stubFetch(() => ({ status: 403, body: { code: 'servers.forbidden', message: 'no' } }));
    await expect(endServerMembership(lounge, 'leave')).rejects.toThrow();
    expect(leaveVoiceChannel).not.toHaveBeenCalled();
    expect(useServerStore.getState().servers.map((item) => item.id)).toEqual(['s1', 's2']);
  });
});
