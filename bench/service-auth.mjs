// Login and refresh latency of the local service under 50 concurrent clients, once with the
// real password hash (Argon2id, interactive limits) and once with the fast test hash. Each run
// starts its own mirvest-service on a free loopback port with an in-memory database, registers
// 50 accounts, then lets 50 clients loop on login for 10 s and on refresh for 10 s.
//
//   node bench/service-auth.mjs [path/to/mirvest-service]
//
// The binary defaults to MIRVEST_SERVICE_BIN, else build/service/mirvest-service.
import { serviceBinary, startBenchService } from './support/service.mjs';

const binary = serviceBinary(process.argv[2]);
const CLIENTS = 50;
const PHASE_MS = 10_000;
const START_TIMEOUT_MS = 15_000;
const PASSWORD = 'bench-password-1';

async function post(origin, path, body) {
  const response = await fetch(origin + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// Runs `step` in a loop on every client until the phase ends; `step` answers true on success.
async function phase(clients, step) {
  const latencies = [];
  let failures = 0;
  const started = performance.now();
  const deadline = started + PHASE_MS;
  await Promise.all(
    clients.map(async (client) => {
      while (performance.now() < deadline) {
        const t0 = performance.now();
        let ok = false;
        try {
          ok = await step(client);
        } catch {
          ok = false;
        }
        const elapsed = performance.now() - t0;
        if (ok) latencies.push(elapsed);
        else failures += 1;
      }
    }),
  );
  const seconds = (performance.now() - started) / 1000;
  latencies.sort((a, b) => a - b);
  return {
    requests: latencies.length,
    failures,
    perSecond: latencies.length / seconds,
    p50: percentile(latencies, 50),
    p99: percentile(latencies, 99),
  };
}

function row(name, result) {
  const ms = (value) => `${value.toFixed(1)} ms`.padStart(10);
  return (
    `  ${name.padEnd(8)} p50 ${ms(result.p50)}   p99 ${ms(result.p99)}   ` +
    `${result.perSecond.toFixed(0).padStart(6)} req/s   ${result.requests} ok, ${result.failures} failed`
  );
}

async function run(label, extraArgs) {
  const service = await startBenchService(binary, extraArgs, START_TIMEOUT_MS);
  try {
    const catalog = await (await fetch(`${service.origin}/api/legal/catalog`)).json();
    const acceptedLegalDocuments = catalog.documents
      .filter((document) => document.requiredForRegistration)
      .map(({ slug, version }) => ({ slug, version }));

    const registerStarted = performance.now();
    const clients = await Promise.all(
      Array.from({ length: CLIENTS }, async (_, index) => {
        const username = `bench${index}`;
        const answer = await post(service.origin, '/api/auth/register', {
          username,
          email: `${username}@bench.test`,
          password: PASSWORD,
          acceptedLegalDocuments,
        });
        if (answer.status !== 201) throw new Error(`registration answered ${answer.status}`);
        return { username, refreshToken: answer.body.refreshToken };
      }),
    );
    const registerMs = performance.now() - registerStarted;

    const login = await phase(clients, async (client) => {
      const answer = await post(service.origin, '/api/auth/login', {
        identifier: client.username,
        password: PASSWORD,
      });
      return answer.status === 200;
    });
    const refresh = await phase(clients, async (client) => {
      const answer = await post(service.origin, '/api/auth/refresh', { token: client.refreshToken });
      if (answer.status !== 200) return false;
      client.refreshToken = answer.body.refreshToken;
      return true;
    });

    console.log(`${label}: ${CLIENTS} registrations in ${(registerMs / 1000).toFixed(2)} s`);
    console.log(row('login', login));
    console.log(row('refresh', refresh));
  } finally {
    await service.stop();
  }
}

console.log(`mirvest-service auth, ${CLIENTS} concurrent clients, ${PHASE_MS / 1000} s per phase`);
await run('password hash: Argon2id interactive', []);
await run('password hash: fast (test setting)', ['--fast-password-hash']);
