// The nine snapshot reads of the bench community, answered by two service binaries on one and the
// same database, compared byte for byte: a change meant to make the reads cheaper must not change
// what they answer.
//
//   node bench/snapshot-answers.mjs path/to/old/mirvest-service path/to/new/mirvest-service
//
// The first binary seeds a database file (`--seed bench`) and gives it some variety through the
// API: roles held by some members, a timeout, display names of mixed case and beyond ASCII, read
// marks with unread messages after them. Each binary then runs on its own copy of that file (the
// newer one may move the schema forward) and both are read as the owner and as a plain member.
// Prints each read's size and whether the answers agree; exits 1 when any differs.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { call, startBenchService } from './support/service.mjs';

const [oldBinary, newBinary] = process.argv.slice(2);
if (!oldBinary || !newBinary) {
  console.error('usage: node bench/snapshot-answers.mjs OLD_BINARY NEW_BINARY');
  process.exit(2);
}
const START_TIMEOUT_MS = Number(process.env.MIRVEST_BENCH_START_MS ?? 180_000);

const start = (binary, db, args = []) => startBenchService(binary, ['--fast-password-hash', ...args], START_TIMEOUT_MS, { db });

const login = async (origin, name) =>
  (await call(origin, 'POST', '/api/auth/login', null, { identifier: name, password: 'bench-password' })).accessToken;

// Gives the seeded community what the bench seed leaves out.
async function vary(origin) {
  const owner = await login(origin, 'bench0');
  const [server] = await call(origin, 'GET', '/api/servers', owner);
  const base = `/api/servers/${server.id}`;
  const members = await call(origin, 'GET', `${base}/members`, owner);
  const byName = new Map(members.map((m) => [m.username, m.userId]));
  const roles = [];
  for (const name of ['Moderators', 'Helpers']) {
    roles.push((await call(origin, 'POST', `${base}/roles`, owner, { name, permissions: [] })).id);
  }
  for (let i = 1; i <= 40; i += 1) {
    const held = i % 3 === 0 ? roles : [roles[i % 2]];
    await call(origin, 'PUT', `${base}/members/${byName.get(`bench${i}`)}/roles`, owner, { roleIds: held });
  }
  await call(origin, 'PUT', `${base}/members/${byName.get('bench7')}/timeout`, owner, { durationMinutes: 30 });
  const shown = ['alpha', 'ALPHA', 'Émile', 'zoë', 'Bench 1', 'bench 10', '"quoted" \\ name', '😀 smile', 'Ådne', 'ß'];
  for (const [i, displayName] of shown.entries()) {
    await call(origin, 'PATCH', '/api/users/me', await login(origin, `bench${i + 20}`), { displayName });
  }
  const channels = (await call(origin, 'GET', `${base}/channels`, owner)).filter((c) => c.type === 'text');
  const writer = await login(origin, 'bench3');
  const reader = await login(origin, 'bench5');
  for (const channel of channels.slice(0, 5)) {
    const sent = [];
    for (const content of ['one', 'two', 'three']) {
      sent.push(
        (await call(origin, 'POST', `/api/channels/${channel.id}/messages`, writer, { content, replyToMessageId: null })).id,
      );
    }
    for (const token of [owner, reader]) {
      await call(origin, 'PUT', `/api/channels/${channel.id}/read-state`, token, { lastReadMessageId: sent[0] });
    }
  }
}

async function answers(binary, db) {
  const service = await start(binary, db);
  try {
    const result = new Map();
    for (const user of ['bench0', 'bench5']) {
      const token = await login(service.origin, user);
      const [server] = await call(service.origin, 'GET', '/api/servers', token);
      const base = `/api/servers/${server.id}`;
      const reads = [
        '',
        '/channels/categories',
        '/channels',
        '/members',
        '/members/directory?limit=120',
        '/members/directory?limit=120&cursor=MTIw',
        '/roles',
        '/read-states',
        '/commands',
        '/voice-state',
      ];
      for (const path of reads) {
        const response = await fetch(service.origin + base + path, { headers: { Authorization: `Bearer ${token}` } });
        result.set(`${user} ${path || '/'}`, Buffer.from(await response.arrayBuffer()));
      }
    }
    return result;
  } finally {
    await service.stop();
  }
}

const folder = mkdtempSync(join(tmpdir(), 'snapshot-answers-'));
try {
  const seeded = join(folder, 'seeded.sqlite');
  const seeding = await start(oldBinary, seeded, ['--seed', 'bench']);
  try {
    await vary(seeding.origin);
  } finally {
    await seeding.stop();
  }
  const results = [];
  for (const [i, binary] of [oldBinary, newBinary].entries()) {
    const copy = join(folder, `copy${i}.sqlite`);
    copyFileSync(seeded, copy);
    copyFileSync(`${seeded}.jwt-key`, `${copy}.jwt-key`);
    results.push(await answers(binary, copy));
  }
  let differing = 0;
  for (const [read, before] of results[0]) {
    const after = results[1].get(read);
    const same = after !== undefined && before.equals(after);
    if (!same) differing += 1;
    console.log(`${same ? 'same' : 'DIFFERENT'}  ${read}: ${before.length} bytes${same ? '' : ` → ${after?.length ?? 'none'}`}`);
  }
  console.log(differing === 0 ? 'every answer is the same, byte for byte' : `${differing} answers differ`);
  process.exitCode = differing === 0 ? 0 : 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
