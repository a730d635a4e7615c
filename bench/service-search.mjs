// Message search on the bench community (one server, 200 text channels, 100,000 messages, the
// hidden `--seed bench` set) over loopback: p50 and p99 of one search of a channel, for a word
// many messages hold, a word none holds (the whole channel is read), and with an author filter.
//
//   node bench/service-search.mjs [path/to/mirvest-service]
//
// MIRVEST_BENCH_ROUNDS changes the number of searches per case (300).
import { call, serviceBinary, startBenchService } from './support/service.mjs';

const binary = serviceBinary(process.argv[2]);
const ROUNDS = Number(process.env.MIRVEST_BENCH_ROUNDS ?? 300);

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const ms = (value) => `${value.toFixed(2)} ms`;

const service = await startBenchService(binary, ['--seed', 'bench', '--fast-password-hash'], 120_000);
try {
  const { origin } = service;
  const owner = await call(origin, 'POST', '/api/auth/login', null, { identifier: 'bench0', password: 'bench-password' });
  const token = owner.accessToken;
  const [server] = await call(origin, 'GET', '/api/servers', token);
  const channels = (await call(origin, 'GET', `/api/servers/${server.id}/channels`, token)).filter((c) => c.type === 'text');
  const sample = await call(origin, 'GET', `/api/channels/${channels[0].id}/messages?limit=50`, token);
  const messages = sample.messages ?? sample.items ?? sample;
  const word = (messages.map((m) => m.content.split(/\s+/).find((w) => w.length >= 4)).find(Boolean) ?? 'bench').toLowerCase();
  const author = messages[0]?.authorId;
  console.log(`${channels.length} text channels; common word "${word}"`);

  const cases = [
    ['common word', (channel) => `q=${encodeURIComponent(word)}`],
    ['no match', () => 'q=zzqxjv'],
    ['common word + author', () => `q=${encodeURIComponent(word)}&authorId=${author}`],
  ];
  for (const [name, query] of cases) {
    const latencies = [];
    for (let i = 0; i < ROUNDS; i += 1) {
      const channel = channels[i % channels.length].id;
      const t0 = performance.now();
      await call(origin, 'GET', `/api/channels/${channel}/messages/search?${query(channel)}&limit=25`, token);
      latencies.push(performance.now() - t0);
    }
    latencies.sort((a, b) => a - b);
    console.log(
      `search, ${name}: p50 ${ms(percentile(latencies, 50))}, p99 ${ms(percentile(latencies, 99))} (${ROUNDS} searches)`,
    );
  }
} finally {
  await service.stop();
}
