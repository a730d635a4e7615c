// The member list of the bench community (1,000 members, `--seed bench`) in headless Chromium:
// opening the server from the dock (coming from a small second server, so the structure and the
// first directory page are read again) to the first member rows painted, then scrolling the whole
// list from the top at a reader's pace while the rest of the directory pages in: the frame
// intervals, frames over 16.7 ms per 100, the long tasks and how long the whole list took.
//
//   node bench/member-list.e2e-bench.mjs [opens=10] [px-per-frame=60]
// with MIRVEST_UI_DIST (built interface) and MIRVEST_SERVICE_BIN (the service) as for e2e/.
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/support/browser.mjs';
import { call, serviceBinary, startBenchService } from './support/service.mjs';
import { percentile, watchLongTasks } from './support/timeline.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));
const opens = Number(process.argv[2] ?? 10);
const step = Number(process.argv[3] ?? 60);
const MAX_FRAMES = 20_000;

// Seeding 100,000 messages takes a while.
const service = await startBenchService(serviceBinary(), ['--seed', 'bench', '--fast-password-hash', '--ui-dir', dist], 180_000);
const browser = await launchBrowser();
try {
  const { origin } = service;
  const { accessToken } = await call(origin, 'POST', '/api/auth/login', null, {
    identifier: 'bench0',
    password: 'bench-password',
  });
  const side = await call(origin, 'POST', '/api/servers', accessToken, { name: 'Bench Side' });
  const community = (await call(origin, 'GET', '/api/servers', accessToken)).find((server) => server.name === 'Bench Community');

  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.setDefaultTimeout(120_000);
  await page.goto(origin);
  await page.fill('input[name=identifier]', 'bench0');
  await page.fill('input[name=password]', 'bench-password');
  await page.click('.sign-in__submit');
  await page.waitForSelector('[data-sidebar]');
  await watchLongTasks(page);

  const openTimes = [];
  for (let round = 0; round < opens; round += 1) {
    await page.click(`[data-rail-server="${side.id}"]`);
    await page.waitForSelector(`[data-sidebar="${side.id}"]`);
    openTimes.push(
      await page.evaluate(async (id) => {
        const start = performance.now();
        document.querySelector(`[data-rail-server="${id}"]`).click();
        await new Promise((resolve) => {
          // The frame after the one that has rows is the first with them on screen.
          const tick = () =>
            document.querySelector(`[data-member-list="${id}"] [data-member]`)
              ? requestAnimationFrame(() => resolve())
              : requestAnimationFrame(tick);
          requestAnimationFrame(tick);
        });
        return performance.now() - start;
      }, community.id),
    );
  }

  const scroll = await page.evaluate(
    async ({ id, pixels, maxFrames }) => {
      const list = document.querySelector(`[data-member-list="${id}"]`);
      list.scrollTop = 0;
      await new Promise((resolve) => setTimeout(resolve, 500));
      const longTasksBefore = window.__longTasks.length;
      const startedAt = performance.now();
      const intervals = [];
      let last = startedAt;
      await new Promise((resolve) => {
        let frames = 0;
        const tick = (now) => {
          intervals.push(now - last);
          last = now;
          list.scrollTop += pixels;
          frames += 1;
          const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
          const everyone = list.dataset.loaded === list.dataset.rendered && !list.querySelector('[data-load-more]');
          if ((atEnd && everyone) || frames >= maxFrames) resolve();
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      });
      const endedAt = performance.now();
      await new Promise((resolve) => setTimeout(resolve, 200));
      return {
        intervals: intervals.slice(1),
        longTasks: window.__longTasks.slice(longTasksBefore).filter((task) => task.start >= startedAt),
        seconds: (endedAt - startedAt) / 1000,
        loaded: Number(list.dataset.loaded),
        rendered: Number(list.dataset.rendered),
        rowsInPage: list.querySelectorAll('[data-member]').length,
        heightPx: list.scrollHeight,
      };
    },
    { id: community.id, pixels: step, maxFrames: MAX_FRAMES },
  );
  await context.close();

  const sortedOpens = openTimes.slice().sort((a, b) => a - b);
  console.log(`member list of the bench community (${community.memberCount} members) in headless Chromium`);
  console.log(
    `open from the dock to first rows painted: p50 ${percentile(sortedOpens, 50).toFixed(0)} ms, max ${sortedOpens[sortedOpens.length - 1].toFixed(0)} ms (${opens} opens)`,
  );
  const sorted = scroll.intervals.slice().sort((a, b) => a - b);
  const mean = sorted.reduce((a, b) => a + b, 0) / Math.max(1, sorted.length);
  const longest = scroll.longTasks.reduce((a, task) => Math.max(a, task.duration), 0);
  console.log(
    [
      `scrolling the whole list at ${step} px/frame: ${scroll.seconds.toFixed(1)} s,`,
      `frames ${sorted.length}, interval mean ${mean.toFixed(1)} ms, p50 ${percentile(sorted, 50).toFixed(1)}, p95 ${percentile(sorted, 95).toFixed(1)}, max ${sorted[sorted.length - 1].toFixed(1)};`,
      // As in the timeline bench: a frame later than the timer's jitter allows missed its refresh.
      `over 16.7 ms: ${((100 * sorted.filter((v) => v > 20).length) / Math.max(1, sorted.length)).toFixed(1)} per 100, over 33 ms: ${sorted.filter((v) => v > 33.4).length};`,
      `long tasks ${scroll.longTasks.length} (longest ${longest.toFixed(0)} ms);`,
      `members loaded ${scroll.loaded}, rendered ${scroll.rendered}, rows in page ${scroll.rowsInPage}, list ${(scroll.heightPx / 1000).toFixed(1)}k px`,
    ].join(' '),
  );
} finally {
  await browser.close();
  await service.stop();
}
