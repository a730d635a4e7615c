import { HubConnectionState } from '@microsoft/signalr';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authorizedFetch, ensureAccessToken, refreshSession } from '../api/session';
import { useRealtimeStore } from '../state/realtimeStore';
import { attachHubEvents } from './hubEvents';
import {
  joinChannel,
  joinConversation,
  joinServer,
  leaveChannel,
  restartSignalR,
  startSignalR,
  onHubConnectionBuilt,
  stopSignalR,
} from './signalr';

onHubConnectionBuilt((connection) => attachHubEvents(connection));

// The connection's client sequences against a fake hub connection: what is invoked, in which
// order, across starts, drops, reconnects, stops and restarts.

class FakeConnection {
  state: HubConnectionState = HubConnectionState.Disconnected;
  /** Invocations other than the latency pings, as "Method argument". */
  readonly log: string[] = [];
  readonly events = new Map<string, (payload: unknown) => void>();
  private reconnecting: (() => void) | null = null;
  private reconnected: (() => Promise<void> | void) | null = null;

  private abortStart: ((error: Error) => void) | null = null;

  start = vi.fn(async () => {
    const failure = startFailures.shift();
    if (failure) throw failure;
    if (holdStarts) {
      this.state = HubConnectionState.Connecting;
      await new Promise<void>((resolve, reject) => {
        startHeld.push(resolve);
        this.abortStart = reject;
      });
    }
    this.state = HubConnectionState.Connected;
  });
  stop = vi.fn(async () => {
    this.state = HubConnectionState.Disconnected;
    // As the real client does: a stop during the start makes the start fail, a moment later.
    const abort = this.abortStart;
    this.abortStart = null;
    if (abort) setTimeout(() => abort(new Error('The connection was stopped during negotiation.')), 0);
  });
  invoke = vi.fn(async (method: string, ...args: unknown[]) => {
    if (method !== 'Ping') this.log.push([method, ...args].join(' '));
    else if (pingGate) {
      const gate = pingGate;
      pingGate = null;
      holdStarts = false;
      startHeld.length = 0;
      await gate;
    }
  });
  on(name: string, handler: (payload: unknown) => void) {
    this.events.set(name, handler);
  }
  onreconnecting(handler: () => void) {
    this.reconnecting = handler;
  }
  onreconnected(handler: () => Promise<void>) {
    this.reconnected = handler;
  }
  onclose() {}

  drop() {
    this.state = HubConnectionState.Reconnecting;
    this.reconnecting?.();
  }
  async reconnect() {
    this.state = HubConnectionState.Connected;
    // The library calls its reconnected callbacks without waiting for them: let the client's run out.
    void this.reconnected?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

const connections: FakeConnection[] = [];
const startFailures: Error[] = [];
/** While set, every start waits until it is let through (or aborted by a stop). */
let holdStarts = false;
const startHeld: Array<() => void> = [];
/** Holds back the answer of the next `Ping`. */
let pingGate: Promise<void> | null = null;
const latest = () => connections[connections.length - 1];

vi.mock('@microsoft/signalr', async (importOriginal) => {
  const real = await importOriginal<typeof import('@microsoft/signalr')>();
  class HubConnectionBuilder {
    withUrl() {
      return this;
    }
    withAutomaticReconnect() {
      return this;
    }
    configureLogging() {
      return this;
    }
    build() {
      const connection = new FakeConnection();
      connections.push(connection);
      return connection;
    }
  }
  return { ...real, HubConnectionBuilder };
});
vi.mock('../api/session', () => ({
  ensureAccessToken: vi.fn(async () => 'token'),
  refreshSession: vi.fn(async () => null),
  authorizedFetch: vi.fn(async () => new Response(null, { status: 204 })),
}));
vi.mock('../api/tokenVault', () => ({ readAccessToken: () => 'token' }));
vi.mock('./hubEvents', () => ({ attachHubEvents: vi.fn() }));

const status = () => useRealtimeStore.getState().status;

beforeEach(async () => {
  await stopSignalR();
  connections.length = 0;
  startFailures.length = 0;
  pingGate = null;
  holdStarts = false;
  startHeld.length = 0;
  vi.mocked(refreshSession).mockReset().mockResolvedValue(null);
  vi.mocked(ensureAccessToken).mockClear();
  vi.mocked(attachHubEvents).mockClear();
});

describe('starting', () => {
  it('attaches the event handlers before the connection starts, then writes the presence', async () => {
    vi.mocked(attachHubEvents).mockImplementationOnce((connection) => {
      expect((connection as unknown as FakeConnection).start).not.toHaveBeenCalled();
    });
    await startSignalR();
    expect(attachHubEvents).toHaveBeenCalledExactlyOnceWith(latest());
    expect(status()).toBe('connected');
    expect(authorizedFetch).toHaveBeenCalledWith(
      expect.stringMatching(/\/users\/me$/),
      expect.objectContaining({ method: 'PATCH' }),
    );
  });

  it.each([
    [
      'a rejected token, cured by one refresh',
      [new Error("Failed to complete negotiation with the server: Error: Unauthorized: Status code '401'")],
      true,
      'connected',
    ],
    ['a token rejected twice', [new Error('Unauthorized'), new Error("Status code '401'")], true, 'disconnected'],
    ['a rejected token the refresh cannot cure', [new Error('Unauthorized')], false, 'disconnected'],
    ['a network failure after the refresh', [new Error('Unauthorized'), new Error('Failed to fetch')], true, 'error'],
  ])('%s: exactly one refresh and one more start', async (_name, failures, refreshes, outcome) => {
    startFailures.push(...failures);
    if (refreshes) vi.mocked(refreshSession).mockResolvedValue({} as never);
    await startSignalR();
    expect(refreshSession).toHaveBeenCalledTimes(1);
    expect(connections).toHaveLength(1);
    expect(latest().start).toHaveBeenCalledTimes(refreshes ? 2 : 1);
    expect(status()).toBe(outcome);
  });

  it('a failure that is not about the token is not retried', async () => {
    startFailures.push(new Error('WebSocket failed to connect'));
    await startSignalR();
    expect(refreshSession).not.toHaveBeenCalled();
    expect(latest().start).toHaveBeenCalledTimes(1);
    expect(status()).toBe('error');
  });

  it('without a token nothing is attempted', async () => {
    vi.mocked(ensureAccessToken).mockResolvedValueOnce(null);
    await startSignalR();
    expect(connections).toHaveLength(0);
    expect(status()).toBe('disconnected');
  });
});

describe('groups', () => {
  it('opening channel A then B while connected leaves A before joining B', async () => {
    await startSignalR();
    await joinServer('s1');
    await joinChannel('A');
    await joinChannel('B');
    expect(latest().log).toEqual(['JoinServer s1', 'JoinChannel A', 'LeaveChannel A', 'JoinChannel B']);
    await leaveChannel('B');
    expect(latest().log.slice(-1)).toEqual(['LeaveChannel B']);
  });

  it('a channel opened while reconnecting invokes nothing until reconnected, then servers, channel, conversation in order', async () => {
    await startSignalR();
    await joinServer('s1');
    await joinConversation('k1');
    await joinServer('s2');
    const connection = latest();
    connection.drop();
    expect(status()).toBe('connecting');
    const before = connection.log.length;
    await joinChannel('c1');
    expect(connection.log.length).toBe(before);

    await connection.reconnect();
    expect(status()).toBe('connected');
    expect(connection.log.slice(before)).toEqual(['JoinServer s1', 'JoinServer s2', 'JoinChannel c1', 'JoinConversation k1']);
  });

  it('a join without a live connection starts one, which joins after connecting', async () => {
    await joinServer('s1');
    expect(connections).toHaveLength(1);
    expect(latest().log).toEqual(['JoinServer s1']);
  });

  it('stopSignalR then startSignalR joins nothing until asked again', async () => {
    await startSignalR();
    await joinServer('s1');
    await joinChannel('c1');
    await stopSignalR();
    expect(status()).toBe('disconnected');
    await startSignalR();
    expect(connections).toHaveLength(2);
    expect(latest().log).toEqual([]);
  });

  it('restartSignalR re-joins the previous groups on the new connection', async () => {
    await startSignalR();
    await joinServer('s1');
    await joinChannel('c1');
    await joinConversation('k1');
    const first = latest();
    await restartSignalR();
    expect(first.stop).toHaveBeenCalled();
    expect(connections).toHaveLength(2);
    expect(latest().log).toEqual(['JoinServer s1', 'JoinChannel c1', 'JoinConversation k1']);
  });
});

describe('a start overtaken', () => {
  it('by a restart gives way to the new connection, which ends connected', async () => {
    holdStarts = true;
    const first = startSignalR();
    await vi.waitFor(() => expect(startHeld).toHaveLength(1));
    const restart = restartSignalR();
    await vi.waitFor(() => expect(startHeld).toHaveLength(2));
    startHeld[1]();
    await Promise.all([first, restart]);
    expect(connections).toHaveLength(2);
    expect(latest().state).toBe(HubConnectionState.Connected);
    expect(status()).toBe('connected');
  });

  it('by a sign-out ends disconnected', async () => {
    holdStarts = true;
    const first = startSignalR();
    await vi.waitFor(() => expect(startHeld).toHaveLength(1));
    await stopSignalR();
    await first;
    expect(status()).toBe('disconnected');
    expect(connections).toHaveLength(1);
  });

  it('by a sign-out while the hub client is still loading builds no connection', async () => {
    const first = startSignalR();
    // The token check is behind the first start; the hub client's import is what follows it.
    await vi.waitFor(() => expect(ensureAccessToken).toHaveBeenCalled());
    await stopSignalR();
    await first;
    expect(connections).toHaveLength(0);
    expect(status()).toBe('disconnected');
  });
});

describe('latency loop', () => {
  const pings = (connection: FakeConnection) => connection.invoke.mock.calls.filter(([method]) => method === 'Ping').length;

  afterEach(() => vi.useRealTimers());

  it.each([
    ['a stop', () => stopSignalR()],
    ['a drop', async () => latest().drop()],
  ])('a ping still under way when %s cancels the loop schedules no further ping', async (_name, cancel) => {
    vi.useFakeTimers();
    let answer!: () => void;
    pingGate = new Promise<void>((resolve) => (answer = resolve));
    await startSignalR();
    const connection = latest();
    expect(pings(connection)).toBe(1);
    await cancel();
    answer();
    await vi.advanceTimersByTimeAsync(100_000);
    expect(pings(connection)).toBe(1);
    expect(vi.getTimerCount()).toBe(0);
    expect(useRealtimeStore.getState().latencyMs).toBeNull();
  });

  it('after a restart during a ping, one loop pings every 20 s', async () => {
    vi.useFakeTimers();
    let answer!: () => void;
    pingGate = new Promise<void>((resolve) => (answer = resolve));
    await startSignalR();
    await restartSignalR();
    answer();
    const connection = latest();
    expect(connections).toHaveLength(2);
    const first = pings(connection);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pings(connection) - first).toBe(3);
    expect(vi.getTimerCount()).toBe(1);
  });
});
