// The signed-in workspace of the desktop app against the local service with its demo community.
// The page comes from app://localhost and reaches the service (127.0.0.1:8787, the origin the
// build names) across origins, the hub's negotiate included. Two people: Ada in the desktop
// window, Bora in a browser served by the service.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launchBrowser } from '../support/browser.mjs';
import { DEMO_PASSWORD, restAs } from '../support/demo.mjs';
import { startService } from '../support/service.mjs';
import { makeUserFolders, startHost, startKeyringSession, startXvfb, waitFor } from './support/desktop.mjs';
import { bannerShown, colouredPixels, messageTexts, signIn, typeAndSend } from './support/interface.mjs';

const TEST_TIMEOUT = 240000;
const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../build/ui/dist', import.meta.url));

describe('the desktop app on the hub', () => {
  let x;
  let service;
  let folders;
  let keyring;
  let host;
  let browser;
  let desktop;
  let channel;

  before(async () => {
    x = await startXvfb();
    service = await startService({ port: 8787, seed: 'demo', uiDir: dist });
    folders = await makeUserFolders();
    keyring = await startKeyringSession(folders);
  });

  after(async () => {
    desktop?.close();
    await browser?.close();
    await host?.stop();
    await keyring?.stop();
    await folders?.remove();
    await service?.stop();
    await x?.stop();
  });

  test('a message typed in the desktop window reaches the other person live, and back', { timeout: TEST_TIMEOUT }, async () => {
    host = await startHost({ x, folders, env: { DBUS_SESSION_BUS_ADDRESS: keyring.address } });
    desktop = await host.page();
    await signIn(desktop, 'ada', DEMO_PASSWORD);
    await waitFor('the channel in the desktop window', () => desktop.evaluate(`!!document.querySelector('[data-channel-view] .composer textarea')`), {
      timeoutMs: 60000,
    });
    await waitFor('the desktop window to be connected', async () => !(await bannerShown(desktop)), { timeoutMs: 60000 });

    browser = await launchBrowser();
    const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
    const other = await context.newPage();
    await other.goto(service.origin);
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
    const bora = await restAs(service, 'bora');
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
});
