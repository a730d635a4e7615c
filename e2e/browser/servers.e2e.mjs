// Servers, their settings and the user panel, driven through the interface by two demo users
// against the local service: what one does, the other sees live.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { DEMO_PASSWORD, restAs } from '../support/demo.mjs';
import { startService } from '../support/service.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
// Generous bounds for things that happen on their own; none of them is a measurement.
const LIVE = { timeout: 15_000 };

const PNG = {
  name: 'dot.png',
  mimeType: 'image/png',
  buffer: Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
    'base64',
  ),
};

describe('servers, server settings and the user panel', () => {
  let service;
  let browser;
  const users = {};

  async function signIn(username) {
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    await page.goto(service.origin);
    await page.fill('input[name=identifier]', username);
    await page.fill('input[name=password]', DEMO_PASSWORD);
    await page.click('.sign-in__submit');
    await page.waitForSelector('[data-stage=workspace]');
    await page.waitForSelector('[data-user-panel]');
    return { context, page };
  }

  const railButton = (page, name) => page.locator(`.rail [data-rail-server][aria-label="${name}"]`);

  async function openDockMenu(page, name) {
    await railButton(page, name).click({ button: 'right' });
    return page.locator('[data-dock-menu]');
  }

  async function openSettingsTab(page, name, tab) {
    const menu = await openDockMenu(page, name);
    await menu.getByRole('menuitem', { name: 'Server settings' }).click();
    await page.click(`.server-settings [data-tab=${tab}]`);
    return page.locator('.server-settings');
  }

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
    for (const name of ['ada', 'bora']) users[name] = await signIn(name);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('a created server is dressed, renamed and given an emoji; its new member sees the changes live, then leaves; the owner deletes it', async () => {
    const ada = users.ada.page;
    const bora = users.bora.page;

    // Create: the new server is listed with its initials but not opened.
    await ada.click('[data-rail=add]');
    await ada.fill('input[name=serverName]', '  Deep Circuit  ');
    await ada.click('.server-create [data-action=submit]');
    await railButton(ada, 'Deep Circuit').waitFor();
    assert.equal((await railButton(ada, 'Deep Circuit').textContent()).trim(), 'DC');
    const [created] = (await (await restAs(service, 'ada')).call('GET', '/servers')).filter((s) => s.name === 'Deep Circuit');
    assert.ok(created);

    // Join from the other side with a pasted invite address.
    const invite = await (
      await restAs(service, 'ada')
    ).call('POST', `/servers/${created.id}/invites`, {
      expiresInHours: 24,
      isUnlimited: false,
    });
    await bora.click('[data-rail=add]');
    await bora.click('.server-create [data-tab=join]');
    await bora.fill('input[name=inviteCode]', `mirvest://invite/${invite.code}?from=test`);
    await bora.click('.server-create [data-action=submit]');
    await railButton(bora, 'Deep Circuit').click();
    await bora.waitForSelector(`[data-sidebar="${created.id}"]`);

    // Icon and banner through the upload sessions: the member's dock and sidebar follow.
    await railButton(ada, 'Deep Circuit').click();
    const settings = await openSettingsTab(ada, 'Deep Circuit', 'general');
    await settings.locator('input[name=iconFile]').setInputFiles(PNG);
    await settings.locator('[data-avatar=picture]').waitFor(LIVE);
    await settings.locator('input[name=backgroundFile]').setInputFiles(PNG);
    await settings.locator('[data-banner=picture]').waitFor(LIVE);
    await railButton(bora, 'Deep Circuit').locator('img').waitFor(LIVE);
    await bora.locator(`[data-sidebar="${created.id}"] .sidebar-header__background`).waitFor(LIVE);

    // Rename: the window closes and the member's dock shows the new name.
    await settings.locator('input[name=serverName]').fill('Deep Circuit Lab');
    await settings.locator('[data-action=save-general]').click();
    await settings.waitFor({ state: 'detached' });
    await railButton(bora, 'Deep Circuit Lab').waitFor(LIVE);

    // A custom emoji: created, listed, then deleted after the confirmation.
    const emojis = await openSettingsTab(ada, 'Deep Circuit Lab', 'emojis');
    await emojis.locator('text=There are no emojis in this server yet.').waitFor(LIVE);
    await emojis.locator('input[name=emojiName]').fill('  wave ');
    await emojis.locator('input[name=emojiFile]').setInputFiles(PNG);
    await emojis.locator('[data-action=create-emoji]').click();
    await emojis.locator('[data-emoji=wave]').waitFor(LIVE);
    assert.equal(await emojis.locator('[data-emoji=wave] img').getAttribute('alt'), 'wave');
    assert.equal(await emojis.locator('[data-emoji]').count(), 1);
    // The owner's emojis of their other server are listed read-only, with where they come from.
    const external = emojis.locator('[data-external-emoji]');
    assert.ok((await external.count()) > 0);
    assert.match(await external.first().textContent(), /Mirvest Lounge/);
    assert.equal(await external.first().locator('button').count(), 0);
    const memberView = await (await restAs(service, 'bora')).call('GET', `/servers/${created.id}/emojis`);
    assert.deepEqual(
      memberView.filter((emoji) => !emoji.isExternal).map((emoji) => emoji.name),
      ['wave'],
    );
    // A change made elsewhere (another device of the owner) reaches the open catalogue live.
    const [wave] = memberView.filter((emoji) => emoji.name === 'wave');
    await (await restAs(service, 'ada')).call('PATCH', `/servers/${created.id}/emojis/${wave.id}`, { name: 'hello' });
    await emojis.locator('[data-emoji=hello]').waitFor(LIVE);
    ada.once('dialog', (dialog) => dialog.accept());
    await emojis.locator('[data-emoji=hello] [data-action=delete-emoji]').click();
    await emojis.locator('[data-emoji=hello]').waitFor({ state: 'detached', ...LIVE });
    await ada.keyboard.press('Escape');
    await emojis.waitFor({ state: 'detached' });

    // The member leaves from the dock (deleting is the owner's), after one confirmation.
    const boraMenu = await openDockMenu(bora, 'Deep Circuit Lab');
    assert.equal(await boraMenu.getByRole('menuitem', { name: 'Delete server' }).count(), 0);
    await boraMenu.getByRole('menuitem', { name: 'Leave server' }).click();
    await bora.click('[data-membership=leave] [data-action=confirm]');
    await railButton(bora, 'Deep Circuit Lab').waitFor({ state: 'detached', ...LIVE });

    // The owner deletes: the button waits for the exact name, letter case included.
    const adaMenu = await openDockMenu(ada, 'Deep Circuit Lab');
    await adaMenu.getByRole('menuitem', { name: 'Delete server' }).click();
    const confirm = ada.locator('[data-membership=delete] [data-action=confirm]');
    await ada.fill('input[name=confirmation]', 'deep circuit lab');
    assert.equal(await confirm.isDisabled(), true);
    await ada.fill('input[name=confirmation]', '  Deep Circuit Lab ');
    assert.equal(await confirm.isDisabled(), false);
    await confirm.click();
    await railButton(ada, 'Deep Circuit Lab').waitFor({ state: 'detached', ...LIVE });
    const left = await (await restAs(service, 'ada')).call('GET', '/servers');
    assert.equal(
      left.some((server) => server.id === created.id),
      false,
    );
  });

  it('a presence change reaches a friend live, and a refused one is taken back', async () => {
    const ada = users.ada.page;
    const bora = users.bora.page;
    const adaId = (await restAs(service, 'ada')).user.id;
    await bora.click('[data-rail=home]');
    const adaOnBoraSide = bora.locator(`[data-list=friends] [data-user-id="${adaId}"] .presence-label`);
    await adaOnBoraSide.waitFor(LIVE);

    await ada.click('[data-action=presence-menu]');
    await ada.click('[data-presence-option=dnd]');
    await ada.locator('[data-user-panel][data-presence=dnd]').waitFor(LIVE);
    await bora.locator(`[data-list=friends] [data-user-id="${adaId}"] .presence-label[data-presence=dnd]`).waitFor(LIVE);

    await ada.route('**/api/users/me', (route) =>
      route.request().method() === 'PATCH'
        ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"code":"internal","message":"x"}' })
        : route.fallback(),
    );
    await ada.click('[data-action=presence-menu]');
    await ada.click('[data-presence-option=idle]');
    await ada.locator('.toast', { hasText: 'Status could not be updated.' }).waitFor(LIVE);
    await ada.locator('[data-user-panel][data-presence=dnd]').waitFor(LIVE);
    assert.equal(await ada.locator('[data-presence-text]').textContent(), 'Do not disturb');
    await ada.click('[data-action=presence-menu]');
    assert.equal(await ada.getAttribute('[data-presence-option=dnd]', 'aria-checked'), 'true');
    await ada.keyboard.press('Escape');
    await ada.unroute('**/api/users/me');
    assert.equal(
      await bora.locator(`[data-list=friends] [data-user-id="${adaId}"] .presence-label`).getAttribute('data-presence'),
      'dnd',
    );
  });

  it('switching the language in the settings window changes the visible texts at once', async () => {
    const ada = users.ada.page;
    await ada.click('[data-action=open-settings]');
    await ada.click('[data-settings-nav=audio]');
    const title = ada.locator('#settings-window-title');
    assert.equal(await title.textContent(), 'Control center');
    assert.equal(await ada.getAttribute('[data-rail=home]', 'aria-label'), 'Mirvest home space');
    await ada.selectOption('select[name=language]', 'tr');
    // The Turkish texts arrive with their own chunk; the window switches as soon as they are in.
    await ada.locator('#settings-window-title', { hasText: 'Kontrol merkezi' }).waitFor();
    assert.equal(await ada.textContent('[data-settings-nav=app]'), 'Uygulama');
    assert.equal(await ada.getAttribute('[data-rail=home]', 'aria-label'), 'Mirvest ana alanı');
    assert.equal(await ada.textContent('[data-presence-text]'), 'Meşgul');
    assert.equal(await ada.getAttribute('html', 'lang'), 'tr');
    await ada.selectOption('select[name=language]', 'en');
    assert.equal(await title.textContent(), 'Control center');
    await ada.click('[data-action=close-settings]');
  });
  it('the dock marks a server with new messages and with a mention of the reader; opening it clears both', async () => {
    const ada = users.ada.page;
    const bora = await restAs(service, 'bora');
    const { user, lounge } = await restAs(service, 'ada');
    const adaId = user.id;
    const side = await bora.call('POST', '/servers', { name: 'Side Room' });
    const invite = await bora.call('POST', `/servers/${side.id}/invites`, { expiresInHours: 24, isUnlimited: false });
    await ada.click('[data-rail=add]');
    await ada.click('.server-create [data-tab=join]');
    await ada.fill('input[name=inviteCode]', invite.code);
    await ada.click('.server-create [data-action=submit]');
    // Opened once, so its channels are known and its events reach Ada; then she goes back.
    await railButton(ada, 'Side Room').click();
    await ada.waitForSelector(`[data-sidebar="${side.id}"]`);
    await railButton(ada, 'Mirvest Lounge').click();
    await ada.waitForSelector(`[data-sidebar="${lounge.id}"]`);

    const sideButton = ada.locator(`[data-rail-server="${side.id}"]`);
    const general = (await bora.call('GET', `/servers/${side.id}/channels`)).find((channel) => channel.type === 'text');
    await bora.call('POST', `/channels/${general.id}/messages`, { content: 'Anyone around?' });
    await ada.locator(`[data-rail-server="${side.id}"][data-unread]`).waitFor(LIVE);
    assert.equal(await sideButton.getAttribute('data-mention'), null);

    await bora.call('POST', `/channels/${general.id}/messages`, { content: `<@${adaId}> this one is for you` });
    await ada.locator(`[data-rail-server="${side.id}"][data-mention]`).waitFor(LIVE);

    // Opening the server shows its first text channel, which reads both.
    await sideButton.click();
    await ada.locator(`[data-channel="${general.id}"]`).waitFor(LIVE);
    await ada.locator(`[data-rail-server="${side.id}"]:not([data-unread]):not([data-mention])`).waitFor(LIVE);
  });

  it('the avatar opens her own full profile; the profile tab holds the direct-message switch and the blocked list', async () => {
    const ada = users.ada.page;
    const rest = await restAs(service, 'ada');
    const elif = await restAs(service, 'elif');

    await ada.click('[data-action=open-own-profile]');
    const profile = ada.locator(`[data-profile="${rest.user.id}"]`);
    await profile.locator('h2', { hasText: 'Ada Lindqvist' }).waitFor(LIVE);
    assert.deepEqual(await profile.getByRole('tab').allTextContents(), ['User Info', 'Servers', 'Friends']);
    assert.equal(await profile.getByRole('button', { name: 'Send Message' }).count(), 0);
    await profile.getByRole('tab', { name: 'Servers' }).click();
    await profile.locator('[data-mutual-server]', { hasText: 'Mirvest Lounge' }).waitFor(LIVE);
    await ada.keyboard.press('Escape');
    await profile.waitFor({ state: 'detached' });

    // Direct messages from people who are not friends: off, then on again.
    await ada.click('[data-action=open-profile-settings]');
    const tab = ada.locator('[data-settings-tab=profile]');
    const directSwitch = tab.locator('[data-switch=directMessages]');
    assert.equal(await directSwitch.getAttribute('aria-checked'), 'true');
    await directSwitch.click();
    await ada.locator('.toast', { hasText: 'Direct messages from non-friends were disabled' }).waitFor(LIVE);
    await tab.locator('[data-switch=directMessages][aria-checked=false]').waitFor(LIVE);
    await assert.rejects(elif.call('POST', `/conversations/direct/${rest.user.id}`));
    await directSwitch.click();
    await ada.locator('.toast', { hasText: 'Direct messages from non-friends were enabled' }).waitFor(LIVE);
    assert.equal((await rest.call('GET', '/users/me')).allowDirectMessagesFromNonFriends, true);

    // A block made on another device shows up in the list; it is lifted from there.
    await tab.getByText('You have not blocked anyone yet.', { exact: false }).waitFor(LIVE);
    await rest.call('POST', '/friends/blocks', { targetUserId: elif.user.id });
    const entry = tab.locator(`[data-list=blocked] [data-user-id="${elif.user.id}"]`);
    await entry.getByText('@elif').waitFor(LIVE);
    assert.equal(await tab.locator('[data-blocked-count]').textContent(), '1 people');
    await entry.getByRole('button', { name: 'Remove block' }).click();
    await ada.locator('.toast', { hasText: 'User block removed' }).waitFor(LIVE);
    await entry.waitFor({ state: 'detached', ...LIVE });
    assert.deepEqual((await rest.call('GET', '/friends')).blockedUsers, []);
    await ada.click('[data-action=close-settings]');
  });
});
