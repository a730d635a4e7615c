// Message search on the bench community over loopback: p50 and p99 of one search of a channel.
// The hidden `--seed bench-archive` set is the bench community (one server, 200 text channels,
// 100,000 messages) plus one channel, "bench-archive", that holds 60,000 messages of its own.
//
// Spread community (a search goes round the 200 channels of 500 messages each): a word many
// messages hold, a word none holds (the whole channel is read), and with an author filter.
// Large channel (bench-archive, 60,000 of the 160,000 messages): a word every message holds, a
// topic word one message in fifty holds, eleven messages ("entry 4711"), no match, a word every
// message of the other channels holds but none of this one, and a topic word with the filter of
// an author who never wrote it (every message of the channel is read).
//
//   node bench/service-search.mjs [path/to/mirvest-service]
//
// MIRVEST_BENCH_ROUNDS changes the number of searches per case (300).
import { loadavg } from 'node:os';
import { call, serviceBinary, startBenchService } from './support/service.mjs';

const binary = serviceBinary(process.argv[2]);
const ROUNDS = Number(process.env.MIRVEST_BENCH_ROUNDS ?? 300);

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const ms = (value) => `${value.toFixed(2)} ms`;

const service = await startBenchService(binary, ['--seed', 'bench-archive', '--fast-password-hash'], 300_000);
try {
  const { origin } = service;
  console.log(`seeded and listening after ${(service.seedMs / 1000).toFixed(1)} s`);
  const owner = await call(origin, 'POST', '/api/auth/login', null, { identifier: 'bench0', password: 'bench-password' });
  const token = owner.accessToken;
  const [server] = await call(origin, 'GET', '/api/servers', token);
  const textChannels = (await call(origin, 'GET', `/api/servers/${server.id}/channels`, token)).filter((c) => c.type === 'text');
  const archive = textChannels.find((c) => c.name === 'bench-archive');
  const channels = textChannels.filter((c) => c !== archive);
  const sample = await call(origin, 'GET', `/api/channels/${channels[0].id}/messages?limit=50`, token);
  const messages = sample.messages ?? sample.items ?? sample;
  const word = (messages.map((m) => m.content.split(/\s+/).find((w) => w.length >= 4)).find(Boolean) ?? 'bench').toLowerCase();
  const author = messages[0]?.authorId;
  const archiveSample = await call(origin, 'GET', `/api/channels/${archive.id}/messages?limit=1`, token);
  const archiveAuthor = (archiveSample.messages ?? archiveSample.items ?? archiveSample)[0]?.authorId;
  console.log(`${channels.length} text channels and bench-archive; common word "${word}"`);

  const measure = async (name, url) => {
    const latencies = [];
    let found = 0;
    for (let i = 0; i < ROUNDS; i += 1) {
      const t0 = performance.now();
      const page = await call(origin, 'GET', url(i), token);
      latencies.push(performance.now() - t0);
      found += page.messages.length;
    }
    latencies.sort((a, b) => a - b);
    console.log(
      `search, ${name}: p50 ${ms(percentile(latencies, 50))}, p99 ${ms(percentile(latencies, 99))} ` +
        `(${ROUNDS} searches, ${(found / ROUNDS).toFixed(1)} results each)`,
    );
  };

  const spread = [
    ['common word', `q=${encodeURIComponent(word)}`],
    ['no match', 'q=zzqxjv'],
    ['common word + author', `q=${encodeURIComponent(word)}&authorId=${author}`],
  ];
  for (const [name, query] of spread) {
    await measure(name, (i) => `/api/channels/${channels[i % channels.length].id}/messages/search?${query}&limit=25`);
  }
  const large = [
    ['every message', 'q=archive'],
    ['one in fifty', 'q=glaciers'],
    ['eleven messages', `q=${encodeURIComponent('entry 4711')}`],
    ['no match', 'q=zzqxjv'],
    ['word of the other channels', `q=${encodeURIComponent(word)}`],
    ['one in fifty + an author who never wrote it', `q=glaciers&authorId=${archiveAuthor}`],
  ];
  for (const [name, query] of large) {
    await measure(`large channel, ${name}`, () => `/api/channels/${archive.id}/messages/search?${query}&limit=25`);
  }
  console.log(`load average ${loadavg().map((v) => v.toFixed(2)).join(' ')}`);
} finally {
  await service.stop();
}
