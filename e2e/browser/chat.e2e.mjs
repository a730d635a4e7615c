// A text channel against the local service with its demo community: two people writing to each
// other, editing and deleting, paging back through a long channel, a channel only moderators may write in, commands.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';
import { DEMO_PASSWORD as PASSWORD, restAs } from '../support/demo.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));

async function signIn(browser, service, username) {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(service.origin);
  await page.fill('input[name=identifier]', username);
  await page.fill('input[name=password]', PASSWORD);
  await page.click('.sign-in__submit');
  await page.waitForSelector('[data-channel-view]');
  return { page, context };
}

const row = (page, text) => page.locator('article.message').filter({ has: page.locator('.message__content', { hasText: text }) });

/** Two frames: rows measured after a change have been laid out. */
const settle = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

describe('chat between two members', () => {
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

  it('A writes with a mention and a reply; B sees both when opening the channel', async () => {
    const a = await signIn(browser, service, 'ada');
    const box = a.page.locator('.composer textarea');
    await box.fill('Welcome <b>all</b>, say hi to ');
    await box.press('End');
    await box.type('@bor');
    await a.page.locator('[role=option]', { hasText: 'Bora Aksoy' }).click();
    await box.type('please');
    await box.press('Enter');
    const first = row(a.page, 'Welcome <b>all</b>');
    await first.waitFor();
    assert.equal(await first.locator('.message__content').textContent(), 'Welcome <b>all</b>, say hi to @Bora Aksoy please');
    assert.equal(await first.locator('.message__content b').count(), 0);
    assert.equal(await first.locator('.mention--user').textContent(), '@Bora Aksoy');
    assert.equal(await box.inputValue(), '');

    await first.hover();
    await first.getByRole('button', { name: 'Reply to message' }).click();
    await a.page.locator('.composer__reply', { hasText: 'Replying' }).waitFor();
    await box.fill('and read the rules at https://example.org/rules.');
    await box.press('Enter');
    const reply = row(a.page, 'read the rules');
    await reply.waitFor();
    assert.equal(await reply.locator('.message__reply-text').textContent(), 'Welcome <b>all</b>, say hi to @Bora Aksoy please');
    assert.equal(await a.page.locator('.composer__reply').count(), 0);
    // One author within five minutes: the reply continues the group.
    assert.equal(await reply.evaluate((node) => node.classList.contains('message--header')), false);

    const b = await signIn(browser, service, 'bora');
    const seen = row(b.page, 'Welcome <b>all</b>');
    await seen.waitFor();
    assert.equal(await seen.locator('.mention--user').textContent(), '@Bora Aksoy');
    assert.equal(await seen.locator('.message__author').textContent(), 'Ada Lindqvist');
    const link = row(b.page, 'read the rules').locator('a.message-link');
    assert.equal(await link.textContent(), 'https://example.org/rules');
    await link.click();
    await b.page.getByRole('dialog').waitFor();
    assert.equal(b.page.url().startsWith(service.origin), true);
    await a.context.close();
    await b.context.close();
  });

  it('B sees a new message, its edit and A typing without reopening the channel', async () => {
    const a = await signIn(browser, service, 'ada');
    const b = await signIn(browser, service, 'bora');
    // Both on the same channel, B's timeline loaded before A writes.
    assert.equal(await b.page.locator('.workspace__channel-name').textContent(), await a.page.locator('.workspace__channel-name').textContent());
    await b.page.locator('article.message').first().waitFor();

    const box = a.page.locator('.composer textarea');
    await box.type('are you th');
    await b.page.locator('.typing-line', { hasText: 'Ada Lindqvist is typing...' }).waitFor();
    await box.type('ere?');
    await box.press('Enter');
    const live = row(b.page, 'are you there?');
    await live.waitFor();

    // By id: the content gives way to the edit box while editing.
    const mine = a.page.locator(`article[data-message-id="${await row(a.page, 'are you there?').getAttribute('data-message-id')}"]`);
    await mine.hover();
    await mine.getByRole('button', { name: 'Edit message' }).click();
    const edit = mine.locator('.message__edit textarea');
    await edit.fill('are you still there?');
    await edit.press('Enter');
    await row(b.page, 'are you still there?').locator('.message__edited').waitFor();
    // The typing line goes away by itself.
    await b.page.locator('.typing-line', { hasText: 'is typing' }).waitFor({ state: 'detached', timeout: 15_000 });
    await a.context.close();
    await b.context.close();
  });

  it('A edits and deletes an own message; B sees the result', async () => {
    const a = await signIn(browser, service, 'ada');
    const box = a.page.locator('.composer textarea');
    await box.fill('a typo here');
    await box.press('Enter');
    const typo = row(a.page, 'a typo here');
    const message = a.page.locator(`article[data-message-id="${await typo.getAttribute('data-message-id')}"]`);
    await message.hover();
    await message.getByRole('button', { name: 'Edit message' }).click();
    const edit = message.locator('.message__edit textarea');
    await edit.fill('fixed text');
    await edit.press('Enter');
    const fixed = row(a.page, 'fixed text');
    await fixed.locator('.message__edited').waitFor();
    assert.equal(await fixed.locator('.message__content').textContent(), 'fixed text Edited');

    await box.fill('to be removed');
    await box.press('Enter');
    const doomed = row(a.page, 'to be removed');
    await doomed.hover();
    await doomed.getByRole('button', { name: 'Delete message' }).click();
    await doomed.waitFor({ state: 'detached' });

    const b = await signIn(browser, service, 'bora');
    await row(b.page, 'fixed text').locator('.message__edited').waitFor();
    assert.equal(await row(b.page, 'to be removed').count(), 0);
    // Editing and deleting are offered on one's own messages only, moderators included.
    const theirs = row(b.page, 'fixed text');
    await theirs.hover();
    assert.equal(await theirs.getByRole('button', { name: 'Edit message' }).count(), 0);
    assert.equal(await theirs.getByRole('button', { name: 'Delete message' }).count(), 0);
    await a.context.close();
    await b.context.close();
  });

  it('acknowledges the newest message at the bottom, and nothing while the window is hidden', async () => {
    const ada = await restAs(service, 'ada');
    // elif has read the demo seed's messages: the timeline opens at the bottom, not at a first unread.
    const elif = await restAs(service, 'elif');
    const general = elif.channel('general').id;
    const [seen] = (await elif.call('GET', `/channels/${general}/messages?limit=1`)).messages;
    await elif.call('PUT', `/channels/${general}/read-state`, { lastReadMessageId: seen.id });
    const newest = await ada.call('POST', `/channels/${ada.channel('general').id}/messages`, { content: 'read me' });
    const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
    // The window starts hidden (minimised to the tray, say) until the test shows it.
    await context.addInitScript(() => {
      window.__hidden = true;
      Object.defineProperty(document, 'visibilityState', { get: () => (window.__hidden ? 'hidden' : 'visible') });
    });
    const page = await context.newPage();
    const acknowledged = [];
    page.on('request', (request) => {
      if (request.method() === 'PUT' && request.url().endsWith('/read-state')) acknowledged.push(request.postDataJSON().lastReadMessageId);
    });
    await page.goto(service.origin);
    await page.fill('input[name=identifier]', 'elif');
    await page.fill('input[name=password]', PASSWORD);
    await page.click('.sign-in__submit');
    await row(page, 'read me').waitFor();
    await settle(page);
    assert.deepEqual(acknowledged, []);
    const sent = page.waitForRequest((request) => request.method() === 'PUT' && request.url().endsWith('/read-state'));
    await page.evaluate(() => {
      window.__hidden = false;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await sent;
    assert.deepEqual(acknowledged, [newest.id]);
    await context.close();
  });

  it('runs a bot command chosen from the suggestions', async () => {
    const a = await signIn(browser, service, 'ada');
    const box = a.page.locator('.composer textarea');
    await box.type('/ro');
    const option = a.page.locator('.suggestions--commands [role=option]', { hasText: '/roll' });
    await option.waitFor();
    assert.match(await option.textContent(), /Mirvest Bot/);
    await option.click();
    assert.equal(await box.inputValue(), '/roll ');
    await a.page.locator('.composer__command', { hasText: 'Mirvest Bot' }).waitFor();
    await box.type('20');
    await box.press('Enter');
    // The bot answers in the channel, naming the caller.
    const answer = a.page.locator('article.message', { has: a.page.locator('.message__content', { hasText: /rolled \d+ \(1-20\)/ }) });
    await answer.waitFor();
    assert.equal(await answer.locator('.mention--user').textContent(), '@Ada Lindqvist');
    assert.equal(await box.inputValue(), '');

    // A bad option is refused with the service's reason, and the text stays for correcting.
    await box.fill('/roll 1');
    await box.press('Enter');
    await a.page.locator('.toast').first().waitFor();
    assert.equal(await box.inputValue(), '/roll 1');
    await a.context.close();
  });
});

describe('a long channel', () => {
  let service;
  let browser;

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
    const ada = await restAs(service, 'ada');
    const general = ada.channel('general');
    for (let i = 1; i <= 120; i++) {
      await ada.call('POST', `/channels/${general.id}/messages`, { content: `line ${i}${i % 7 === 0 ? '\nwith a second line' : ''}` });
    }
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('opens at the newest message and pages back without moving the rows being read', async () => {
    const deniz = await restAs(service, 'deniz');
    const { page, context } = await signIn(browser, service, 'deniz');
    const scroller = page.locator('.timeline__scroller');
    await row(page, 'line 120').waitFor();
    const distanceFromBottom = () => scroller.evaluate((node) => node.scrollHeight - node.scrollTop - node.clientHeight);
    assert.ok((await distanceFromBottom()) < 120);
    // Only the rows near the viewport are in the page.
    assert.ok((await page.locator('article.message').count()) < 50);

    // Hold the older page until the rows on screen are measured.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route(/\/messages\?.*before=/, async (route) => {
      await held;
      await route.continue();
    });
    await scroller.evaluate((node) => node.scrollTo(0, 0));
    await page.locator('.timeline__lead .chip').waitFor();
    const anchor = row(page, 'line 72');
    const before = await anchor.boundingBox();
    release();
    await page.locator('.timeline__lead .chip').waitFor({ state: 'detached' });
    await settle(page);
    const afterPaging = await anchor.boundingBox();
    assert.ok(Math.abs(afterPaging.y - before.y) <= 2, `row moved from ${before.y} to ${afterPaging.y}`);
    assert.ok((await scroller.evaluate((node) => node.scrollTop)) > 100);
    await page.unroute(/\/messages\?.*before=/);

    // The rest of the history (the demo seed's messages come first), up to the first message,
    // and no more paging after it.
    const lead = page.locator('.timeline__lead button, .timeline__lead .chip');
    for (let pages = 0; (await lead.count()) > 0 && pages < 10; pages++) {
      await scroller.evaluate((node) => node.scrollTo(0, 0));
      await page.locator('.timeline__lead .chip').waitFor({ state: 'detached' });
      await settle(page);
    }
    assert.equal(await lead.count(), 0);
    await scroller.evaluate((node) => node.scrollTo(0, 0));
    await settle(page);
    let history = await deniz.call('GET', `/channels/${deniz.channel('general').id}/messages?limit=100`);
    while (history.hasMore) history = await deniz.call('GET', `/channels/${deniz.channel('general').id}/messages?limit=100&before=${history.oldestId}`);
    assert.equal(await page.locator('article.message').first().getAttribute('data-message-id'), history.messages[0].id);
    await context.close();
  });
});

describe('a channel only moderators may write in', () => {
  let service;
  let browser;

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
    // The owner puts #announcements first, so it is the channel everyone opens on.
    const ada = await restAs(service, 'ada');
    const categories = await ada.call('GET', `/servers/${ada.lounge.id}/channels/categories`);
    const order = [ada.channel('announcements'), ...ada.channels.filter((channel) => channel.name !== 'announcements')];
    await ada.call('PUT', `/servers/${ada.lounge.id}/channels/layout`, {
      categories: categories.map(({ id, position }) => ({ id, position })),
      channels: order.map((channel, position) => ({ id: channel.id, categoryId: channel.categoryId, position })),
    });
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('refuses a plain member\u2019s message and keeps the draft; a moderator posts', async () => {
    const cem = await signIn(browser, service, 'cem');
    assert.equal(await cem.page.locator('.workspace__channel-name').textContent(), '#announcements');
    const box = cem.page.locator('.composer textarea');
    await box.fill('May I post here?');
    await box.press('Enter');
    await cem.page.locator('.toast__message', { hasText: 'You do not have permission for this action.' }).waitFor();
    assert.equal(await box.inputValue(), 'May I post here?');
    assert.equal(await row(cem.page, 'May I post here?').count(), 0);

    const deniz = await signIn(browser, service, 'deniz');
    assert.equal(await deniz.page.locator('.workspace__channel-name').textContent(), '#announcements');
    await deniz.page.locator('.composer textarea').fill('Lounge opens at eight');
    await deniz.page.locator('.composer textarea').press('Enter');
    await row(deniz.page, 'Lounge opens at eight').waitFor();
    await cem.context.close();
    await deniz.context.close();
  });
});
