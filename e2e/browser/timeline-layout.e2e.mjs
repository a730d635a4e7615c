// Layout of a run of short messages from one author: each continuation row is as tall as its one
// line of text, whatever the length of the time shown beside it on hover (12-hour English times
// are wider than the gutter they sit in).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';
import { DEMO_PASSWORD as PASSWORD, restAs } from '../support/demo.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));

const channelRow = (page, name) => page.locator('.channel-row', { has: page.locator('.channel-row__name', { hasText: new RegExp(`^${name}$`) }) });
const messageRow = (page, text) => page.locator('article.message').filter({ has: page.locator('.message__content', { hasText: new RegExp(`^${text}$`) }) });
const settle = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

describe('grouped rows', () => {
  let service;
  let browser;

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
    const ada = await restAs(service, 'ada');
    const general = ada.channel('general').id;
    for (const content of ['run start', 'short one', 'short two']) {
      await ada.call('POST', `/channels/${general}/messages`, { content, replyToMessageId: null, attachments: [] });
    }
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  for (const [locale, timePattern] of [
    ['en-US', /^\d\d:\d\d [AP]M$/],
    ['tr-TR', /^\d\d:\d\d$/],
  ]) {
    it(`${locale}: two continuation rows are each as tall as their one line of text`, async () => {
      const context = await browser.newContext({ locale, viewport: { width: 1280, height: 800 } });
      const page = await context.newPage();
      await page.goto(service.origin);
      await page.fill('input[name=identifier]', 'bora');
      await page.fill('input[name=password]', PASSWORD);
      await page.click('.sign-in__submit');
      await page.waitForSelector('[data-channel-view]');
      await channelRow(page, 'general').click();
      const rows = [messageRow(page, 'short one'), messageRow(page, 'short two')];
      await rows[1].waitFor();
      for (const row of rows) {
        await row.hover();
        await settle(page);
        assert.equal(await row.evaluate((node) => node.classList.contains('message--header')), false);
        const side = row.locator('.message__time--side');
        assert.match((await side.textContent()).trim(), timePattern);
        const time = await side.boundingBox();
        const text = await row.locator('.message__content').boundingBox();
        const box = await row.boundingBox();
        // One line, not wrapped, and not taller than the text beside it.
        assert.ok(time.height <= text.height, `time ${time.height} px beside a ${text.height} px line`);
        assert.ok(text.height < 24, `the content takes one line (${text.height} px)`);
        assert.ok(time.x + time.width <= text.x, 'the time stays clear of the text');
        // Only the row's own padding (2 px above and below, twice) around the line.
        assert.ok(box.height <= text.height + 9, `row ${box.height} px for a ${text.height} px line`);
      }
      await context.close();
    });
  }
});
