// Member moderation against the local service with its demo people, three of them signed in:
// Ada (the owner) times Cem out from the member list, Cem sees it above his composer and his send
// is refused; the log shows it and Ada lifts it; Ada bans Cem with a reason, he leaves the server
// live and cannot come back with a code until the ban is lifted. Elif, without rights, is offered
// none of the moderation entries.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';
import { DEMO_PASSWORD as PASSWORD, restAs } from '../support/demo.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
const WAIT_MS = 60_000;

async function signIn(browser, service, username) {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT_MS);
  await page.goto(service.origin);
  await page.fill('input[name=identifier]', username);
  await page.fill('input[name=password]', PASSWORD);
  await page.click('.sign-in__submit');
  await page.waitForSelector('[data-channel-view]');
  return page;
}

const toast = (page, text) => page.locator('.toast', { hasText: text });
const memberRow = (page, userId) => page.locator(`[data-member-list] [data-member="${userId}"]`);

describe('member moderation', () => {
  let service;
  let browser;
  let people;

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
    people = {};
    for (const name of ['ada', 'cem', 'elif']) people[name] = await restAs(service, name);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('times Cem out and lifts it, bans and unbans him; Elif is offered no moderation', async () => {
    const cemId = people.cem.user.id;
    const serverId = people.ada.lounge.id;
    const ada = await signIn(browser, service, 'ada');
    const cem = await signIn(browser, service, 'cem');
    const elif = await signIn(browser, service, 'elif');

    // Elif has no rights over Cem: only the personal entries are offered.
    await memberRow(elif, cemId).click({ button: 'right' });
    const elifMenu = elif.locator(`[data-member-menu="${cemId}"]`);
    await elifMenu.locator('[data-menu=message]').waitFor();
    for (const entry of ['timeout', 'server-mute', 'ban', 'kick', 'roles'])
      assert.equal(await elifMenu.locator(`[data-menu=${entry}]`).count(), 0, entry);

    // Ada times Cem out for 30 minutes.
    await memberRow(ada, cemId).click({ button: 'right' });
    await ada.click(`[data-member-menu="${cemId}"] [data-menu=timeout]`);
    await ada.click('[data-moderation-dialog=timeout] [data-preset="30"]');
    await ada.fill('[data-moderation-dialog=timeout] input[name=reason]', 'cool down');
    await ada.click('[data-moderation-dialog=timeout] [data-confirm]');
    await toast(ada, 'Timeout was applied to').waitFor();

    // Cem sees it live and his message is refused.
    await cem.locator('[data-timeout-notice]').waitFor();
    await cem.locator('[data-channel-composer] [contenteditable], [data-channel-composer] textarea').first().click();
    await cem.keyboard.type('can I still talk?');
    await cem.keyboard.press('Enter');
    await toast(cem, 'Your ability to send messages is restricted.').waitFor();

    // The log shows it; Ada lifts it from the Logs tab and Cem's notice goes.
    await ada.click('.sidebar-header__button');
    await ada.click('.sidebar-menu [role=menuitem]:has-text("Server settings")');
    await ada.click('[data-tab=logs]');
    await ada.locator('[data-list=moderation-log] [data-log-action=timeout]', { hasText: 'cool down' }).waitFor();
    await ada.click(`[data-list=active-timeouts] [data-timeout="${cemId}"] button`);
    await toast(ada, 'Cleared timeout for').waitFor();
    await cem.locator('[data-timeout-notice]').waitFor({ state: 'detached' });
    await ada.keyboard.press('Escape');

    // A ban with a reason: Cem loses the server live and a code does not bring him back.
    await memberRow(ada, cemId).click({ button: 'right' });
    await ada.click(`[data-member-menu="${cemId}"] [data-menu=ban]`);
    await ada.fill('[data-moderation-dialog=ban] input[name=reason]', 'spam links');
    await ada.click('[data-moderation-dialog=ban] [data-confirm]');
    await toast(ada, 'was banned from the server').waitFor();
    await memberRow(ada, cemId).waitFor({ state: 'detached' });
    await cem.locator(`[data-rail-server="${serverId}"]`).waitFor({ state: 'detached' });

    const invite = await people.ada.call('POST', `/servers/${serverId}/invites`, { expiresInHours: 24, isUnlimited: false });
    await cem.goto(`${service.origin}/en/invite/${invite.code}`);
    await toast(cem, 'You are not allowed to join this server.').waitFor();

    // Ada lifts the ban in the Bans tab; the entry becomes an archive entry; Cem joins again.
    await ada.click('.sidebar-header__button');
    await ada.click('.sidebar-menu [role=menuitem]:has-text("Server settings")');
    await ada.click('[data-tab=bans]');
    const ban = ada.locator(`[data-list=bans] [data-ban="${cemId}"][data-active=true]`);
    await ban.locator('[data-ban-reason]', { hasText: 'spam links' }).waitFor();
    await ban.locator('button').click();
    await toast(ada, 'Lifted ban for').waitFor();
    await ada.locator(`[data-list=bans] [data-ban="${cemId}"][data-active=false]`).waitFor();

    await cem.goto(`${service.origin}/en/invite/${invite.code}`);
    await toast(cem, 'Invite accepted').waitFor();
    const servers = await people.cem.call('GET', '/servers');
    assert.ok(servers.some((server) => server.id === serverId));
  });
});
