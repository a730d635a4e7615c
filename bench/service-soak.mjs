// Soak of the local service: many hub connections reading one channel while a few writers post
// to it through REST for a long time. Prints the service's resident memory at the start, the
// middle and the end (with the database's own share beside it: the run keeps the database in
// memory, so its pages count too), and whether every message reached every reader exactly once.
//
//   node bench/service-soak.mjs [path/to/mirvest-service]
//
// Settings (environment):
//   MIRVEST_SOAK_CONNECTIONS  hub connections (200), each a distinct bench user
//   MIRVEST_SOAK_WRITERS      users posting (20)
//   MIRVEST_SOAK_MINUTES      how long the writers post (10)
//   MIRVEST_SOAK_INTERVAL_MS  each writer's pause between two posts (1000)
//   MIRVEST_BENCH_START_MS    how long the seed and start may take (180000)
// Readers count what they receive as it arrives (ids only, no other parsing), so a long run
// keeps the client small.
import { readFileSync } from 'node:fs';
import { once } from 'node:events';
import WebSocket from 'ws';
import { call, inBatches, serviceBinary, startBenchService } from './support/service.mjs';
import { loadavg } from 'node:os';

// The machine may be shared: the load average beside the figures says how much.
const load = () => loadavg().map((n) => n.toFixed(2)).join(', ');
console.log(`load average (1, 5, 15 min) at the start: ${load()}`);
process.on('exit', () => console.log(`load average (1, 5, 15 min) at the end: ${load()}`));

const binary = serviceBinary(process.argv[2]);
const CONNECTIONS = Number(process.env.MIRVEST_SOAK_CONNECTIONS ?? 200);
const WRITERS = Number(process.env.MIRVEST_SOAK_WRITERS ?? 20);
const MINUTES = Number(process.env.MIRVEST_SOAK_MINUTES ?? 10);
const INTERVAL_MS = Number(process.env.MIRVEST_SOAK_INTERVAL_MS ?? 1000);
const SETTLE_TIMEOUT_MS = 60_000;
const RS = '\x1e';

function residentKb(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

// A reader: negotiate, WebSocket, handshake, join; then every `NewMessage` id is counted.
async function openReader(origin, token, serverId, channelId) {
  const negotiation = await call(origin, 'POST', '/hubs/chat/negotiate?negotiateVersion=1', token);
  const url = new URL('/hubs/chat', origin.replace(/^http/, 'ws'));
  url.searchParams.set('id', negotiation.connectionToken);
  url.searchParams.set('access_token', token);
  const socket = new WebSocket(url, { perMessageDeflate: false });
  const reader = { socket, seen: new Map(), closed: false, pending: new Map(), next: 1 };
  let buffer = '';
  let handshaken;
  const ready = new Promise((resolve) => (handshaken = resolve));
  socket.on('close', () => (reader.closed = true));
  socket.on('message', (data) => {
    buffer += data.toString();
    let end;
    while ((end = buffer.indexOf(RS)) >= 0) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      if (!('type' in message)) handshaken();
      else if (message.type === 3) reader.pending.get(message.invocationId)?.(message);
      else if (message.type === 1 && message.target === 'NewMessage') {
        const id = message.arguments[0].id;
        reader.seen.set(id, (reader.seen.get(id) ?? 0) + 1);
      }
    }
  });
  await once(socket, 'open');
  socket.send(JSON.stringify({ protocol: 'json', version: 1 }) + RS);
  await ready;
  const invoke = (target, ...args) =>
    new Promise((resolve, reject) => {
      const invocationId = String(reader.next++);
      reader.pending.set(invocationId, (m) => (m.error ? reject(new Error(m.error)) : resolve()));
      socket.send(JSON.stringify({ type: 1, invocationId, target, arguments: args }) + RS);
    });
  await invoke('JoinServer', serverId);
  await invoke('JoinChannel', channelId);
  return reader;
}

const mb = (kb) => `${(kb / 1024).toFixed(1)} MiB`;

const service = await startBenchService(binary, ['--seed', 'bench', '--fast-password-hash'], Number(process.env.MIRVEST_BENCH_START_MS ?? 180_000));
let crashed = false;
try {
  const { origin, pid } = service;
  const login = async (name) =>
    (await call(origin, 'POST', '/api/auth/login', null, { identifier: name, password: 'bench-password' })).accessToken;
  const first = await login('bench0');
  const [server] = await call(origin, 'GET', '/api/servers', first);
  const channel = (await call(origin, 'GET', `/api/servers/${server.id}/channels`, first)).find((c) => c.type === 'text');
  const readerTokens = await inBatches(Array.from({ length: CONNECTIONS }, (_, i) => `bench${i + 1}`), 20, login);
  const writerTokens = await inBatches(
    Array.from({ length: WRITERS }, (_, i) => `bench${CONNECTIONS + i + 1}`),
    20,
    login,
  );
  const readers = await inBatches(readerTokens, 20, (token) => openReader(origin, token, server.id, channel.id));
  const memory = [{ at: 'start', kb: residentKb(pid) }];
  console.log(`${CONNECTIONS} readers and ${WRITERS} writers on #${channel.name}, ${MINUTES} min; start ${mb(memory[0].kb)}`);

  const sent = new Set();
  let failures = 0;
  const endAt = performance.now() + MINUTES * 60_000;
  let middleTaken = false;
  const middleAt = performance.now() + (MINUTES * 60_000) / 2;
  const writer = async (token, w) => {
    for (let i = 0; performance.now() < endAt; i += 1) {
      try {
        const message = await call(origin, 'POST', `/api/channels/${channel.id}/messages`, token, {
          content: `soak ${w}.${i}`,
          replyToMessageId: null,
        });
        sent.add(message.id);
      } catch (error) {
        failures += 1;
        if (failures <= 3) console.log(`  post failed: ${error.message}`);
      }
      if (!middleTaken && performance.now() >= middleAt) {
        middleTaken = true;
        memory.push({ at: 'middle', kb: residentKb(pid) });
      }
      await new Promise((resolve) => setTimeout(resolve, INTERVAL_MS));
    }
  };
  await Promise.all(writerTokens.map(writer));
  // Until every reader holds every message, or the settle time is up.
  const settleBy = performance.now() + SETTLE_TIMEOUT_MS;
  while (performance.now() < settleBy && readers.some((r) => r.seen.size < sent.size)) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  memory.push({ at: 'end', kb: residentKb(pid) });
  const pages = await call(origin, 'GET', `/api/channels/${channel.id}/messages?limit=1`, first);
  if (!pages) crashed = true;

  let missing = 0;
  let duplicated = 0;
  let closed = 0;
  for (const reader of readers) {
    if (reader.closed) closed += 1;
    for (const id of sent) {
      const count = reader.seen.get(id) ?? 0;
      if (count === 0) missing += 1;
      else if (count > 1) duplicated += count - 1;
    }
  }
  console.log(`messages posted: ${sent.size} (${failures} failed posts)`);
  console.log(`memory: ${memory.map((m) => `${m.at} ${mb(m.kb)}`).join(', ')}`);
  console.log(
    `growth start→end ${mb(memory[memory.length - 1].kb - memory[0].kb)} for ${sent.size} stored messages ` +
      `(${((memory[memory.length - 1].kb - memory[0].kb) / Math.max(1, sent.size)).toFixed(2)} KiB a message, the in-memory database included)`,
  );
  console.log(
    `exactly once: ${missing === 0 && duplicated === 0 ? 'yes' : 'NO'} (${missing} missing, ${duplicated} duplicated, ` +
      `of ${sent.size * readers.length} deliveries; ${closed} readers lost their connection)`,
  );
  await Promise.all(readers.filter((r) => !r.closed).map((r) => {
    const done = once(r.socket, 'close');
    r.socket.close();
    return done;
  }));
} catch (error) {
  crashed = true;
  console.log(`soak failed: ${error.message}`);
} finally {
  console.log(`crashes: ${crashed ? 1 : 0}`);
  await service.stop();
}
