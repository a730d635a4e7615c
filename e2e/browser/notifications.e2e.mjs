// The notification centre against the local service: mentions arriving live, opening one at its
// message, the "99+" bell and marking everything read. Two members of the demo community.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';
import { DEMO_PASSWORD as PASSWORD, restAs } from '../support/demo.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
const LIVE = { timeout: 20_000 };

async function signIn(browser, service, username) {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(service.origin);
  await page.fill('input[name=identifier]', username);
  await page.fill('input[name=password]', PASSWORD);
  await page.click('.sign-in__submit');
  await page.waitForSelector('[data-channel-view]');
  await page.waitForSelector('.connection-banner', { state: 'detached' });
  return page;
}

const badge = (page) => page.locator('[data-notification-badge]');
const bell = (page) => page.getByRole('button', { name: 'Bildirimleri aç' });

describe('the notification centre', () => {
  let service;
  let browser;
  let ada;
  let bora;
  let page;

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
    ada = await restAs(service, 'ada');
    bora = await restAs(service, 'bora');
    // Start from nothing unread, whatever the demo community left behind.
    await ada.call('POST', '/notifications/read', { markAll: true });
    page = await signIn(browser, service, 'ada');
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('shows a mention elsewhere live, and opening it lands on the message', async () => {
    const open = await page.locator('[data-channel-view]').getAttribute('data-channel-view');
    const elsewhere = bora.channels.find((channel) => channel.type === 'text' && channel.id !== open);
    assert.ok(elsewhere, 'the demo server has a second text channel');
    // Enough history after the mention that it is not on screen when the channel opens at its end.
    const mention = await bora.call('POST', `/channels/${elsewhere.id}/messages`, {
      content: `<@${ada.user.id}> the plan is ready`,
    });
    for (let i = 0; i < 40; i++) await bora.call('POST', `/channels/${elsewhere.id}/messages`, { content: `filler ${i}` });

    await badge(page).filter({ hasText: /^1$/ }).waitFor(LIVE);
    await bell(page).click();
    const centre = page.getByRole('dialog', { name: 'Notifications' });
    await centre.getByText('1 unread').waitFor(LIVE);
    const entry = centre.locator('.notification-entry', { hasText: 'the plan is ready' });
    await entry.waitFor(LIVE);
    assert.match(await entry.textContent(), new RegExp(`mentioned you.*${elsewhere.name}`));

    await entry.click();
    await centre.waitFor({ state: 'detached' });
    await page.locator(`[data-channel-view="${elsewhere.id}"]`).waitFor(LIVE);
    const row = page.locator(`[data-message-id="${mention.id}"]`);
    await row.waitFor(LIVE);
    await page.waitForFunction(
      (id) => {
        const box = document.querySelector(`[data-message-id="${id}"]`)?.getBoundingClientRect();
        return !!box && box.bottom > 0 && box.top < innerHeight;
      },
      mention.id,
      LIVE,
    );
    await badge(page).waitFor({ state: 'detached', ...LIVE });
  });

  it('caps the bell at 99+ and "Mark as read" zeroes the counts for good', async () => {
    const open = await page.locator('[data-channel-view]').getAttribute('data-channel-view');
    const elsewhere = bora.channels.find((channel) => channel.type === 'text' && channel.id !== open);
    await Promise.all(
      Array.from({ length: 150 }, (_, i) =>
        bora.call('POST', `/channels/${elsewhere.id}/messages`, { content: `<@${ada.user.id}> ping ${i}` }),
      ),
    );
    await badge(page).filter({ hasText: '99+' }).waitFor(LIVE);

    await bell(page).click();
    const centre = page.getByRole('dialog', { name: 'Notifications' });
    await centre.getByText('150 unread').waitFor(LIVE);
    await centre.getByRole('button', { name: 'Mark as read' }).click();
    await badge(page).waitFor({ state: 'detached', ...LIVE });
    assert.equal(await centre.getByRole('button', { name: 'Mark as read' }).isDisabled(), true);
    await page.keyboard.press('Escape');
    await centre.waitFor({ state: 'detached' });

    // The service agrees: a fresh start shows nothing unread.
    await page.reload();
    await page.waitForSelector('[data-channel-view]');
    await page.waitForSelector('.connection-banner', { state: 'detached' });
    assert.equal(await badge(page).count(), 0);
  });

  it('the server menu opens the mention preference, and with it off a mention makes no notification', async () => {
    await page.locator('.sidebar-header__button').click();
    await page.getByRole('menuitem', { name: 'Server preferences' }).click();
    const mentions = page.locator('[data-switch=mentions]');
    await mentions.waitFor(LIVE);
    assert.equal(await mentions.getAttribute('aria-checked'), 'true');
    const shownName = await page.locator('[data-server-preferences-name]').textContent();
    assert.ok(shownName && (await page.locator('.sidebar-header__button').textContent()).includes(shownName));
    await mentions.click();
    await page.waitForFunction(
      () => document.querySelector('[data-switch=mentions]')?.getAttribute('aria-checked') === 'false',
      null,
      LIVE,
    );
    await page.waitForFunction(() => !document.querySelector('[data-switch=mentions]')?.hasAttribute('disabled'), null, LIVE);

    const open = await page.locator('[data-channel-view]').getAttribute('data-channel-view');
    const elsewhere = bora.channels.find((channel) => channel.type === 'text' && channel.id !== open);
    const quiet = await bora.call('POST', `/channels/${elsewhere.id}/messages`, { content: `<@${ada.user.id}> while muted` });
    const afterwards = await bora.call('POST', `/channels/${elsewhere.id}/messages`, { content: 'a plain message after it' });
    assert.ok(quiet.id && afterwards.id);
    // The service made no notification for it: the centre's list from the service has none.
    const list = await ada.call('GET', '/notifications');
    assert.equal(list.filter((entry) => entry.messageId === quiet.id).length, 0);
    assert.equal(await badge(page).count(), 0);

    await mentions.click();
    await page.waitForFunction(
      () => document.querySelector('[data-switch=mentions]')?.getAttribute('aria-checked') === 'true',
      null,
      LIVE,
    );
    await page.waitForFunction(() => !document.querySelector('[data-switch=mentions]')?.hasAttribute('disabled'), null, LIVE);

    // A refused save puts the switch back where it was, with the reason.
    await page.route('**/membership/mentions', (route) => route.fulfill({ status: 500, body: '' }));
    await mentions.click();
    await page.waitForSelector('.toast >> text=The mention preference could not be saved', LIVE);
    await page.waitForFunction(
      () => document.querySelector('[data-switch=mentions]')?.getAttribute('aria-checked') === 'true',
      null,
      LIVE,
    );
    await page.unroute('**/membership/mentions');
  });
});
