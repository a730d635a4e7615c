// The interface shell in a plain browser: what a developer sees with the dev server, and what
// the desktop host shows minus the host bridge.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { serveFolder } from '../support/staticServer.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));

describe('interface shell in a browser', () => {
  let server;
  let browser;

  before(async () => {
    server = await serveFolder(dist);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function openPage(locale, path = '/', settings) {
    const context = await browser.newContext({ locale });
    if (settings) {
      await context.addInitScript((value) => localStorage.setItem('mirvest-settings', value), JSON.stringify(settings));
    }
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.origin + path);
    await page.waitForSelector('[data-stage]');
    return { page, context, errors };
  }

  it('renders the root view in the system language: English for English, Turkish otherwise', async () => {
    for (const [locale, product] of [
      ['en-GB', 'Community and voice platform'],
      ['de-DE', 'Topluluk ve ses platformu'],
    ]) {
      const { page, context, errors } = await openPage(locale);
      assert.equal(await page.locator('#root .title-bar__name').textContent(), 'Mirvest');
      assert.equal(await page.locator('[data-stage]').getAttribute('data-stage'), 'sign-in');
      // Outside the host there are no window buttons and no update screen.
      assert.equal(await page.locator('.title-bar__button').count(), 0);
      assert.equal(await page.locator('.update-screen').count(), 0);
      assert.equal(await page.locator('[data-stage] .kicker').textContent(), product);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  it('follows a stored language preference over the system language, from the first frame, loading only its texts', async () => {
    const cases = [
      ['tr-TR', 'en', 'Community and voice platform'],
      ['en-US', 'tr', 'Topluluk ve ses platformu'],
    ];
    for (const [locale, preference, kicker] of cases) {
      const context = await browser.newContext({ locale });
      await context.addInitScript(
        (value) => {
          localStorage.setItem('mirvest-settings', value);
          // The kicker as the root view first put it into the document, before any later change.
          new MutationObserver((_, observer) => {
            const first = document.querySelector('[data-stage] .kicker');
            if (!first) return;
            window.__firstKicker = first.textContent;
            observer.disconnect();
          }).observe(document, { childList: true, subtree: true, characterData: true });
        },
        JSON.stringify({ state: { localePreference: preference }, version: 0 }),
      );
      const page = await context.newPage();
      const dictionaries = [];
      page.on('request', (request) => {
        const name = /\/assets\/(en|tr)-[\w-]+\.js$/.exec(request.url())?.[1];
        if (name) dictionaries.push(name);
      });
      await page.goto(server.origin + '/');
      await page.waitForSelector('[data-stage] .kicker');
      assert.equal(await page.evaluate(() => window.__firstKicker), kicker);
      assert.equal(await page.locator('[data-stage] .kicker').textContent(), kicker);
      assert.equal(await page.evaluate(() => document.documentElement.lang), preference);
      assert.deepEqual(dictionaries, [preference]);
      await context.close();
    }
  });

  it('suppresses reload, developer-tool and view-source keys, and the context menu outside text fields', async () => {
    const { page, context } = await openPage('en-US');
    await page.evaluate(() => {
      window.__prevented = [];
      window.addEventListener('keydown', (event) => window.__prevented.push([event.key, event.defaultPrevented]), true);
      const input = document.createElement('input');
      input.id = 'probe-input';
      document.body.append(input);
      window.__menus = [];
      window.addEventListener('contextmenu', (event) => window.__menus.push([event.target.id || event.target.tagName, event.defaultPrevented]), true);
    });
    for (const combo of ['Control+r', 'F5', 'F12', 'Control+Shift+I', 'Control+Shift+J', 'Control+u', 'Meta+r', 'Control+c']) {
      await page.keyboard.press(combo);
    }
    const prevented = await page.evaluate(() => window.__prevented.filter(([key]) => !['Control', 'Shift', 'Meta'].includes(key)));
    assert.deepEqual(
      prevented.map(([, value]) => value),
      [true, true, true, true, true, true, true, false],
    );
    await page.click('#probe-input', { button: 'right' });
    await page.click('.title-bar__name', { button: 'right' });
    assert.deepEqual(await page.evaluate(() => window.__menus), [
      ['probe-input', false],
      ['SPAN', true],
    ]);
    await context.close();
  });

  it('takes handoff and invite codes out of the page address and reports a handoff it cannot complete', async () => {
    const { page, context } = await openPage('en-US', '/?code=abc123&invite=room&keep=1');
    await page.waitForSelector('.toast');
    assert.equal(new URL(page.url()).search, '?keep=1');
    const toast = page.locator('.toast').first();
    assert.equal(await toast.getAttribute('role'), 'status');
    // No service answers here, so the exchange fails as unreachable.
    assert.equal(await toast.locator('.toast__message').textContent(), 'The server could not be reached. Check your connection and try again.');
    await toast.click();
    assert.equal(await page.locator('.toast').count(), 0);
    await context.close();
  });
});
