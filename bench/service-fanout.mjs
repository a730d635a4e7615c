// Hub fan-out of channel messages on the local service: many hub connections (SignalR JSON over
// WebSocket, joined to one server and one of its text channels as the client joins them) while
// messages are posted to that channel through REST, first one at a time, then as a burst.
// For every message and connection it times send → the `NewMessage` frame arriving, and prints
// p50/p99/max over all deliveries, the time until the last connection has each message, and
// whether every connection got every message exactly once. Then the same for reactions added to
// one message one at a time (`MessageReactionUpdated`, whose payload differs per reader).
//
//   node bench/service-fanout.mjs [path/to/mirvest-service]
//
// The binary defaults to MIRVEST_SERVICE_BIN, else build/service/mirvest-service. The community
// is the hidden `--seed bench` set (1,000 members, 200 text channels, 100,000 messages).
// Settings (environment):
//   MIRVEST_FANOUT_CONNECTIONS  hub connections (500)
//   MIRVEST_FANOUT_USERS        distinct users behind them, one scenario per value ("500,50")
//   MIRVEST_FANOUT_MESSAGES     messages sent one at a time (50)
//   MIRVEST_FANOUT_BURST        messages posted together (50)
//   MIRVEST_FANOUT_REACTIONS    reactions added one at a time (50, at most 80)
// The client keeps its own work per frame to a timestamp and a copy of the bytes (parsing comes
// after the run) and prints its CPU time next to the service's, so a busy client shows.
import { readFileSync } from 'node:fs';
import { call, inBatches, serviceBinary, startBenchService } from './support/service.mjs';
import { once } from 'node:events';
import WebSocket from 'ws';
import { loadavg } from 'node:os';

// The machine may be shared: the load average beside the figures says how much.
const load = () => loadavg().map((n) => n.toFixed(2)).join(', ');
console.log(`load average (1, 5, 15 min) at the start: ${load()}`);
process.on('exit', () => console.log(`load average (1, 5, 15 min) at the end: ${load()}`));

const binary = serviceBinary(process.argv[2]);
const CONNECTIONS = Number(process.env.MIRVEST_FANOUT_CONNECTIONS ?? 500);
const USER_COUNTS = (process.env.MIRVEST_FANOUT_USERS ?? '500,50').split(',').map(Number);
const SEQUENTIAL = Number(process.env.MIRVEST_FANOUT_MESSAGES ?? 50);
const BURST = Number(process.env.MIRVEST_FANOUT_BURST ?? 50);
const REACTIONS = Math.min(80, Number(process.env.MIRVEST_FANOUT_REACTIONS ?? 50));
// Seeding takes a minute on a quiet machine and several on a loaded one.
const START_TIMEOUT_MS = Number(process.env.MIRVEST_BENCH_START_MS ?? 120_000);
const DELIVERY_TIMEOUT_MS = 30_000;
const OPEN_PARALLEL = 20;
const RS = '\x1e';
// The event the current run counts as it arrives.
let counted = Buffer.from('"target":"NewMessage"');

// utime + stime of a process in milliseconds (Linux).
function serviceCpuMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;
}

function clientCpuMs() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

// One hub connection as the client makes it: negotiate with the bearer token, open the
// WebSocket with the connection token and `access_token`, handshake, then invocations that
// wait for their completions. Frames are only stamped and kept while the figures run.
async function openHub(origin, accessToken) {
  const negotiation = await call(origin, 'POST', '/hubs/chat/negotiate?negotiateVersion=1', accessToken);
  const url = new URL('/hubs/chat', origin.replace(/^http/, 'ws'));
  url.searchParams.set('id', negotiation.connectionToken);
  url.searchParams.set('access_token', accessToken);
  const socket = new WebSocket(url, { perMessageDeflate: false });
  const hub = { socket, frames: [], pending: new Map(), nextInvocation: 1, handshaken: null, closed: false };
  let buffer = '';
  let handshakeDone;
  hub.handshaken = new Promise((resolve, reject) => {
    handshakeDone = resolve;
    socket.once('error', reject);
  });
  socket.on('close', () => {
    hub.closed = true;
    for (const { reject } of hub.pending.values()) reject(new Error('the hub connection closed'));
  });
  socket.on('message', (data) => {
    if (hub.recording) {
      hub.frames.push(performance.now(), data);
      if (data.includes(counted)) hub.arrived += 1;
      return;
    }
    buffer += data.toString();
    let end;
    while ((end = buffer.indexOf(RS)) >= 0) {
      const record = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      const message = JSON.parse(record);
      if (!('type' in message)) {
        if (message.error) throw new Error(`handshake refused: ${message.error}`);
        handshakeDone();
      } else if (message.type === 3) {
        const waiting = hub.pending.get(message.invocationId);
        hub.pending.delete(message.invocationId);
        if (message.error) waiting?.reject(new Error(message.error));
        else waiting?.resolve(message.result);
      } else if (message.type === 7) {
        socket.close();
      }
    }
  });
  await once(socket, 'open');
  socket.send(JSON.stringify({ protocol: 'json', version: 1 }) + RS);
  await hub.handshaken;
  hub.invoke = (target, ...args) =>
    new Promise((resolve, reject) => {
      const invocationId = String(hub.nextInvocation++);
      hub.pending.set(invocationId, { resolve, reject });
      socket.send(JSON.stringify({ type: 1, invocationId, target, arguments: args }) + RS);
    });
  return hub;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

const ms = (value) => `${value.toFixed(1)} ms`;
const spread = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `p50 ${ms(percentile(sorted, 50))}, p99 ${ms(percentile(sorted, 99))}, max ${ms(sorted[sorted.length - 1])}`;
};

// Posts the messages (all at once, or one after the other once every connection has the
// previous one), or adds reactions to `reactTo` one after the other, and reads the frames each
// connection stamped meanwhile. Messages are told apart by id, reactions by their order.
async function run(origin, sender, channelId, hubs, count, together, reactTo) {
  const target = reactTo ? 'MessageReactionUpdated' : 'NewMessage';
  counted = Buffer.from(`"target":"${target}"`);
  for (const hub of hubs) {
    hub.frames = [];
    hub.arrived = 0;
    hub.recording = true;
  }
  const sends = new Map(); // message id or reaction number → { sentAt, answeredAt }
  const send = async (i) => {
    const sentAt = performance.now();
    if (reactTo) {
      await call(origin, 'PUT', `/api/channels/${channelId}/messages/${reactTo}/reactions/me`, sender, {
        unicodeEmoji: String.fromCodePoint(0x1f600 + i),
      });
      sends.set(i, { sentAt, answeredAt: performance.now() });
      return;
    }
    const message = await call(origin, 'POST', `/api/channels/${channelId}/messages`, sender, {
      content: `fan-out ${together ? 'burst' : 'single'} ${i}`,
      replyToMessageId: null,
    });
    sends.set(message.id, { sentAt, answeredAt: performance.now() });
  };
  // Until every connection has as many frames of the event as were caused (which ones they
  // were is checked afterwards), or the time is up.
  const waitForAll = async (expected) => {
    const deadline = performance.now() + DELIVERY_TIMEOUT_MS;
    while (hubs.some((hub) => hub.arrived < expected) && performance.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  };
  const cpu0 = { client: clientCpuMs(), service: serviceCpuMs(run.pid) };
  const t0 = performance.now();
  if (together) {
    await Promise.all(Array.from({ length: count }, (_, i) => send(i)));
    await waitForAll(count);
  } else {
    for (let i = 0; i < count; i += 1) {
      await send(i);
      await waitForAll(i + 1);
    }
  }
  const wall = performance.now() - t0;
  const cpu = { client: clientCpuMs() - cpu0.client, service: serviceCpuMs(run.pid) - cpu0.service };
  for (const hub of hubs) hub.recording = false;

  // Parse afterwards: per connection, every NewMessage with its arrival stamp.
  const latencies = [];
  const lastArrival = new Map();
  let missing = 0;
  let duplicates = 0;
  let foreign = 0;
  let reordered = 0;
  for (const hub of hubs) {
    const seen = new Map();
    const order = [];
    let ordinal = 0;
    let buffer = '';
    for (let i = 0; i < hub.frames.length; i += 2) {
      buffer += hub.frames[i + 1].toString();
      let end;
      while ((end = buffer.indexOf(RS)) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        if (message.type !== 1 || message.target !== target) continue;
        const id = reactTo ? ordinal++ : message.arguments[0].id;
        const sent = sends.get(id);
        if (!sent) {
          foreign += 1;
          continue;
        }
        seen.set(id, (seen.get(id) ?? 0) + 1);
        if (seen.get(id) > 1) {
          duplicates += 1;
          continue;
        }
        order.push(id);
        const latency = hub.frames[i] - sent.sentAt;
        latencies.push(latency);
        lastArrival.set(id, Math.max(lastArrival.get(id) ?? 0, latency));
      }
    }
    for (const id of sends.keys()) if (!seen.has(id)) missing += 1;
    hub.order = order;
  }
  const reference = hubs[0].order.join();
  for (const hub of hubs) if (hub.order.join() !== reference) reordered += 1;

  return {
    latencies,
    lastArrival: [...lastArrival.values()],
    answers: [...sends.values()].map((s) => s.answeredAt - s.sentAt),
    missing,
    duplicates,
    foreign,
    reordered,
    wall,
    cpu,
  };
}

function report(label, figures, count, connections) {
  console.log(`  ${label} (${count}):`);
  console.log(`    delivery over ${figures.latencies.length} frames: ${spread(figures.latencies)}`);
  console.log(`    until the last connection has it: ${spread(figures.lastArrival)}`);
  console.log(`    REST answer to the sender: ${spread(figures.answers)}`);
  console.log(
    `    exactly once: ${figures.missing === 0 && figures.duplicates === 0 ? 'yes' : 'NO'} ` +
      `(${figures.missing} missing, ${figures.duplicates} duplicated, ${figures.foreign} unexpected, ` +
      `of ${count * connections}; ${figures.reordered} connections saw another order than the first)`,
  );
  console.log(
    `    wall ${ms(figures.wall)}; CPU service ${ms(figures.cpu.service)} (${ms(figures.cpu.service / count)} a message), ` +
      `this client ${ms(figures.cpu.client)}`,
  );
}

const service = await startBenchService(binary, ['--seed', 'bench', '--fast-password-hash'], START_TIMEOUT_MS);
run.pid = service.pid;
try {
  const { origin } = service;
  const login = async (name) =>
    (await call(origin, 'POST', '/api/auth/login', null, { identifier: name, password: 'bench-password' })).accessToken;
  const sender = await login('bench0');
  const [server] = await call(origin, 'GET', '/api/servers', sender);
  const channel = (await call(origin, 'GET', `/api/servers/${server.id}/channels`, sender)).find(
    (c) => c.type === 'text',
  );
  console.log(`seed (1,000 members, 200 channels, 100,000 messages) and start: ${ms(service.seedMs)}`);

  for (const users of USER_COUNTS) {
    const tokens = await inBatches(
      Array.from({ length: users }, (_, i) => `bench${i + 1}`),
      OPEN_PARALLEL,
      login,
    );
    const openStarted = performance.now();
    const hubs = await inBatches(Array.from({ length: CONNECTIONS }, (_, i) => i), OPEN_PARALLEL, async (i) => {
      const hub = await openHub(origin, tokens[i % users]);
      await hub.invoke('JoinServer', server.id);
      await hub.invoke('JoinChannel', channel.id);
      return hub;
    });
    console.log(
      `${CONNECTIONS} connections of ${users} users, joined to the server and #${channel.name} ` +
        `in ${ms(performance.now() - openStarted)}:`,
    );
    report('one at a time', await run(origin, sender, channel.id, hubs, SEQUENTIAL, false), SEQUENTIAL, hubs.length);
    report('burst', await run(origin, sender, channel.id, hubs, BURST, true), BURST, hubs.length);
    if (REACTIONS > 0) {
      const reactTo = (
        await call(origin, 'POST', `/api/channels/${channel.id}/messages`, sender, { content: 'react here', replyToMessageId: null })
      ).id;
      const figures = await run(origin, sender, channel.id, hubs, REACTIONS, false, reactTo);
      report('reactions one at a time', figures, REACTIONS, hubs.length);
    }
    await Promise.all(
      hubs.map((hub) => {
        if (hub.closed) return null;
        const closed = once(hub.socket, 'close');
        hub.socket.close();
        return closed;
      }),
    );
  }
} finally {
  await service.stop();
}
