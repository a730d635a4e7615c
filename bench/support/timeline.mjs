// Shared by the timeline benches: generated channel history answered in place of the service's
// newest page, and signing in through the page.
const WORDS = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore'.split(' ');

export const uuid = (n) => `00000000-0000-4000-8000-${n.toString(16).padStart(12, '0')}`;

/** `count` messages of mixed lengths with mentions, links, edits and runs by one author. */
export function generateMessages(count, channelId, authors, firstNumber = 1) {
  const start = Date.UTC(2026, 0, 1);
  const messages = [];
  for (let i = 0; i < count; i++) {
    const author = authors[(i * 7919) % 13 < 6 ? Math.floor(i / 3) % authors.length : i % authors.length];
    const length = 3 + ((i * 31) % 60);
    let content = Array.from({ length }, (_, w) => WORDS[(i + w) % WORDS.length]).join(' ');
    if (i % 11 === 0) content += ` <@${authors[(i + 1) % authors.length].id}>`;
    if (i % 17 === 0) content += ' https://example.org/page/' + i;
    messages.push({
      id: uuid(firstNumber + i),
      channelId,
      authorId: author.id,
      authorUsername: author.username,
      authorDisplayName: author.displayName,
      authorAvatarUrl: null,
      content,
      createdAt: new Date(start + i * 45_000).toISOString(),
      editedAt: i % 23 === 0 ? new Date(start + i * 45_000 + 1000).toISOString() : null,
      isDeleted: false,
      replyTo: null,
      reactions: [],
      attachments: [],
      linkPreview: null,
      pinnedAt: null,
    });
  }
  return messages;
}

/**
 * Answers each channel's newest page with `size` generated messages (one body per channel, built
 * once); older pages and writes reach the service. `gate`, when given, is awaited before each answer.
 */
export async function serveGeneratedHistory(page, service, size, gate = null) {
  const bodies = new Map();
  let authors = null;
  await page.route(/\/api\/channels\/[^/]+\/messages(\?|$)/, async (route) => {
    const request = route.request();
    if (request.method() !== 'GET' || request.url().includes('before=')) return route.continue();
    const channelId = /channels\/([^/]+)\/messages/.exec(request.url())[1];
    if (!authors) {
      const servers = await (await page.request.get(`${service.origin}/api/servers`, { headers: request.headers() })).json();
      const list = await (
        await page.request.get(`${service.origin}/api/servers/${servers[0].id}/members`, { headers: request.headers() })
      ).json();
      authors = list.map((m) => ({ id: m.userId, username: m.username, displayName: m.displayName }));
    }
    if (!bodies.has(channelId)) {
      // Distinct ids per channel: ids are unique across the whole service.
      const first = 1 + bodies.size * 10_000_000;
      bodies.set(
        channelId,
        JSON.stringify({ messages: generateMessages(size, channelId, authors, first), hasMore: false, oldestId: uuid(first) }),
      );
    }
    if (gate) await gate();
    await route.fulfill({ status: 200, contentType: 'application/json', body: bodies.get(channelId) });
  });
}

export async function signIn(page, service, username = 'deniz') {
  await page.goto(service.origin);
  await page.fill('input[name=identifier]', username);
  await page.fill('input[name=password]', 'mirvest-demo');
  await page.click('.sign-in__submit');
}

export const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

/** Collects long tasks into `window.__longTasks` from now on. */
export function watchLongTasks(page) {
  return page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: 'longtask', buffered: true });
  });
}
