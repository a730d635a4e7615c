// Opening a conversation from the inbox of the friends workspace in headless Chromium, with a
// history of that many messages (the newest page is answered with them all). It takes the time
// from the click on the inbox entry to the frame after the conversation's rows are in the page:
//  - first opens: each conversation opened once, its history fetched, read and drawn;
//  - switches: between two conversations already loaded; the newest page a shown conversation asks
//    for again is held until the rows are painted, as in bench/timeline-switch.e2e-bench.mjs.
//
//   node bench/conversation-open.e2e-bench.mjs [sizes=50,5000] [conversations=8] [switches=20]
// with MIRVEST_UI_DIST (built interface) and MIRVEST_SERVICE_BIN (the service) as for e2e/.
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/support/browser.mjs';
import { restAs } from '../e2e/support/demo.mjs';
import { startService } from '../e2e/support/service.mjs';
import { generateMessages, percentile, signIn, uuid, watchLongTasks } from './support/timeline.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));
const sizes = (process.argv[2] ?? '50,5000').split(',').map(Number);
const conversationCount = Number(process.argv[3] ?? 8);
const switches = Number(process.argv[4] ?? 20);

let holding = false;
const waiting = [];
const gate = () => (holding ? new Promise((resolve) => waiting.push(resolve)) : Promise.resolve());
const releaseAnswers = () => {
  holding = false;
  waiting.splice(0).forEach((resolve) => resolve());
};

/** Answers each conversation's newest page with `size` generated messages, built once per conversation. */
async function serveConversationHistory(page, size, authors) {
  const bodies = new Map();
  await page.route(/\/api\/conversations\/[^/]+\/messages(\?|$)/, async (route) => {
    const request = route.request();
    if (request.method() !== 'GET' || request.url().includes('before=')) return route.continue();
    const conversationId = /conversations\/([^/]+)\/messages/.exec(request.url())[1];
    if (!bodies.has(conversationId)) {
      const first = 1 + bodies.size * 10_000_000;
      const messages = generateMessages(size, conversationId, authors, first).map(({ channelId, ...rest }) => ({
        ...rest,
        conversationId: channelId,
      }));
      bodies.set(conversationId, JSON.stringify({ messages, hasMore: false, oldestId: uuid(first) }));
    }
    await gate();
    await route.fulfill({ status: 200, contentType: 'application/json', body: bodies.get(conversationId) });
  });
}

/** Clicks an inbox entry and waits for the conversation's rows and the frame after them. */
function open(page, conversationId) {
  return page.evaluate(async (target) => {
    const rowsShown = () => document.querySelector(`[data-timeline="${target}"] article.message`) !== null;
    const clickedAt = performance.now();
    document.querySelector(`[data-conversation-entry="${target}"]`).click();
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
    const longTasks = window.__longTasks.filter((task) => task.start >= clickedAt);
    return { ms: performance.now() - clickedAt, longest: longTasks.reduce((a, t) => Math.max(a, t.duration), 0) };
  }, conversationId);
}

const settle = (page) => page.waitForFunction(() => !document.querySelector('[data-timeline] .timeline__lead .chip'));
const summary = (times) => {
  const sorted = times.slice().sort((a, b) => a - b);
  return `p50 ${percentile(sorted, 50).toFixed(0)} ms, p90 ${percentile(sorted, 90).toFixed(0)}, max ${sorted[sorted.length - 1].toFixed(0)}`;
};

const service = await startService({ uiDir: dist, seed: 'demo' });
const browser = await launchBrowser();
try {
  const ada = await restAs(service, 'ada');
  const members = await ada.call('GET', `/servers/${ada.lounge.id}/members`);
  const authors = members.map((m) => ({ id: m.userId, username: m.username, displayName: m.displayName }));
  const friends = (await ada.call('GET', '/friends')).friends.map((friend) => friend.userId);
  // Each size opens its own conversations for the first time.
  const groups = [];
  for (let i = 0; i < conversationCount * sizes.length; i++) {
    groups.push((await ada.call('POST', '/conversations/group', { memberUserIds: friends, name: `Bench ${i + 1}` })).id);
  }

  for (const [index, size] of sizes.entries()) {
    const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await serveConversationHistory(page, size, authors);
    await signIn(page, service, 'ada');
    await page.waitForSelector('[data-rail="home"]');
    await page.click('[data-rail="home"]');
    await page.waitForSelector('[data-workspace="friends"] [data-conversation-entry]');
    await settle(page);
    await watchLongTasks(page);
    await page.waitForTimeout(1000);

    const mine = groups.slice(index * conversationCount, (index + 1) * conversationCount);
    const firstOpens = [];
    for (const id of mine) {
      firstOpens.push(await open(page, id));
      await settle(page);
    }
    const [a, b] = mine.slice(-2);
    const runs = [];
    for (let i = 0; i < switches; i++) {
      holding = true;
      runs.push(await open(page, i % 2 === 0 ? a : b));
      releaseAnswers();
      await settle(page);
    }

    console.log(`opening a conversation of ${size} messages from the inbox in headless Chromium`);
    console.log(
      `  ${firstOpens.length} first opens (history fetched, read and drawn): click to rows painted ${summary(firstOpens.map((r) => r.ms))}; longest task ${Math.max(...firstOpens.map((r) => r.longest)).toFixed(0)} ms`,
    );
    console.log(
      `  ${runs.length} switches between two loaded conversations: click to rows painted ${summary(runs.map((r) => r.ms))}; longest task ${Math.max(...runs.map((r) => r.longest)).toFixed(0)} ms`,
    );
    await context.close();
  }
} finally {
  releaseAnswers();
  await browser.close();
  await service.stop();
}
