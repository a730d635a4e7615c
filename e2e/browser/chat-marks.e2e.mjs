// Unread and mention marks while the reader is elsewhere: in another channel, or scrolled up in the
// same one. Two members of the demo community against the local service.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';
import { DEMO_PASSWORD as PASSWORD, restAs } from '../support/demo.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
const LIVE = { timeout: 15_000 };

async function signIn(browser, service, username) {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  // Hub traffic, to know when the page has joined its groups and when an event has reached it.
  const sent = [];
  const received = [];
  const records = (frame) => String(frame.payload).split('\u001e').filter(Boolean).map((record) => JSON.parse(record));
  page.on('websocket', (socket) => {
    socket.on('framesent', (frame) => sent.push(...records(frame)));
    socket.on('framereceived', (frame) => received.push(...records(frame)));
  });
  await page.goto(service.origin);
  await page.fill('input[name=identifier]', username);
  await page.fill('input[name=password]', PASSWORD);
  await page.click('.sign-in__submit');
  await page.waitForSelector('[data-channel-view]');
  await page.waitForSelector('.connection-banner', { state: 'detached' });
  await until(() => sent.some((record) => record.type === 1 && record.target === 'JoinServer'));
  const invocation = sent.find((record) => record.type === 1 && record.target === 'JoinServer');
  await until(() => received.some((record) => record.type === 3 && record.invocationId === invocation.invocationId));
  const event = (target, predicate) => until(() => received.some((record) => record.type === 1 && record.target === target && predicate(record.arguments[0])));
  return { page, context, event };
}

async function until(condition, timeout = LIVE.timeout) {
  const deadline = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`not seen within ${timeout} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const row = (page, text) => page.locator('article.message').filter({ has: page.locator('.message__content', { hasText: text }) });
const channelRow = (page, name) => page.locator('.channel-row', { has: page.locator('.channel-row__name', { hasText: new RegExp(`^${name}$`) }) });
const settle = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

describe('marks of messages the reader has not seen', () => {
  let service;
  let browser;

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('a mention of the reader and of her role in another channel is counted there, and shown marked on opening', async () => {
    const ada = await restAs(service, 'ada');
    const bora = await restAs(service, 'bora');
    const { page, context } = await signIn(browser, service, 'bora');
    // The reader stays in the first channel; the mentions go to off-topic.
    assert.notEqual(await page.locator('.workspace__channel-name').textContent(), 'off-topic');
    const offTopic = ada.channel('off-topic').id;
    await ada.call('POST', `/channels/${offTopic}/messages`, { content: `hey <@${bora.user.id}>, look`, replyToMessageId: null, attachments: [] });
    await ada.call('POST', `/channels/${offTopic}/messages`, { content: `and all <@&${ada.role('Moderators').id}> too`, replyToMessageId: null, attachments: [] });
    await ada.call('POST', `/channels/${offTopic}/messages`, { content: 'no mention here', replyToMessageId: null, attachments: [] });

    const badge = channelRow(page, 'off-topic').locator('.channel-row__badge--mentions');
    await badge.waitFor(LIVE);
    assert.equal(await badge.textContent(), '2');

    await channelRow(page, 'off-topic').click();
    const user = row(page, 'hey').locator('.mention--user');
    await user.waitFor(LIVE);
    assert.equal(await user.textContent(), '@Bora Aksoy');
    assert.equal(await row(page, 'and all').locator('.mention--role').textContent(), '@Moderators');
    // Opened: the count is gone.
    await badge.waitFor({ state: 'detached', ...LIVE });
    await context.close();
  });

  it('scrolled up, new messages are marked unread and do not move the rows being read', async () => {
    const ada = await restAs(service, 'ada');
    const { page, context, event } = await signIn(browser, service, 'bora');
    await channelRow(page, 'general').click();
    const scroller = page.locator('.timeline__scroller');
    await page.locator('article.message').first().waitFor();
    await settle(page);
    // Somewhere in the middle of the loaded rows, far from the bottom.
    await scroller.evaluate((node) => node.scrollTo(0, Math.floor((node.scrollHeight - node.clientHeight) / 2)));
    await settle(page);
    const anchor = page.locator('article.message').nth(2);
    const anchorId = await anchor.getAttribute('data-message-id');
    const before = await page.locator(`article[data-message-id="${anchorId}"]`).boundingBox();

    const general = ada.channel('general').id;
    // A second apart: the local service keeps times to the second, and the mark covers what came
    // after the first unread message's time.
    await ada.call('POST', `/channels/${general}/messages`, { content: 'unseen one', replyToMessageId: null, attachments: [] });
    await new Promise((resolve) => setTimeout(resolve, 1100));
    await ada.call('POST', `/channels/${general}/messages`, { content: 'unseen two', replyToMessageId: null, attachments: [] });
    await event('NewMessage', (message) => message?.content === 'unseen two');
    await settle(page);
    const after = await page.locator(`article[data-message-id="${anchorId}"]`).boundingBox();
    assert.ok(Math.abs(after.y - before.y) <= 2, `row moved from ${before.y} to ${after.y}`);

    // Back at the bottom both arrivals carry the unread mark, until the service's answer to the
    // read acknowledgement (held here) moves the read point past them.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const acknowledged = [];
    await page.route(/\/read-state$/, async (route) => {
      acknowledged.push(route.request().postDataJSON()?.lastReadMessageId);
      await held;
      await route.continue();
    });
    await scroller.evaluate((node) => node.scrollTo(0, node.scrollHeight));
    await row(page, 'unseen two').waitFor(LIVE);
    await settle(page);
    assert.match(await row(page, 'unseen one').getAttribute('class'), /message--unread/);
    assert.match(await row(page, 'unseen two').getAttribute('class'), /message--unread/);
    assert.equal(await page.locator('article.message--unread').count(), 2);
    await until(() => acknowledged.length > 0);
    assert.equal(acknowledged.at(-1), await row(page, 'unseen two').getAttribute('data-message-id'));
    release();
    await page.waitForFunction(() => document.querySelectorAll('article.message--unread').length === 0, null, LIVE);
    await context.close();
  });
});
