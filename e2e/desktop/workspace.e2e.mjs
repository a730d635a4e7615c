// The signed-in workspace of the desktop app against the local service with its demo community.
// The page comes from app://localhost and reaches the service (127.0.0.1:8787, the origin the
// build names) across origins, the hub's negotiate included. Two people: Ada in the desktop
// window, Bora in a browser served by the service.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser } from '../support/browser.mjs';
import { DEMO_PASSWORD, restAs } from '../support/demo.mjs';
import { waitFor } from './support/desktop.mjs';
import { startDesktopStack } from './support/hostStack.mjs';
import { bannerShown, colouredPixels, messageTexts, typeAndSend } from './support/interface.mjs';

const TEST_TIMEOUT = 240000;

describe('the desktop app on the hub', () => {
  let stack;
  let browser;
  let desktop;
  let channel;

  before(async () => {
    stack = await startDesktopStack();
  });

  after(async () => {
    await browser?.close();
    await stack?.stop();
  });

  test('a message typed in the desktop window reaches the other person live, and back', { timeout: TEST_TIMEOUT }, async () => {
    ({ desktop } = await stack.openHost({ username: 'ada' }));
    await waitFor('the channel in the desktop window', () => desktop.evaluate(`!!document.querySelector('[data-channel-view] .composer textarea')`), {
      timeoutMs: 60000,
    });
    await waitFor('the desktop window to be connected', async () => !(await bannerShown(desktop)), { timeoutMs: 60000 });

    browser = await launchBrowser();
    const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
    const other = await context.newPage();
    await other.goto(stack.service.origin);
    await other.fill('input[name=identifier]', 'bora');
    await other.fill('input[name=password]', DEMO_PASSWORD);
    await other.click('.sign-in__submit');
    await other.waitForSelector('[data-channel-view] .composer textarea');
    channel = await desktop.evaluate(`document.querySelector('[data-channel-view]').getAttribute('data-channel-view')`);
    assert.equal(await other.getAttribute('[data-channel-view]', 'data-channel-view'), channel);

    await typeAndSend(desktop, '.composer textarea', 'Typed in the desktop window');
    await other.locator('article.message .message__content', { hasText: 'Typed in the desktop window' }).waitFor({ timeout: 30000 });
    // A sent message reaches its own timeline through the hub too.
    await waitFor("the desktop window's own message from the hub", async () => (await messageTexts(desktop)).includes('Typed in the desktop window'));

    await other.fill('.composer textarea', 'Answered from the browser');
    await other.press('.composer textarea', 'Enter');
    await waitFor('the answer in the desktop window', async () => (await messageTexts(desktop)).includes('Answered from the browser'));
    assert.equal(await bannerShown(desktop), false);
  });

  test('emoji show in colour, not as empty boxes', { timeout: TEST_TIMEOUT }, async () => {
    assert.ok(channel, 'the first test opens the channel');
    const bora = await restAs(stack.service, 'bora');
    const page = await bora.call('GET', `/channels/${channel}/messages?limit=20`);
    const target = page.messages.find((m) => m.content === 'Typed in the desktop window');
    assert.ok(target, JSON.stringify(page).slice(0, 300));
    await bora.call('PUT', `/channels/${channel}/messages/${target.id}/reactions/me`, { unicodeEmoji: '🎉' });

    const chip = `article.message[data-message-id="${target.id}"] .reaction`;
    await waitFor('the reaction chip in the desktop window', () => desktop.evaluate(`!!document.querySelector(${JSON.stringify(chip)})`));
    const emoji = await colouredPixels(desktop, `${chip} > span:first-child`);
    const count = await colouredPixels(desktop, `${chip} .reaction__count`);
    // The chip's own colours show in both; only a colour glyph adds many more.
    assert.ok(emoji > count + 20, `coloured pixels: emoji ${emoji}, count ${count}`);
  });

  // The hub client and the language's texts are chunks of their own too: the first test already
  // needs both (a connected window, a translated page).
  test('a window and a panel whose code arrives on first use open from the embedded assets', { timeout: TEST_TIMEOUT }, async () => {
    assert.ok(channel, 'the first test opens the channel');
    await desktop.evaluate(`document.querySelector('[data-rail="notifications"]').click()`);
    await waitFor('the notification centre', () => desktop.evaluate(`!!document.querySelector('.notification-centre[role="dialog"]')`));
    await desktop.evaluate(`document.querySelector('.notification-centre__close').click()`);
    await waitFor('the notification centre to close', () => desktop.evaluate(`!document.querySelector('.notification-centre')`));

    await desktop.evaluate(`document.querySelector('[data-channel-view] .channel-view__tools .icon-button').click()`);
    await waitFor('the pins panel', () => desktop.evaluate(`!!document.querySelector('[data-pins-panel]')`));
    assert.equal(await bannerShown(desktop), false);
  });
});
