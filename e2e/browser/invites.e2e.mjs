// Server invites against the local service with its demo people: Ada makes a permanent invite
// in the server settings' "Invites" tab; Elif, not a member, joins from its web link and, coming
// back with the code in the page address while her server list is still loading, lands in that
// server rather than the first one; Deniz receives an invite in his direct conversation and joins
// from the card; a one-use invite lets one person in and refuses the next; an invite deleted in
// the tab is refused.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';
import { DEMO_PASSWORD as PASSWORD, restAs } from '../support/demo.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
const WAIT_MS = 60_000;
const SERVER_NAME = 'Harbour Works';

async function newPage(browser) {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT_MS);
  return page;
}

async function fillSignIn(page, username) {
  await page.fill('input[name=identifier]', username);
  await page.fill('input[name=password]', PASSWORD);
  await page.click('.sign-in__submit');
}

async function signIn(browser, service, username) {
  const page = await newPage(browser);
  await page.goto(service.origin);
  await fillSignIn(page, username);
  await page.waitForSelector('[data-channel-view]');
  return page;
}

const toast = (page, text) => page.locator('.toast', { hasText: text });

/** The server whose sidebar is on screen, after the page has drawn twice more. */
async function shownServer(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return page.locator('[data-sidebar]').getAttribute('data-sidebar');
}

async function openInvitesTab(page, serverId) {
  await page.click(`[data-rail-server="${serverId}"]`);
  await page.waitForSelector(`[data-sidebar="${serverId}"]`);
  await page.click('.sidebar-header__button');
  await page.click('.sidebar-menu [role=menuitem]:has-text("Server settings")');
  await page.click('.server-settings [data-tab=invites]');
  return page.locator('[data-settings-tab=invites]');
}

describe('server invites', () => {
  let service;
  let browser;
  let people;
  let serverId;
  let ada;
  let permanentCode;

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
    people = {};
    for (const name of ['ada', 'bora', 'deniz', 'elif']) people[name] = await restAs(service, name);
    // A server of Ada's that nobody else is in yet.
    serverId = (await people.ada.call('POST', '/servers', { name: SERVER_NAME })).id;
    ada = await signIn(browser, service, 'ada');
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('Ada creates a permanent invite; Elif joins from the web link, then comes back already a member', async () => {
    const tab = await openInvitesTab(ada, serverId);
    await tab.locator('text=There are no recorded invite links for this server yet.').waitFor();
    await tab.locator('input[name=permanent]').check();
    await tab.locator('[data-invite-create]').click();
    await toast(ada, 'Permanent invite link created').waitFor();
    permanentCode = await tab.locator('[data-invite-latest]').getAttribute('data-invite-latest');
    const row = tab.locator(`[data-list=invites] [data-invite="${permanentCode}"]`);
    await row.locator('text=Status: Permanent').waitFor();
    await row.locator('text=Uses: 0 / unlimited').waitFor();
    await row.locator('text=Created by: Ada Lindqvist').waitFor();
    await ada.keyboard.press('Escape');

    // Elif, signed out, follows the web link: the code waits for her to sign in, then she joins.
    const elif = await newPage(browser);
    await elif.goto(`${service.origin}/en/invite/${permanentCode}`);
    await fillSignIn(elif, 'elif');
    await toast(elif, 'Invite accepted').waitFor();
    await elif.waitForSelector(`[data-sidebar="${serverId}"]`);
    assert.equal(new URL(elif.url()).pathname, '/');
    assert.equal(await shownServer(elif), serverId);

    // She comes back with the code in the page address. Her server list is answered only once the
    // invite's server is being opened, so the list's arrival is what could move her away from it;
    // should the server not be opened while the list is outstanding, the list is let go after a
    // while (the outcome must be the same either way).
    const opening = elif
      .waitForRequest((request) => new URL(request.url()).pathname === `/api/servers/${serverId}/channels`)
      .catch(() => null);
    const looked = elif.waitForResponse((response) => new URL(response.url()).pathname === `/api/invites/${permanentCode}`);
    await elif.route(
      (url) => url.pathname === '/api/servers',
      async (route) => {
        await Promise.race([opening, looked.then(() => new Promise((resolve) => setTimeout(resolve, 3000)))]);
        await route.continue();
      },
    );
    const listed = elif.waitForResponse((response) => new URL(response.url()).pathname === '/api/servers');
    await elif.goto(`${service.origin}/?invite=${permanentCode}`);
    await toast(elif, 'You were already in this server, so it opened directly').waitFor();
    await listed;
    await elif.waitForSelector(`[data-sidebar="${serverId}"]`);
    assert.equal(await shownServer(elif), serverId);
    assert.equal(await toast(elif, 'You are already a member').count(), 0);
    await elif.context().close();
  });

  it('an invite sent to Deniz arrives as a card in his direct conversation, and he joins from it', async () => {
    const deniz = await signIn(browser, service, 'deniz');
    const denizId = people.deniz.user.id;
    await ada.click(`[data-rail-server="${people.ada.lounge.id}"]`);
    await ada.locator(`[data-member-list] [data-member="${denizId}"]`).click({ button: 'right' });
    await ada.click(`[data-member-menu="${denizId}"] [data-menu=invite]`);
    await ada.click(`[data-member-menu="${denizId}"] [data-invite-server="${serverId}"]`);
    await toast(ada, `${SERVER_NAME} invite was sent to Deniz Kaya`).waitFor();
    // Ada is taken to the conversation that carries it.
    await ada.waitForSelector('[data-workspace="friends"]');
    const conversationId = await ada.locator('[data-social-centre]').getAttribute('data-social-centre');

    await deniz.click('[data-rail="home"]');
    await deniz.click(`[data-conversation-entry="${conversationId}"]`);
    const card = deniz.locator('[data-invite-card]');
    await card.locator(`text=${SERVER_NAME}`).waitFor();
    assert.equal(await card.getAttribute('data-invite-state'), 'temporary');
    await card.locator('[data-invite-join]', { hasText: 'Join' }).click();
    await toast(deniz, 'Invite accepted').waitFor();
    await deniz.waitForSelector(`[data-sidebar="${serverId}"]`);
    const members = await people.ada.call('GET', `/servers/${serverId}/members`);
    assert.ok(members.some((member) => member.userId === denizId));
    await deniz.context().close();
  });

  it('a one-use invite refuses the second person; a deleted invite is refused', async () => {
    const oneUse = await people.ada.call('POST', `/servers/${serverId}/invites`, {
      expiresInHours: 24,
      isUnlimited: false,
      maxUses: 1,
    });
    await people.bora.call('POST', `/invites/${oneUse.code}/join`);
    const cem = await signIn(browser, service, 'cem');
    await cem.goto(`${service.origin}/en/invite/${oneUse.code}`);
    await toast(cem, 'This invite can no longer be used.').waitFor();

    // Ada sees both invites in the tab and deletes the permanent one.
    await ada.click(`[data-rail-server="${serverId}"]`);
    const tab = await openInvitesTab(ada, serverId);
    await tab.locator(`[data-invite="${oneUse.code}"]`, { hasText: 'Uses: 1 / 1' }).waitFor();
    const row = tab.locator(`[data-invite="${permanentCode}"]`);
    await row.locator('text=Uses: 1 / unlimited').waitFor();
    await row.locator('[data-invite-delete]').click();
    await toast(ada, 'Invite link deleted').waitFor();
    await row.waitFor({ state: 'detached' });
    assert.equal(await tab.locator('[data-invite-latest]').getAttribute('data-invite-latest'), oneUse.code);

    await cem.goto(`${service.origin}/en/invite/${permanentCode}`);
    await toast(cem, 'Invite not found.').waitFor();
    const servers = await (await restAs(service, 'cem')).call('GET', '/servers');
    assert.ok(!servers.some((server) => server.id === serverId));
    await cem.context().close();
  });
});
