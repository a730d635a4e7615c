// The friends workspace against the local service with its demo people, three of them signed in
// at once: a friend request found by search and accepted live, a direct conversation with a
// reply and a reaction, a group made, renamed and seen renamed by another member, a block that
// refuses the next message and keeps its text, a direct line turned into a group, and the inbox's
// unread badges.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';
import { DEMO_PASSWORD as PASSWORD, restAs } from '../support/demo.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
// A loaded machine runs three browsers here: waits are on conditions, with room to spare.
const WAIT_MS = 60_000;

async function signIn(browser, service, username) {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT_MS);
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(service.origin);
  await page.fill('input[name=identifier]', username);
  await page.fill('input[name=password]', PASSWORD);
  await page.click('.sign-in__submit');
  await page.waitForSelector('[data-channel-view]');
  await page.click('[data-rail="home"]');
  await page.waitForSelector('[data-workspace="friends"]');
  return page;
}

const composer = (page) => page.locator('.composer--conversation textarea');
const row = (page, text) =>
  page
    .locator('[data-timeline-kind="conversation"] article.message')
    .filter({ has: page.locator('.message__content', { hasText: text }) });
const toast = (page, text) => page.locator('.toast', { hasText: text });
const entry = (page, id) => page.locator(`[data-conversation-entry="${id}"]`);
const centreId = (page) => page.locator('[data-social-centre]').getAttribute('data-social-centre');

describe('friends, blocks and conversations', () => {
  let service;
  let browser;
  let people;

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
    people = {};
    for (const name of ['ada', 'bora', 'cem', 'deniz']) people[name] = await restAs(service, name);
    // The demo has Cem's request to Ada waiting; Ada turns it down, so she is the one to ask now.
    const overview = await people.ada.call('GET', '/friends');
    const pending = overview.incomingRequests.find((request) => request.user.userId === people.cem.user.id);
    if (pending) await people.ada.call('POST', `/friends/requests/${pending.friendshipId}/reject`);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('Ada befriends Cem, they talk, Ada makes and renames a group, Cem blocks and unblocks her', async () => {
    const adaId = people.ada.user.id;
    const cemId = people.cem.user.id;
    const ada = await signIn(browser, service, 'ada');
    const cem = await signIn(browser, service, 'cem');
    const deniz = await signIn(browser, service, 'deniz');

    // One character is too short to search.
    const search = ada.getByRole('searchbox', { name: 'Search friends' });
    await search.fill('C');
    await ada.getByText('Type at least 2 characters to start searching.').waitFor();
    await search.fill('Cem');
    const result = ada.locator(`[data-list="search-results"] [data-user-id="${cemId}"]`);
    await result.getByRole('button', { name: 'Send request' }).click();
    await toast(ada, 'Friend request sent').waitFor();
    await ada.locator(`[data-section="outgoing"] [data-user-id="${cemId}"]`).waitFor();

    // Cem sees it without a reload and accepts; the direct line with Ada opens on his side.
    const request = cem.locator(`[data-section="incoming"] [data-user-id="${adaId}"]`);
    await request.getByRole('button', { name: 'Accept' }).click();
    await toast(cem, 'Friend request accepted').waitFor();
    await cem.locator(`[data-social-centre="contact:${adaId}"]`).waitFor();

    // Ada: Cem is a friend now; the first message creates the conversation.
    const friendRow = ada.locator(`[data-list="friends"] [data-user-id="${cemId}"]`);
    await friendRow.getByRole('button', { name: 'Message' }).click();
    await ada.locator(`[data-social-centre="contact:${cemId}"]`).waitFor();
    assert.equal(await composer(ada).getAttribute('placeholder'), 'Start a chat with @cem');
    await composer(ada).fill('Hello Cem, welcome aboard');
    await composer(ada).press('Enter');
    await row(ada, 'Hello Cem').waitFor();
    assert.equal(await composer(ada).inputValue(), '');
    const directId = await centreId(ada);
    assert.match(directId, /^[0-9a-f-]{36}$/);
    await entry(ada, directId).waitFor();

    // Cem's draft turns into the conversation as it arrives; he answers with a reply.
    await cem.locator(`[data-social-centre="${directId}"]`).waitFor();
    const greeting = row(cem, 'Hello Cem');
    await greeting.waitFor();
    await greeting.hover();
    await greeting.getByRole('button', { name: 'Reply to message' }).click();
    await cem.locator('.composer__reply', { hasText: 'Hello Cem' }).waitFor();
    await composer(cem).fill('Thanks Ada!');
    await ada.locator('.typing-line', { hasText: 'Cem Yıldız' }).waitFor();
    await composer(cem).press('Enter');
    const answer = row(ada, 'Thanks Ada!');
    await answer.waitFor();
    assert.equal(await answer.locator('.message__reply-text').textContent(), 'Hello Cem, welcome aboard');

    // Ada corrects her greeting; Cem sees the edit.
    const mine = row(ada, 'Hello Cem');
    await mine.hover();
    await mine.getByRole('button', { name: 'Edit message' }).click();
    const edit = ada.locator('.message__edit textarea');
    await edit.fill('Hello Cem, welcome aboard!');
    await edit.press('Enter');
    await row(cem, 'welcome aboard!').locator('.message__edited').waitFor();

    // Ada reacts; Cem sees the reaction arrive.
    await answer.hover();
    await answer.getByRole('button', { name: 'Add reaction' }).click();
    const reactionPicker = ada.locator('[data-reaction-picker]');
    await reactionPicker.getByRole('button', { name: 'React with 👍' }).first().click();
    await reactionPicker.waitFor({ state: 'detached' });
    await row(cem, 'Thanks Ada!').locator('.reaction', { hasText: '👍' }).waitFor();
    assert.equal(await row(cem, 'Thanks Ada!').locator('.reaction__count').textContent(), '1');

    // A group with Cem and Deniz, then a new name that Deniz sees live.
    await ada.locator('[data-section="new-group"]').getByRole('button', { name: 'Create group' }).click();
    const picker = ada.locator('[data-group-picker="create"]');
    await picker.getByRole('checkbox', { name: 'Cem Yıldız' }).check();
    await picker.getByRole('checkbox', { name: 'Deniz Kaya' }).check();
    await picker.getByText('2 people selected').waitFor();
    await picker.getByRole('button', { name: 'Create group' }).click();
    await toast(ada, 'Group created').waitFor();
    await ada.locator('[data-group-picker]').waitFor({ state: 'detached' });
    await ada.locator('.social-centre__header', { hasText: 'Group chat' }).waitFor();
    const groupId = await centreId(ada);
    assert.notEqual(groupId, directId);
    await entry(deniz, groupId).waitFor();

    await ada.getByRole('button', { name: 'Rename group' }).click();
    const rename = ada.locator(`[data-rename-dialog="${groupId}"]`);
    await rename.getByRole('textbox').fill('Study circle');
    await rename.getByRole('button', { name: 'Update name' }).click();
    await toast(ada, 'Group name updated').waitFor();
    await entry(deniz, groupId).locator('.inbox-entry__title', { hasText: 'Study circle' }).waitFor();
    // Only the owner renames.
    await entry(deniz, groupId).click();
    await deniz.locator(`[data-social-centre="${groupId}"]`).waitFor();
    assert.equal(await deniz.getByRole('button', { name: 'Rename group' }).count(), 0);

    // Cem blocks Ada from her name on a message.
    await row(cem, 'Hello Cem').locator('.message__author').click();
    await cem.locator(`[data-author-menu="${adaId}"]`).getByRole('menuitem', { name: 'Block' }).click();
    await toast(cem, 'Ada Lindqvist was blocked').waitFor();
    const blockToggle = cem.locator(`[data-block-toggle="${adaId}"]`);
    await blockToggle.filter({ hasText: /^Unblock$/ }).waitFor();

    // Ada's next message is refused with the service's reason; her text stays in the box.
    await entry(ada, directId).click();
    await ada.locator(`[data-social-centre="${directId}"]`).waitFor();
    await composer(ada).fill('Are you still there?');
    await composer(ada).press('Enter');
    await toast(ada, 'This user is not accepting messages from you.').waitFor();
    await ada.waitForFunction(() => document.querySelector('.composer--conversation textarea')?.value === 'Are you still there?');
    assert.equal(await row(ada, 'Are you still there?').count(), 0);

    // Cem lifts the block; the same text goes through.
    await blockToggle.filter({ hasText: /^Unblock$/ }).click();
    await toast(cem, 'Ada Lindqvist unblocked').waitFor();
    await blockToggle.filter({ hasText: /^Block$/ }).waitFor();
    await composer(ada).press('Enter');
    await row(cem, 'Are you still there?').waitFor();

    // Adding Deniz to the direct line makes a new group of the three, shown under its own id; the
    // direct line and its history stay.
    await ada.getByRole('button', { name: 'Add people' }).click();
    const adding = ada.locator('[data-group-picker="add"]');
    await adding.getByText('Convert direct chat to a group').waitFor();
    await adding.getByRole('checkbox', { name: 'Deniz Kaya' }).check();
    await adding.getByRole('button', { name: 'Create group' }).click();
    await toast(ada, 'The direct conversation was converted into a group').waitFor();
    await ada.locator('.social-centre__header', { hasText: 'Group chat' }).waitFor();
    const convertedId = await centreId(ada);
    assert.ok(convertedId !== directId && convertedId !== groupId);
    await entry(ada, directId).waitFor();
    await entry(deniz, convertedId).waitFor();

    await Promise.all([ada, cem, deniz].map((page) => page.context().close()));
  });

  it('an inbox badge counts unread messages of a conversation not open, and opening it clears them', async () => {
    const bora = await signIn(browser, service, 'bora');
    const conversations = await people.bora.call('GET', '/conversations');
    const direct = conversations.find(
      (summary) => summary.type === 'direct' && summary.members.some((member) => member.userId === people.ada.user.id),
    );
    const other = conversations.find((summary) => summary.id !== direct.id);
    await entry(bora, other.id).click();
    await bora.locator(`[data-social-centre="${other.id}"]`).waitFor();

    const badge = entry(bora, direct.id).locator('.inbox-entry__badge');
    const before = (await badge.count()) > 0 ? Number(await badge.textContent()) : 0;
    for (const content of ['one', 'two', 'three']) {
      await people.ada.call('POST', `/conversations/${direct.id}/messages`, { content: `Badge ${content}` });
    }
    await bora.waitForFunction(
      ({ id, expected }) =>
        document.querySelector(`[data-conversation-entry="${id}"] .inbox-entry__badge`)?.textContent === String(expected),
      { id: direct.id, expected: before + 3 },
    );

    await entry(bora, direct.id).click();
    await row(bora, 'Badge three').waitFor();
    await badge.waitFor({ state: 'detached' });
    // The read reached the service too: a fresh start shows no badge.
    const center = await people.bora.call('GET', '/notifications');
    const list = Array.isArray(center) ? center : (center.notifications ?? center.items ?? []);
    assert.equal(list.filter((n) => n.conversationId === direct.id && !n.isRead && !n.readAt).length, 0);
    await bora.context().close();
  });
});
