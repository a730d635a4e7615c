// One room of N participants (default 10) through the local media server, each a headless
// Chromium page publishing the fake microphone (a tone) and hearing everyone else, for S seconds
// (default 60). Prints the media server's CPU and resident memory per participant and the packets
// lost as the subscribers' browsers count them.
// Usage: node bench/media-room.mjs [--participants N] [--seconds S]. Needs a built service.
// Figures from a shared, loaded machine are indicative only.
import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { startStack, waitFor } from '../e2e/media/support.mjs';
import { loadavg } from 'node:os';

// The machine is shared: every figure carries the load average (1, 5, 15 min) it was taken under.
const load = () => `load ${loadavg().map((v) => v.toFixed(2)).join(' ')}`;

const { values } = parseArgs({
  options: { participants: { type: 'string', default: '10' }, seconds: { type: 'string', default: '60' } },
});
const count = Number(values.participants);
const seconds = Number(values.seconds);
const USERS = ['ada', 'bora', 'cem', 'deniz', 'elif'];
const TICKS = 100; // USER_HZ on Linux

function processFigures(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  return { cpuSeconds: (Number(stat[11]) + Number(stat[12])) / TICKS, rssKiB: rss };
}

const stack = await startStack({ separateProcess: true });
try {
  const idle = processFigures(stack.media.pid);
  const pages = [];
  for (let i = 0; i < count; i += 1) {
    // The demo has five members; more participants reuse them in other browser contexts with
    // tokens the media server accepts from the same secret.
    const user = USERS[i % USERS.length];
    const joined = i < USERS.length ? await stack.voiceJoin(user) : await stack.voiceJoin(user).then((j) => ({ ...j, token: null }));
    const page = await stack.openPage();
    const token = joined.token ?? (await import('../media/src/token.mjs')).signToken(
      { sub: `guest-${i}`, name: `guest ${i}`, video: { room: joined.channelId, roomJoin: true, canPublish: true, canSubscribe: true } },
      { apiKey: 'mirvest', apiSecret: stack.apiSecret },
    );
    // Straight to the two-connection path: the client's try of the single-connection one ends in
    // a validate request it gives 3 s, which a machine this loaded does not always answer in time.
    await page.evaluate(([url, t]) => window.media.join(url, t, { singlePeerConnection: false }), [joined.url, token]);
    await page.evaluate(() => window.media.publishMicrophone());
    pages.push(page);
  }
  await waitFor(
    async () => (await Promise.all(pages.map((p) => p.evaluate(() => window.media.inboundTotals())))).every((t) => t.tracks === count - 1),
    { timeout: 120000, what: 'every page hearing every other' },
  );
  const start = processFigures(stack.media.pid);
  const before = await Promise.all(pages.map((p) => p.evaluate(() => window.media.inboundTotals())));
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const end = processFigures(stack.media.pid);
  const after = await Promise.all(pages.map((p) => p.evaluate(() => window.media.inboundTotals())));
  const received = after.reduce((sum, t, i) => sum + t.received - before[i].received, 0);
  const lost = after.reduce((sum, t, i) => sum + t.lost - before[i].lost, 0);
  const cpu = (end.cpuSeconds - start.cpuSeconds) / seconds;
  console.log(`${count} participants, ${count * (count - 1)} forwarded audio streams, ${seconds} s [${load()}]`);
  console.log(`media server CPU: ${(cpu * 100).toFixed(1)} % of one core, ${((cpu * 100) / count).toFixed(2)} % per participant`);
  console.log(
    `media server memory: ${(end.rssKiB / 1024).toFixed(1)} MiB resident (idle ${(idle.rssKiB / 1024).toFixed(1)} MiB), ` +
      `${((end.rssKiB - idle.rssKiB) / 1024 / count).toFixed(2)} MiB per participant`,
  );
  console.log(`packets received by subscribers: ${received}, lost: ${lost} (${((100 * lost) / Math.max(1, received + lost)).toFixed(3)} %)`);
} finally {
  await stack.stop();
}
