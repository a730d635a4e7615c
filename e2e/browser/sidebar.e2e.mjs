// The channel sidebar against the local service with its demo community: structure, channel
// management, drag reordering, what a plain member sees, and permission overrides.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));

describe('channel sidebar', () => {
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

  async function signIn(username) {
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    await page.goto(service.origin);
    await page.fill('input[name=identifier]', username);
    await page.fill('input[name=password]', 'mirvest-demo');
    await page.click('.sign-in__submit');
    await page.waitForSelector('[data-channel-row]');
    return { page, context };
  }

  /** The tree as text: top-level items in order, a category with its channels in brackets. */
  function tree(page) {
    return page.$eval('.channel-tree', (nav) =>
      Array.from(nav.children)
        .filter((node) => node.matches('.channel-category, .channel-entry'))
        .map((node) =>
          node.matches('.channel-category')
            ? `${node.querySelector('.channel-category__name').textContent}[${Array.from(node.querySelectorAll('[data-channel-row]'))
                .map((row) => row.dataset.channelName)
                .join(' ')}]`
            : node.querySelector('[data-channel-row]').dataset.channelName,
        )
        .join(' '),
    );
  }

  const row = (page, name) => page.locator(`[data-channel-row][data-channel-name="${name}"]`);

  /** The tree once it settles on `expected`: layout saves and read states arrive after the rows. */
  async function treeBecomes(page, expected, timeout = 10_000) {
    const deadline = Date.now() + timeout;
    let seen = await tree(page);
    while (seen !== expected && Date.now() < deadline) {
      await page.waitForTimeout(100);
      seen = await tree(page);
    }
    assert.equal(seen, expected);
  }

  async function openItemMenu(page, name, entry) {
    await row(page, name).click({ button: 'right' });
    await page.locator('.sidebar-menu--floating [role=menuitem]', { hasText: entry }).click();
  }

  /** Presses on one element, passes the drag threshold, then releases over another. */
  async function drag(page, from, onto) {
    const start = await from.boundingBox();
    await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
    await page.mouse.down();
    // Past the 6-pixel threshold first, so the slots open up before the target is measured.
    await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2 + 10, { steps: 3 });
    await page.waitForSelector('.drag-preview');
    const end = await onto.boundingBox();
    await page.mouse.move(end.x + end.width / 2, end.y + end.height / 2, { steps: 5 });
    const saved = page.waitForResponse((response) => response.url().endsWith('/channels/layout') && response.request().method() === 'PUT');
    await page.mouse.up();
    return saved;
  }

  const dragRowOnto = (page, from, onto) => drag(page, row(page, from), row(page, onto));

  it('shows the owner the whole structure and lets her create, rename, reorder and delete', async () => {
    const { page, context } = await signIn('ada');
    await treeBecomes(page, 'Text Channels[general announcements off-topic moderators] Voice Channels[General Gaming]');
    assert.equal(await page.locator('.workspace__server-name').textContent(), 'Mirvest Lounge');

    // Create: a new channel lands at the end of the top level and the layout is saved.
    await page.click('button[aria-label="Add channel"]');
    await page.fill('.sidebar-dialog input[name=name]', 'planning');
    await page.fill('.sidebar-dialog textarea[name=topic]', 'x'.repeat(130));
    assert.equal((await page.inputValue('.sidebar-dialog textarea[name=topic]')).length, 120);
    const placed = page.waitForResponse((response) => response.url().endsWith('/channels/layout'));
    await page.click('.sidebar-dialog button[type=submit]');
    assert.equal((await placed).status(), 204);
    await page.waitForSelector('.sidebar-dialog', { state: 'detached' });
    await treeBecomes(page, 'Text Channels[general announcements off-topic moderators] Voice Channels[General Gaming] planning');

    // Rename through the item menu.
    await openItemMenu(page, 'planning', 'Settings');
    await page.fill('.sidebar-dialog input[name=name]', 'roadmap');
    await page.click('.sidebar-dialog button[type=submit]');
    await row(page, 'roadmap').waitFor();
    assert.equal(await row(page, 'planning').count(), 0);

    // Within a category (dropped on a row: before it), into a category, and a category itself.
    assert.equal((await dragRowOnto(page, 'off-topic', 'announcements')).status(), 204);
    await treeBecomes(page, 'Text Channels[general off-topic announcements moderators] Voice Channels[General Gaming] roadmap');
    assert.equal((await dragRowOnto(page, 'roadmap', 'general')).status(), 204);
    const voiceHeader = page.locator('[data-category-header]', { hasText: 'Voice Channels' });
    assert.equal((await drag(page, voiceHeader, page.locator('.channel-tree > .drop-slot[data-drop-index="0"]'))).status(), 204);
    const expected = 'Voice Channels[General Gaming] Text Channels[roadmap general off-topic announcements moderators]';
    await treeBecomes(page, expected);

    await page.reload();
    await page.waitForSelector('[data-channel-row]');
    await treeBecomes(page, expected);

    // Delete asks first and says it cannot be undone.
    await openItemMenu(page, 'roadmap', 'Delete');
    assert.match(await page.locator('.sidebar-dialog').textContent(), /You cannot undo this action\./);
    await page.click('.sidebar-dialog .button--danger');
    await row(page, 'roadmap').waitFor({ state: 'detached' });

    // A message for the others to find unread.
    const announcements = await row(page, 'announcements').getAttribute('data-channel-row');
    const sent = await page.evaluate(async ([origin, channelId]) => {
      const response = await fetch(`${origin}/api/channels/${channelId}/messages`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${localStorage.getItem('accessToken')}` },
        body: JSON.stringify({ content: 'Lounge opens at nine', replyToMessageId: null, attachments: [] }),
      });
      return response.status;
    }, [service.origin, announcements]);
    assert.ok(sent < 300, `message send answered ${sent}`);
    await context.close();
  });

  it('puts back the service order when a layout save fails', async () => {
    const { page, context } = await signIn('ada');
    const before = await tree(page);
    await page.route('**/channels/layout', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{}' }));
    await dragRowOnto(page, 'moderators', 'general');
    await page.locator('.toast', { hasText: 'The channel order could not be saved.' }).waitFor();
    await treeBecomes(page, before);
    await context.close();
  });

  it('shows a plain member neither the hidden channel nor any management action', async () => {
    const { page, context } = await signIn('cem');
    const names = await page.$$eval('[data-channel-row]', (rows) => rows.map((r) => r.dataset.channelName));
    assert.ok(names.includes('general'));
    assert.ok(!names.includes('moderators'));
    assert.equal(await page.locator('.sidebar-toolbar__button').count(), 0);
    // Unread until opened.
    await page.waitForSelector('[data-channel-row][data-channel-name="announcements"].channel-row--unread', { timeout: 10_000 });
    assert.match(await row(page, 'announcements').getAttribute('class'), /channel-row--unread/);
    await row(page, 'announcements').click();
    assert.doesNotMatch(await row(page, 'announcements').getAttribute('class'), /channel-row--unread/);
    assert.equal(await page.locator('.workspace__channel-name').textContent(), '#announcements');
    await row(page, 'general').click({ button: 'right' });
    await page.locator('.sidebar-header__button').click();
    assert.deepEqual(await page.locator('.sidebar-menu [role=menuitem]').allTextContents(), ['Server preferences', 'Create invite', 'Leave server']);
    await page.keyboard.press('Escape');
    // Keyboard: arrows move along the rows, Enter on a header collapses it.
    await page.locator('[data-category-header]', { hasText: 'Text Channels' }).focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-channel-name')), 'general');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    assert.equal(await row(page, 'general').count(), 0);
    await context.close();
  });

  it('saves overrides the service then applies: Everyone, then roles, then the member', async () => {
    const { page, context } = await signIn('ada');
    // Everyone may no longer see off-topic.
    await openItemMenu(page, 'off-topic', 'Permissions');
    await page.locator('[data-override="everyone"]').waitFor();
    await page.check('[data-override="everyone"] [data-group=deny] input[name=deny-ViewChannel]');
    const savedOffTopic = page.waitForResponse((response) => response.url().endsWith('/permissions') && response.request().method() === 'PUT');
    await page.click('.sidebar-dialog .button--primary');
    assert.equal((await savedOffTopic).status(), 204);
    await page.waitForSelector('.sidebar-dialog', { state: 'detached' });

    // On #moderators the Moderators role beats Everyone; a rule for deniz beats his role.
    await openItemMenu(page, 'moderators', 'Permissions');
    await page.locator('.override-row').nth(1).waitFor();
    assert.deepEqual(await page.$$eval('.override-row strong', (labels) => labels.map((label) => label.textContent)), ['@everyone', 'Moderators']);
    await page.selectOption('select[name=member-rule]', { label: 'Deniz Kaya' });
    await page.click('.override-editor__pickers label:nth-child(2) button');
    await page.check('.override-row:nth-child(3) [data-group=deny] input[name=deny-ViewChannel]');
    const savedModerators = page.waitForResponse((response) => response.url().endsWith('/permissions') && response.request().method() === 'PUT');
    await page.click('.sidebar-dialog .button--primary');
    const body = JSON.parse((await savedModerators).request().postData());
    assert.deepEqual(
      body.overrides.map((rule) => [rule.targetType, rule.allowPermissions, rule.denyPermissions]),
      [
        ['Everyone', [], ['ViewChannel']],
        ['Role', ['ViewChannel'], []],
        ['Member', [], ['ViewChannel']],
      ],
    );
    await context.close();

    const visible = async (username) => {
      const session = await signIn(username);
      const names = await session.page.$$eval('[data-channel-row]', (rows) => rows.map((r) => r.dataset.channelName));
      await session.context.close();
      return names;
    };
    const cem = await visible('cem');
    assert.ok(!cem.includes('off-topic') && !cem.includes('moderators') && cem.includes('general'));
    const bora = await visible('bora');
    assert.ok(bora.includes('moderators') && !bora.includes('off-topic'));
    const deniz = await visible('deniz');
    assert.ok(!deniz.includes('moderators'));
  });

  it('creates, edits and reorders roles in the role editor', async () => {
    const { page, context } = await signIn('ada');
    await page.click('.sidebar-header__button');
    await page.click('.sidebar-menu [role=menuitem]:has-text("Server settings")');
    await page.click('[data-tab=roles]');
    await page.click('.role-list__create');
    await page.locator('.toast', { hasText: 'New role created' }).waitFor();
    await page.fill('input[name=role-name]', 'Helpers');
    await page.click('.role-editor__preset[aria-label="#3498DB"]');
    await page.check('input[name=permission-ManageMessages]');
    await page.click('.role-editor__form button[type=submit]');
    await page.locator('.toast', { hasText: 'Role updated' }).waitFor();
    assert.ok((await page.$$eval('.role-list__name', (names) => names.map((n) => n.textContent))).includes('Helpers'));

    // Dragging the new role above Moderators.
    const helpers = await page.locator('.role-list__item', { hasText: 'Helpers' }).boundingBox();
    await page.mouse.move(helpers.x + 10, helpers.y + helpers.height / 2);
    await page.mouse.down();
    await page.mouse.move(helpers.x + 10, helpers.y + helpers.height / 2 - 10, { steps: 3 });
    const slot = await page.locator('[data-role-slot="0"]').boundingBox();
    await page.mouse.move(slot.x + 10, slot.y + slot.height / 2, { steps: 3 });
    await page.mouse.up();
    await page.locator('.toast', { hasText: 'Role order updated' }).waitFor();
    assert.deepEqual((await page.$$eval('.role-list__name', (names) => names.map((n) => n.textContent))).slice(0, 2), ['Helpers', 'Moderators']);
    await context.close();
  });
});
