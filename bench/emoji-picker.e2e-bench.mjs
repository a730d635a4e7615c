// Opening the emoji picker of a message row in headless Chromium against the local service: from
// the click to the first frame painted with the picker (the quick set and the server's custom
// emojis; the whole catalogue follows a frame later), the first time (its chunk is fetched) and
// again (cached), and until every unicode group the engine draws is there too. Before it, Ada
// gets `custom` custom emojis of her own (50 per server, the service's limit, in new servers),
// which the lounge's picker offers beside the unicode set.
//
//   node bench/emoji-picker.e2e-bench.mjs [opens=10] [custom=200]
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/support/browser.mjs';
import { DEMO_PASSWORD } from '../e2e/support/demo.mjs';
import { startService } from '../e2e/support/service.mjs';
import { call } from './support/service.mjs';

const opens = Number(process.argv[2] ?? 10);
const custom = Number(process.argv[3] ?? 200);
const PER_SERVER = 50;
const POINTING_MS = 200;
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

/** Custom emojis for Ada, PER_SERVER in each of as many new servers as it takes. */
async function addCustomEmojis(origin, count) {
  const { accessToken: token } = await call(origin, 'POST', '/api/auth/login', null, {
    identifier: 'ada',
    password: DEMO_PASSWORD,
  });
  for (let made = 0, s = 0; made < count; s += 1) {
    const server = await call(origin, 'POST', '/api/servers', token, { name: `Emoji shelf ${s + 1}` });
    const inThis = Math.min(PER_SERVER, count - made);
    await Promise.all(
      Array.from({ length: inThis }, async (_, i) => {
        const file = { fileName: 'dot.png', contentType: 'image/png', size: PNG.length };
        const session = await call(origin, 'POST', `/api/servers/${server.id}/emojis/upload-session`, token, file);
        const form = new FormData();
        for (const [name, value] of Object.entries(session.fields)) form.append(name, value);
        form.append('file', new Blob([PNG], { type: file.contentType }), file.fileName);
        const stored = await fetch(session.uploadUrl, { method: 'POST', body: form });
        if (!stored.ok) throw new Error(`emoji upload failed with ${stored.status}`);
        await call(origin, 'POST', `/api/servers/${server.id}/emojis`, token, {
          name: `shelf${s + 1}_${i + 1}`,
          objectKey: session.objectKey,
          isAnimated: false,
        });
      }),
    );
    made += inThis;
  }
}
const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));

const service = await startService({ uiDir: dist, seed: 'demo' });
const browser = await launchBrowser();
try {
  await addCustomEmojis(service.origin, custom);
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  await page.goto(service.origin);
  await page.fill('input[name=identifier]', 'ada');
  await page.fill('input[name=password]', DEMO_PASSWORD);
  await page.click('.sign-in__submit');
  await page.locator('.composer textarea').fill('pick an emoji here');
  await page.locator('.composer textarea').press('Enter');
  const row = page.locator('article.message', { hasText: 'pick an emoji here' });
  await row.waitFor();
  const times = [];
  const fullTimes = [];
  let shown = 0;
  for (let i = 0; i < opens; i += 1) {
    await row.hover();
    // As a hand does: the pointer rests on the button a moment before the click (which is when
    // the picker's code is asked for).
    await row.getByRole('button', { name: 'Add reaction' }).hover();
    await page.waitForTimeout(POINTING_MS);
    const button = await row.getByRole('button', { name: 'Add reaction' }).elementHandle();
    const ms = await page.evaluate(
      (target) =>
        new Promise((resolve) => {
          const start = performance.now();
          const observer = new MutationObserver(() => {
            if (!document.querySelector('[data-reaction-picker]')) return;
            observer.disconnect();
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
          });
          observer.observe(document.body, { childList: true, subtree: true });
          target.click();
        }),
      button,
    );
    times.push(ms);
    const full = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const start = performance.now();
          const check = () =>
            document.querySelectorAll('[data-reaction-picker] .reaction-picker__group').length > 0
              ? requestAnimationFrame(() => resolve(performance.now() - start))
              : requestAnimationFrame(check);
          check();
        }),
    );
    fullTimes.push(ms + full);
    shown = await page.locator('[data-reaction-picker] .emoji-button').count();
    await page.keyboard.press('Escape');
    await page.locator('[data-reaction-picker]').waitFor({ state: 'detached' });
  }
  const again = times.slice(1).sort((a, b) => a - b);
  console.log(
    `emoji picker (${shown} emojis): first open ${times[0].toFixed(1)} ms (pointer on the button ${POINTING_MS} ms before the click); ` +
      `again p50 ${again[Math.floor(again.length / 2)].toFixed(1)} ms, max ${again.at(-1).toFixed(1)} ms; ` +
      `whole catalogue drawn, again p50 ${fullTimes
        .slice(1)
        .sort((a, b) => a - b)
        [Math.floor(again.length / 2)].toFixed(1)} ms`,
  );
} finally {
  await browser.close();
  await service.stop();
}
