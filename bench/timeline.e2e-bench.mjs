// Scrolling a channel timeline in headless Chromium with 50 and with 50,000 loaded messages.
// The local service signs the reader in; the channel's newest page is answered with that many
// generated messages (mixed lengths, mentions, links, groups), so the whole history sits in the
// store at once. For each size it prints the time from the page answer to the first rows, and for
// each way of scrolling the frame intervals, the long tasks seen meanwhile (PerformanceObserver
// "longtask") and the number of rows in the page.
//
//   node bench/timeline.e2e-bench.mjs [sizes=50,50000] [frames=600]
// with MIRVEST_UI_DIST (built interface) and MIRVEST_SERVICE_BIN (the service) as for e2e/.
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/support/browser.mjs';
import { startService } from '../e2e/support/service.mjs';
import { percentile, serveGeneratedHistory, watchLongTasks } from './support/timeline.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));
const sizes = (process.argv[2] ?? '50,50000').split(',').map(Number);
const frames = Number(process.argv[3] ?? 600);
// A reader's pace (100 px a frame, a fast wheel), from the newest rows upwards and from the oldest
// rows downwards, and a drag of the scrollbar through the whole list.
const MODES = [
  { name: 'reading up from the newest (100 px/frame)', from: 'bottom', step: 100 },
  { name: 'reading down from the oldest (100 px/frame)', from: 'top', step: 100 },
  { name: 'dragging through the whole list', from: 'bottom', step: 'whole' },
];

async function measure(browser, service, size) {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await serveGeneratedHistory(page, service, size);
  await page.goto(service.origin);
  await page.fill('input[name=identifier]', 'deniz');
  await page.fill('input[name=password]', 'mirvest-demo');
  await watchLongTasks(page);
  const answered = page.waitForResponse((response) => /\/messages(\?|$)/.test(response.url().split('/api')[1] ?? '') && !response.url().includes('before='));
  await page.click('.sign-in__submit');
  await answered;
  const answeredAt = await page.evaluate(() => performance.now());
  await page.waitForSelector('article.message');
  const firstRowsAt = await page.evaluate(() => performance.now());

  const runs = {};
  for (const mode of MODES) {
    runs[mode.name] = await page.evaluate(
      async ({ frameCount, mode }) => {
        const scroller = document.querySelector('.timeline__scroller');
        if (mode.from === 'top') scroller.scrollTop = 0;
        else scroller.scrollTop = scroller.scrollHeight;
        await new Promise((resolve) => setTimeout(resolve, 500));
        const total = scroller.scrollHeight;
        const step = mode.step === 'whole' ? Math.max(1, Math.ceil(total / frameCount)) : mode.step;
        const direction = mode.from === 'top' ? 1 : -1;
        const longTasksBefore = window.__longTasks.length;
        const startedAt = performance.now();
        const intervals = [];
        let last = performance.now();
        await new Promise((resolve) => {
          let n = 0;
          const tick = (now) => {
            intervals.push(now - last);
            last = now;
            const before = scroller.scrollTop;
            scroller.scrollTop = before + direction * step;
            n += 1;
            if (n >= frameCount || scroller.scrollTop === before) resolve();
            else requestAnimationFrame(tick);
          };
          requestAnimationFrame(tick);
        });
        await new Promise((resolve) => setTimeout(resolve, 200));
        const longTasks = window.__longTasks.slice(longTasksBefore).filter((task) => task.start >= startedAt);
        return {
          intervals: intervals.slice(1),
          longTasks,
          rowsInPage: document.querySelectorAll('article.message').length,
          scrollHeight: total,
        };
      },
      { frameCount: frames, mode },
    );
  }
  await context.close();
  return { size, firstRowsMs: firstRowsAt - answeredAt, runs };
}

const service = await startService({ uiDir: dist, seed: 'demo' });
const browser = await launchBrowser();
try {
  console.log(`timeline scroll in headless Chromium, at most ${frames} frames a run`);
  for (const size of sizes) {
    const r = await measure(browser, service, size);
    console.log(`${size} messages: first rows ${r.firstRowsMs.toFixed(0)} ms after the page answer`);
    for (const mode of MODES) {
      const run = r.runs[mode.name];
      const sorted = run.intervals.slice().sort((a, b) => a - b);
      const mean = sorted.reduce((a, b) => a + b, 0) / Math.max(1, sorted.length);
      const longest = run.longTasks.reduce((a, t) => Math.max(a, t.duration), 0);
      console.log(
        [
          `  ${mode.name.padEnd(44)}`,
          `frames ${String(sorted.length).padStart(3)}, interval mean ${mean.toFixed(1)} ms, p50 ${percentile(sorted, 50).toFixed(1)}, p95 ${percentile(sorted, 95).toFixed(1)}, max ${sorted[sorted.length - 1].toFixed(1)};`,
          // A frame late by more than the timer's jitter missed its display refresh.
          `over 16.7 ms: ${((100 * sorted.filter((v) => v > 20).length) / Math.max(1, sorted.length)).toFixed(1)} per 100, over 33 ms: ${sorted.filter((v) => v > 33.4).length};`,
          `long tasks ${run.longTasks.length} (longest ${longest.toFixed(0)} ms);`,
          `rows in page ${run.rowsInPage}; list ${(run.scrollHeight / 1000).toFixed(0)}k px`,
        ].join(' '),
      );
    }
  }
} finally {
  await browser.close();
  await service.stop();
}
