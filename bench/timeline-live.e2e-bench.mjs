// New messages arriving in the open channel, in headless Chromium against the local service.
// The reader (deniz) has the channel on screen with a long history loaded (the newest page is
// answered with generated messages) and sits at the bottom; another member (ada) posts messages
// through the service's REST at a set rate, and each arrives through the real hub as NewMessage.
// For each rate it prints the messages posted and shown, the long tasks meanwhile (count,
// longest), how often the view was away from the bottom at a frame and whether it ended there;
// then the highest rate of the ramp that ran without a task over 50 ms. An idle stretch first
// shows what the loaded machine alone does.
//
//   node bench/timeline-live.e2e-bench.mjs [history=5000] [seconds=20] [ramp=50,100,200,400] [ramp-seconds=5]
// with MIRVEST_UI_DIST (built interface) and MIRVEST_SERVICE_BIN (the service) as for e2e/.
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/support/browser.mjs';
import { startService } from '../e2e/support/service.mjs';
import { serveGeneratedHistory, signIn, watchLongTasks } from './support/timeline.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));
const history = Number(process.argv[2] ?? 5000);
const seconds = Number(process.argv[3] ?? 20);
const ramp = (process.argv[4] ?? '50,100,200,400').split(',').map(Number);
const rampSeconds = Number(process.argv[5] ?? 5);

/** Posts `rate` messages a second for `duration` seconds, spread evenly; resolves with the count sent. */
async function post(send, rate, duration, tag) {
  const total = Math.round(rate * duration);
  const startedAt = performance.now();
  const pending = [];
  let failed = 0;
  for (let n = 0; n < total; n++) {
    const due = startedAt + (n * 1000) / rate;
    const wait = due - performance.now();
    if (wait > 1) await new Promise((resolve) => setTimeout(resolve, wait));
    pending.push(send(`${tag} ${n + 1} of ${total}: the quick brown fox jumps over the lazy dog`).catch(() => failed++));
  }
  await Promise.all(pending);
  return { total, failed, seconds: (performance.now() - startedAt) / 1000 };
}

/** In the page: from now on, samples each frame's distance from the bottom. */
function startWatching(page) {
  return page.evaluate(() => {
    const scroller = document.querySelector('.timeline__scroller');
    const watch = { frames: 0, away: 0, farthest: 0, startedAt: performance.now(), longTasksFrom: window.__longTasks.length, on: true };
    const tick = () => {
      if (!watch.on) return;
      const gap = scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight;
      watch.frames += 1;
      if (gap > 2) watch.away += 1;
      watch.farthest = Math.max(watch.farthest, gap);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    window.__watch = watch;
  });
}

function stopWatching(page, newestId) {
  return page.evaluate(async (newestId) => {
    const scroller = document.querySelector('.timeline__scroller');
    // The channel's newest message as the last row, then two frames for it to be laid out.
    const deadline = performance.now() + 10_000;
    const lastShown = () => {
      if (!newestId) return true;
      const rows = scroller.querySelectorAll('article.message');
      return rows.length > 0 && rows[rows.length - 1].dataset.messageId === newestId;
    };
    while (!lastShown() && performance.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const watch = window.__watch;
    watch.on = false;
    const longTasks = window.__longTasks.slice(watch.longTasksFrom).filter((task) => task.start >= watch.startedAt);
    return {
      shownLast: lastShown(),
      endGap: scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight,
      frames: watch.frames,
      away: watch.away,
      farthest: watch.farthest,
      longTasks: longTasks.length,
      longest: longTasks.reduce((a, t) => Math.max(a, t.duration), 0),
      over50: longTasks.filter((t) => t.duration > 50).length,
    };
  }, newestId);
}

const service = await startService({ uiDir: dist, seed: 'demo' });
const browser = await launchBrowser();
try {
  const login = await service.call('POST', '/api/auth/login', { identifier: 'ada', password: 'mirvest-demo' });
  const headers = { Authorization: `Bearer ${login.body.accessToken}` };

  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await serveGeneratedHistory(page, service, history);
  await signIn(page, service);
  await page.waitForSelector('article.message');
  await watchLongTasks(page);
  const channelId = await page.getAttribute('[data-channel-view]', 'data-channel-view');
  // Requests intercepted by the bench cost the page more than real ones: none from now on.
  await page.unrouteAll({ behavior: 'wait' });
  const send = async (content) => {
    const answer = await service.call('POST', `/api/channels/${channelId}/messages`, { content }, headers);
    if (answer.status >= 300) throw new Error(String(answer.status));
  };
  await page.waitForTimeout(1500);

  const run = async (rate, duration, tag) => {
    await startWatching(page);
    const sent = await post(send, rate, duration, tag);
    const newest = await service.call('GET', `/api/channels/${channelId}/messages?limit=1`, undefined, headers);
    const seen = await stopWatching(page, newest.body.messages.at(-1).id);
    await page.waitForTimeout(500);
    return { rate, sent, seen };
  };
  const line = ({ rate, sent, seen }) =>
    [
      `  ${String(rate).padStart(4)}/s: posted ${sent.total} in ${sent.seconds.toFixed(1)} s (${sent.failed} refused), last shown ${seen.shownLast ? 'yes' : 'NO'};`,
      `long tasks ${seen.longTasks} (over 50 ms ${seen.over50}, longest ${seen.longest.toFixed(0)} ms);`,
      `frames away from the bottom ${seen.away} of ${seen.frames} (farthest ${seen.farthest.toFixed(0)} px), at the end ${seen.endGap <= 2 ? 'pinned' : `${seen.endGap.toFixed(0)} px up`}`,
    ].join(' ');

  console.log(`messages arriving at the bottom of a channel with ${history} loaded, headless Chromium and the local service`);
  // The machine's own noise: the same page with nothing arriving.
  await startWatching(page);
  await page.waitForTimeout(rampSeconds * 1000);
  const idle = await stopWatching(page, null);
  console.log(`  idle ${rampSeconds} s: long tasks ${idle.longTasks} (over 50 ms ${idle.over50}, longest ${idle.longest.toFixed(0)} ms)`);
  console.log(line(await run(100, seconds, 'steady')));
  console.log(`ramp, ${rampSeconds} s a step:`);
  let sustained = null;
  for (const rate of ramp) {
    const result = await run(rate, rampSeconds, `ramp${rate}`);
    console.log(line(result));
    if (result.seen.over50 === 0 && result.seen.shownLast && result.sent.seconds < rampSeconds * 1.2) sustained = Math.max(sustained ?? 0, rate);
  }
  console.log(`highest rate without a main-thread task over 50 ms: ${sustained === null ? `none (below ${ramp[0]}/s)` : `${sustained}/s`}`);
  await context.close();
} finally {
  await browser.close();
  await service.stop();
}
