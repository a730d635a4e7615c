// The window of who reacted with an emoji, between members against the local service: the owner
// (who may manage reactions) takes another member's reaction off and the member sees it go live; a
// moderator whose right to manage reactions is taken away in the channel may remove only his own;
// the list follows reactions that change while it is open; a failed load says so; clear all.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';
import { restAs, signInAs } from '../support/demo.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
const WAIT = { timeout: 30000 };
const PARTY = '🎉';

const signIn = async (browser, service, username) => (await signInAs(browser, service.origin, username)).page;

const row = (page, text) => page.locator('article.message').filter({ has: page.locator('.message__content', { hasText: text }) });
const detailsWindow = (page) => page.getByRole('dialog', { name: PARTY });
const person = (dialog, userId) => dialog.locator(`[data-user-id="${userId}"]`);
const focusedLabel = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? null);

describe('who reacted: the reaction details window', () => {
  let service;
  let browser;
  let ada;
  let bora;
  let rest;
  let channelId;
  const text = 'reactions welcome on this one';

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
    rest = { ada: await restAs(service, 'ada'), bora: await restAs(service, 'bora'), cem: await restAs(service, 'cem') };
    ada = await signIn(browser, service, 'ada');
    channelId = await ada.locator('[data-channel-view]').getAttribute('data-channel-view');
    // Bora moderates the server, but may not manage reactions in this channel.
    await rest.ada.call('PUT', `/servers/${rest.ada.lounge.id}/channels/${channelId}/permissions`, {
      overrides: [
        { targetType: 'Member', targetUserId: rest.bora.user.id, allowPermissions: [], denyPermissions: ['ManageReactions'] },
      ],
    });
    bora = await signIn(browser, service, 'bora');
    assert.equal(await bora.locator('[data-channel-view]').getAttribute('data-channel-view'), channelId);
    await rest.ada.call('POST', `/channels/${channelId}/messages`, { content: text, replyToMessageId: null, attachments: [] });
    await row(ada, text).waitFor(WAIT);
    await row(bora, text).waitFor(WAIT);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  const messageId = () => row(ada, text).getAttribute('data-message-id');
  const react = async (who) =>
    rest[who].call('PUT', `/channels/${channelId}/messages/${await messageId()}/reactions/me`, { unicodeEmoji: PARTY });
  const unreact = async (who) =>
    rest[who].call('DELETE', `/channels/${channelId}/messages/${await messageId()}/reactions/me`, { unicodeEmoji: PARTY });
  const pill = (page, count) => row(page, text).getByRole('button', { name: `${PARTY} ile tepki verildi, ${count} kişi` });

  it('the owner sees both people, takes one reaction off, and its giver sees it go live', async () => {
    await react('bora');
    await react('cem');
    await pill(ada, 2).waitFor(WAIT);
    await pill(bora, 2).waitFor(WAIT);
    assert.equal(await pill(bora, 2).getAttribute('aria-pressed'), 'true');

    // The details button follows its pill in the tab order.
    await pill(ada, 2).focus();
    await ada.keyboard.press('Tab');
    assert.equal(await focusedLabel(ada), `${PARTY} tepkisini görüntüle`);
    assert.equal(await ada.locator(':focus').getAttribute('title'), 'Kimler tepki verdi');
    await ada.keyboard.press('Enter');

    const dialog = detailsWindow(ada);
    await dialog.waitFor(WAIT);
    await person(dialog, rest.cem.user.id).waitFor(WAIT);
    assert.equal(await dialog.locator('.reaction-details__subtitle').textContent(), '2 tepki');
    assert.deepEqual(await dialog.locator('.reaction-details__summary-text > *').allTextContents(), [PARTY, '2 reactions']);
    assert.equal(await dialog.getByRole('heading', { name: 'People who reacted' }).count(), 1);
    assert.deepEqual(await dialog.locator('.reaction-details__names').allInnerTexts(), ['Bora Aksoy\n@bora', 'Cem Yıldız\n@cem']);
    // Ada did not react; she may manage, so every row can be taken off and all can be cleared.
    assert.equal(await dialog.getByRole('button', { name: 'Remove my reaction' }).count(), 0);
    assert.equal(await dialog.getByRole('button', { name: 'Clear all reactions' }).count(), 1);
    assert.equal(await dialog.getByRole('button', { name: 'Remove', exact: true }).count(), 2);
    // The focus is inside the window and Tab keeps it there; Escape leaves the window open.
    assert.equal(await dialog.evaluate((frame) => frame.contains(document.activeElement)), true);
    for (let i = 0; i < 6; i += 1) await ada.keyboard.press('Tab');
    assert.equal(await dialog.evaluate((frame) => frame.contains(document.activeElement)), true);
    await ada.keyboard.press('Escape');
    assert.equal(await dialog.isVisible(), true);

    await person(dialog, rest.bora.user.id).getByRole('button', { name: 'Remove' }).click();
    await person(dialog, rest.bora.user.id).waitFor({ state: 'detached', ...WAIT });
    await dialog.locator('.reaction-details__subtitle', { hasText: '1 tepki' }).waitFor(WAIT);
    await pill(bora, 1).waitFor(WAIT);
    assert.equal(await pill(bora, 1).getAttribute('aria-pressed'), 'false');

    // Closing hands the focus back to the button that opened the window.
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached', ...WAIT });
    assert.equal(await focusedLabel(ada), `${PARTY} tepkisini görüntüle`);
  });

  it('a member without the right removes only his own, and the open list follows changes from others', async () => {
    await pill(bora, 1).click();
    await pill(bora, 2).waitFor(WAIT);
    await row(bora, text)
      .getByRole('button', { name: `${PARTY} tepkisini görüntüle` })
      .click();
    const dialog = detailsWindow(bora);
    await person(dialog, rest.bora.user.id).waitFor(WAIT);
    assert.equal(await dialog.getByRole('button', { name: 'Clear all reactions' }).count(), 0);
    assert.equal(await dialog.getByRole('button', { name: 'Remove my reaction' }).count(), 1);
    assert.equal(await person(dialog, rest.cem.user.id).getByRole('button').count(), 0);

    await person(dialog, rest.bora.user.id).getByRole('button', { name: 'Remove' }).click();
    await person(dialog, rest.bora.user.id).waitFor({ state: 'detached', ...WAIT });
    assert.equal(await dialog.getByRole('button', { name: 'Remove my reaction' }).count(), 0);
    await pill(ada, 1).waitFor(WAIT);

    // Cem takes his back while the window is open: the list is read again and is empty.
    await unreact('cem');
    await dialog.getByText('There are no users to show for this reaction.').waitFor(WAIT);
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached', ...WAIT });
  });

  it('a failed load says so; clear all empties the message for everybody', async () => {
    await react('bora');
    await react('cem');
    await pill(ada, 2).waitFor(WAIT);

    await ada.route('**/reactions/details?**', (route) => route.fulfill({ status: 500, body: '' }));
    await row(ada, text)
      .getByRole('button', { name: `${PARTY} tepkisini görüntüle` })
      .click();
    let dialog = detailsWindow(ada);
    await dialog.getByText('The reaction details could not be loaded.').waitFor(WAIT);
    // A click outside closes the window.
    await ada.mouse.click(5, 5);
    await dialog.waitFor({ state: 'detached', ...WAIT });
    await ada.unroute('**/reactions/details?**');

    await row(ada, text)
      .getByRole('button', { name: `${PARTY} tepkisini görüntüle` })
      .click();
    dialog = detailsWindow(ada);
    await person(dialog, rest.cem.user.id).waitFor(WAIT);
    await dialog.getByRole('button', { name: 'Clear all reactions' }).click();
    await dialog.waitFor({ state: 'detached', ...WAIT });
    for (const page of [ada, bora])
      await row(page, text)
        .locator('.reaction')
        .first()
        .waitFor({ state: 'detached', ...WAIT });
  });
});
