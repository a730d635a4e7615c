// Switching between two text channels of a server in headless Chromium, each with a long history
// loaded (the newest page is answered with that many generated messages). For each switch it
// takes the time from the click on the channel in the sidebar to the frame after the other
// channel's rows are in the page, and the long tasks from the click until the page is quiet
// again. A shown channel asks for its newest page again behind the rows it shows at once; that
// answer is held until the rows are painted (the service's 50 messages take no time to read, the
// bench's 5,000 would), then given with the whole history again so that both channels stay long.
//
//   node bench/timeline-switch.e2e-bench.mjs [sizes=50,5000] [switches=20]
// (the 50-message case is the yardstick on a loaded machine)
// with MIRVEST_UI_DIST (built interface) and MIRVEST_SERVICE_BIN (the service) as for e2e/.
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/support/browser.mjs';
import { startService } from '../e2e/support/service.mjs';
import { percentile, serveGeneratedHistory, signIn, watchLongTasks } from './support/timeline.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));
const sizes = (process.argv[2] ?? '50,5000').split(',').map(Number);
const switches = Number(process.argv[3] ?? 20);

let holding = false;
const waiting = [];
const gate = () => (holding ? new Promise((resolve) => waiting.push(resolve)) : Promise.resolve());
const releaseAnswers = () => {
  holding = false;
  waiting.splice(0).forEach((resolve) => resolve());
};

/** In the page: waits until six frames in a row are on time, and returns the long tasks since `from`. */
function quiet(page, from) {
  return page.evaluate(async (from) => {
    let last = performance.now();
    let onTime = 0;
    const deadline = performance.now() + 5000;
    while (onTime < 6 && performance.now() < deadline) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const now = performance.now();
      onTime = now - last < 20 ? onTime + 1 : 0;
      last = now;
    }
    const longTasks = window.__longTasks.filter((task) => task.start >= from);
    return { count: longTasks.length, longest: longTasks.reduce((a, t) => Math.max(a, t.duration), 0), at: performance.now() };
  }, from);
}

/**
 * Clicks a channel and waits for its rows and the frame after them; then for quiet, first with its
 * page answer held (the switch itself), then with it given.
 */
async function switchTo(page, channelId, holdAnswer = true) {
  holding = holdAnswer;
  const { ms, clickedAt } = await page.evaluate(async (target) => {
    const rowsShown = () => document.querySelector(`[data-channel-view="${target}"] article.message`) !== null;
    const clickedAt = performance.now();
    document.querySelector(`[data-channel-row="${target}"]`).click();
    await new Promise((resolve) => {
      if (rowsShown()) return resolve();
      const observer = new MutationObserver(() => {
        if (!rowsShown()) return;
        observer.disconnect();
        resolve();
      });
      observer.observe(document.body, { childList: true, subtree: true });
    });
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return { ms: performance.now() - clickedAt, clickedAt };
  }, channelId);
  const shown = await quiet(page, clickedAt);
  releaseAnswers();
  const answered = await quiet(page, shown.at);
  const listPx = await page.evaluate((target) => document.querySelector(`[data-timeline="${target}"] .timeline__inner`)?.offsetHeight ?? 0, channelId);
  return { ms, shown, answered, listPx };
}

const sum = (runs, pick) => runs.reduce((a, run) => a + pick(run).count, 0);
const max = (runs, pick) => runs.reduce((a, run) => Math.max(a, pick(run).longest), 0);

const service = await startService({ uiDir: dist, seed: 'demo' });
const browser = await launchBrowser();
try {
  for (const size of sizes) {
    const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await serveGeneratedHistory(page, service, size, gate);
    await signIn(page, service);
    await page.waitForSelector('article.message');
    await watchLongTasks(page);
    const channels = await page.$$eval('[data-channel-row].channel-row--text', (rows) => rows.map((row) => row.dataset.channelRow));
    if (channels.length < 2) throw new Error('the demo server needs two text channels');
    const [first, second] = channels;
    await page.waitForSelector(`[data-channel-view="${first}"] article.message`);
    await page.waitForTimeout(1000);

    const firstOpen = await switchTo(page, second, false);
    const runs = [];
    for (let i = 0; i < switches; i++) runs.push(await switchTo(page, i % 2 === 0 ? first : second));

    const times = runs.map((run) => run.ms).sort((a, b) => a - b);
    console.log(`switching between two channels of ${size} loaded messages in headless Chromium`);
    console.log(
      `  first open of the second channel (its page answered and read): ${firstOpen.ms.toFixed(0)} ms to the rows painted; long tasks until quiet ${firstOpen.shown.count + firstOpen.answered.count} (longest ${Math.max(firstOpen.shown.longest, firstOpen.answered.longest).toFixed(0)} ms)`,
    );
    console.log(
      `  ${runs.length} switches between the loaded channels: click to rows painted p50 ${percentile(times, 50).toFixed(0)} ms, p90 ${percentile(times, 90).toFixed(0)}, max ${times[times.length - 1].toFixed(0)}; list ${(runs[0].listPx / 1000).toFixed(0)}k px`,
    );
    console.log(
      `    long tasks from the click until quiet ${sum(runs, (r) => r.shown)} (longest ${max(runs, (r) => r.shown).toFixed(0)} ms); then reading the page answer (${size} messages) ${sum(runs, (r) => r.answered)} (longest ${max(runs, (r) => r.answered).toFixed(0)} ms)`,
    );
    await context.close();
  }
} finally {
  await browser.close();
  await service.stop();
}
