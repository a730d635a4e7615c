// Reads and writes of a large community on the local service: one server with 1,000 members,
// 200 text channels and 100,000 messages (the hidden `--seed bench` set, built at start), then
//   - the nine snapshot reads of the server together (as the client loads a server), p50/p99;
//   - one message page (50 messages) of a channel, p50/p99;
//   - the message send rate with 50 concurrent writers for a fixed time.
// Everything runs over loopback against a service started here with an in-memory database.
//
//   node bench/service-snapshot.mjs [path/to/mirvest-service]
//
// The binary defaults to MIRVEST_SERVICE_BIN, else build/service/mirvest-service.
// MIRVEST_BENCH_ROUNDS changes the number of read rounds (200); each of the nine reads is also
// timed alone, and a missing route shows what any request costs. Beside the latencies, the
// service's own CPU time per call (read from /proc, Linux only) hardly moves with the machine's
// load.
import { call, serviceBinary, startBenchService } from './support/service.mjs';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';

// The machine may be shared: the load average beside the figures says how much.
const load = () => loadavg().map((n) => n.toFixed(2)).join(', ');
console.log(`load average (1, 5, 15 min) at the start: ${load()}`);
process.on('exit', () => console.log(`load average (1, 5, 15 min) at the end: ${load()}`));

const binary = serviceBinary(process.argv[2]);
const READ_ROUNDS = Number(process.env.MIRVEST_BENCH_ROUNDS ?? 200);
const WRITERS = 50;
const WRITE_MS = 10_000;
// Seeding takes a minute on a quiet machine and several on a loaded one.
const START_TIMEOUT_MS = Number(process.env.MIRVEST_BENCH_START_MS ?? 120_000);

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// User and system time of a process in milliseconds (clock ticks of 10 ms), or null without /proc.
function cpuMs(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) * 10;
  } catch {
    return null;
  }
}

let servicePid = null;

async function timed(rounds, step) {
  const latencies = [];
  const cpu0 = cpuMs(servicePid);
  for (let i = 0; i < rounds; i += 1) {
    const t0 = performance.now();
    await step(i);
    latencies.push(performance.now() - t0);
  }
  const cpu1 = cpuMs(servicePid);
  latencies.sort((a, b) => a - b);
  const cpu = cpu0 === null || cpu1 === null ? null : (cpu1 - cpu0) / rounds;
  return { p50: percentile(latencies, 50), p99: percentile(latencies, 99), cpu };
}

const ms = (value) => `${value.toFixed(1)} ms`;
const figures = ({ p50, p99, cpu }) =>
  `p50 ${ms(p50)}, p99 ${ms(p99)}${cpu === null ? '' : `, service CPU ${cpu.toFixed(2)} ms per round`}`;

const service = await startBenchService(binary, ['--seed', 'bench', '--fast-password-hash'], START_TIMEOUT_MS);
try {
  const { origin } = service;
  servicePid = service.pid;
  const login = (name) =>
    call(origin, 'POST', '/api/auth/login', null, { identifier: name, password: 'bench-password' });
  const owner = await login('bench0');
  const token = owner.accessToken;
  const [server] = await call(origin, 'GET', '/api/servers', token);
  const base = `/api/servers/${server.id}`;
  const reads = [
    base,
    `${base}/channels/categories`,
    `${base}/channels`,
    `${base}/members`,
    `${base}/members/directory?limit=120`,
    `${base}/roles`,
    `${base}/read-states`,
    `${base}/commands`,
    `${base}/voice-state`,
  ];
  const channels = (await call(origin, 'GET', `${base}/channels`, token)).filter((c) => c.type === 'text');

  const snapshot = await timed(READ_ROUNDS, () => Promise.all(reads.map((path) => call(origin, 'GET', path, token))));
  const alone = [];
  for (const path of reads) {
    alone.push([path.replace(base, '') || '/', await timed(Math.ceil(READ_ROUNDS / 4), () => call(origin, 'GET', path, token))]);
  }
  const missing = await timed(READ_ROUNDS, async () => {
    const response = await fetch(`${origin}/api/no-such-route`, { headers: { Authorization: `Bearer ${token}` } });
    await response.text();
  });
  const page = await timed(READ_ROUNDS, (i) =>
    call(origin, 'GET', `/api/channels/${channels[i % channels.length].id}/messages?limit=50`, token),
  );

  const writers = await Promise.all(Array.from({ length: WRITERS }, (_, i) => login(`bench${i + 1}`)));
  let sent = 0;
  let failed = 0;
  const deadline = performance.now() + WRITE_MS;
  const t0 = performance.now();
  await Promise.all(
    writers.map(async (writer, i) => {
      const channel = channels[i % channels.length].id;
      while (performance.now() < deadline) {
        try {
          await call(origin, 'POST', `/api/channels/${channel}/messages`, writer.accessToken, {
            content: `bench write ${i} ${sent}`,
            replyToMessageId: null,
          });
          sent += 1;
        } catch {
          failed += 1;
        }
      }
    }),
  );
  const seconds = (performance.now() - t0) / 1000;

  console.log(`seed (1,000 members, 200 channels, 100,000 messages) and start: ${ms(service.seedMs)}`);
  console.log(`snapshot (9 reads together, ${channels.length} channels, ${server.memberCount} members): ${figures(snapshot)} over ${READ_ROUNDS} rounds`);
  for (const [path, read] of alone) console.log(`  alone ${path}: ${figures(read)}`);
  console.log(`a missing route (404): ${figures(missing)}`);
  console.log(`message page (50): ${figures(page)} over ${READ_ROUNDS} reads`);
  console.log(`send rate with ${WRITERS} writers: ${(sent / seconds).toFixed(0)} messages/s (${sent} sent, ${failed} failed, ${seconds.toFixed(1)} s)`);
} finally {
  await service.stop();
}
