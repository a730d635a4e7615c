// Opening a conversation from the inbox of the friends workspace in headless Chromium, with a
// history of that many messages. It takes the time from the click on the inbox entry to the frame
// after the conversation's rows are in the page:
//  - first opens: the history lives in the service (posted through its REST API beforehand) and the
//    interface asks for it as it does for anyone, newest page first; the page is reloaded before
//    each open, so nothing of the conversation is loaded yet. The pages asked for are counted.
//  - switches: between two conversations whose whole history is loaded (their newest page is
//    answered in place with all the messages); the page a shown conversation asks for again is
//    held until the rows are painted, as in bench/timeline-switch.e2e-bench.mjs.
//
//   node bench/conversation-open.e2e-bench.mjs [sizes=50,5000] [opens=8] [switches=20]
// with MIRVEST_UI_DIST (built interface) and MIRVEST_SERVICE_BIN (the service) as for e2e/.
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/support/browser.mjs';
import { restAs } from '../e2e/support/demo.mjs';
import { startService } from '../e2e/support/service.mjs';
import { generateMessages, percentile, signIn, uuid, watchLongTasks } from './support/timeline.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));
const sizes = (process.argv[2] ?? '50,5000').split(',').map(Number);
const openCount = Number(process.argv[3] ?? 8);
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
    const pages = performance
      .getEntriesByType('resource')
      .filter((entry) => entry.startTime >= clickedAt && entry.name.includes(`/conversations/${target}/messages`)).length;
    return {
      ms: performance.now() - clickedAt,
      longest: longTasks.reduce((a, t) => Math.max(a, t.duration), 0),
      pages,
    };
  }, conversationId);
}

/** Posts `size` messages into the conversation through REST, from its members in turn. */
async function postHistory(conversationId, size, callers) {
  let next = 0;
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      while (next < size) {
        const n = next++;
        const caller = callers[n % callers.length];
        const words = 3 + ((n * 31) % 40);
        const content = Array.from({ length: words }, (_, w) => ['lorem', 'ipsum', 'dolor', 'sit', 'amet'][(n + w) % 5]).join(
          ' ',
        );
        await caller.call('POST', `/conversations/${conversationId}/messages`, { content, suppressLinkPreview: true });
      }
    }),
  );
}

/** Shows the friends workspace of a freshly loaded page, with nothing of any conversation but the newest loaded. */
async function freshInbox(page) {
  await page.waitForSelector('[data-rail="home"]');
  await page.click('[data-rail="home"]');
  await page.waitForSelector('[data-workspace="friends"] [data-conversation-entry]');
  await settle(page);
  await watchLongTasks(page);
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
  const callers = [ada, await restAs(service, 'bora'), await restAs(service, 'deniz')];
  const members = await ada.call('GET', `/servers/${ada.lounge.id}/members`);
  const authors = members.map((m) => ({ id: m.userId, username: m.username, displayName: m.displayName }));
  const friends = (await ada.call('GET', '/friends')).friends.map((friend) => friend.userId);
  const group = async (name) => (await ada.call('POST', '/conversations/group', { memberUserIds: friends, name })).id;

  for (const size of sizes) {
    // First opens: the history in the service, one page asked for at a time.
    const history = await group(`History ${size}`);
    const postedAt = performance.now();
    await postHistory(history, size, callers);
    const postSeconds = (performance.now() - postedAt) / 1000;
    // A newer conversation is the one the inbox selects on its own.
    const decoy = await group(`Decoy ${size}`);
    await ada.call('POST', `/conversations/${decoy}/messages`, { content: 'newest', suppressLinkPreview: true });
    const pageTimes = [];
    for (let i = 0; i < 20; i++) {
      const startedAt = performance.now();
      await ada.call('GET', `/conversations/${history}/messages?limit=50`);
      pageTimes.push(performance.now() - startedAt);
    }

    const firstContext = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
    const firstPage = await firstContext.newPage();
    await signIn(firstPage, service, 'ada');
    const firstOpens = [];
    for (let i = 0; i < openCount; i++) {
      if (i > 0) await firstPage.reload();
      await freshInbox(firstPage);
      await firstPage.waitForTimeout(500);
      firstOpens.push(await open(firstPage, history));
      await settle(firstPage);
    }
    await firstContext.close();

    // Switches: two conversations with the whole history loaded.
    const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await serveConversationHistory(page, size, authors);
    const [a, b] = [await group(`Loaded ${size} A`), await group(`Loaded ${size} B`)];
    await signIn(page, service, 'ada');
    await freshInbox(page);
    for (const id of [a, b]) {
      await open(page, id);
      await settle(page);
    }
    const runs = [];
    for (let i = 0; i < switches; i++) {
      holding = true;
      runs.push(await open(page, i % 2 === 0 ? a : b));
      releaseAnswers();
      await settle(page);
    }
    await context.close();

    console.log(`opening a conversation of ${size} messages from the inbox in headless Chromium`);
    console.log(
      `  the service's newest page of 50 over loopback (20 reads): ${summary(pageTimes)}; the history took ${postSeconds.toFixed(0)} s to post`,
    );
    console.log(
      `  ${firstOpens.length} first opens (history in the service; pages asked for: ${[...new Set(firstOpens.map((r) => r.pages))].join(', ')}): click to rows painted ${summary(firstOpens.map((r) => r.ms))}; longest task ${Math.max(...firstOpens.map((r) => r.longest)).toFixed(0)} ms`,
    );
    console.log(
      `  ${runs.length} switches between two conversations with all ${size} loaded: click to rows painted ${summary(runs.map((r) => r.ms))}; longest task ${Math.max(...runs.map((r) => r.longest)).toFixed(0)} ms`,
    );
  }
} finally {
  releaseAnswers();
  await browser.close();
  await service.stop();
}
