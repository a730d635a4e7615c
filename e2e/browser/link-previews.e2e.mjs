// Link previews while composing, between two members against the local service, which reads the
// pages from a small server of this test on loopback: Ada types a link, sees the loading card and
// then the page's card, sends, and Bora sees the card under the message live; a dismissed
// preview is sent suppressed and arrives without a card; the same in a direct conversation.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';
import { restAs, signInAs } from '../support/demo.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
const WAIT = { timeout: 30000 };
// The pages answer late, so that the loading card stays up long enough to be seen.
const PAGE_DELAY_MS = 1500;

const PAGES = {
  '/lab': { title: 'Lab &amp; Bench', description: 'Tools for makers', site: 'Bench' },
  '/quiet': { title: 'Quiet page', description: 'Nobody should see this card', site: 'Quiet' },
  '/chat': { title: 'Chat notes', description: 'Written between two', site: 'Notes' },
};

function pageHtml({ title, description, site }) {
  return `<!doctype html><html><head><title>plain</title>
<meta property="og:title" content="${title}">
<meta property="og:description" content="${description}">
<meta property="og:site_name" content="${site}">
</head><body>page</body></html>`;
}

const signIn = async (browser, service, username) => (await signInAs(browser, service.origin, username)).page;

const row = (page, text) => page.locator('article.message').filter({ has: page.locator('.message__content', { hasText: text }) });
const LOADING_TITLE = 'Bağlantı önizlemesi hazırlanıyor';
const LOADING_DESCRIPTION = 'Sayfa bilgileri yükleniyor...';
const DISMISS = 'Bağlantı önizlemesini gizle';

/** The body of the next message a page posts to `pathPart`. */
function nextSend(page, pathPart) {
  return page
    .waitForRequest((request) => request.method() === 'POST' && request.url().includes(pathPart), WAIT)
    .then((request) => request.postDataJSON());
}

/** Types a text with a link and waits through the loading card to the page's card. */
async function typeLink(page, composer, text, title) {
  await composer.fill(text);
  const card = page.locator('.composer__link-preview .link-card');
  await card.filter({ hasText: LOADING_TITLE }).filter({ hasText: LOADING_DESCRIPTION }).waitFor(WAIT);
  await card.filter({ hasText: title }).waitFor(WAIT);
  // One card, never a loading one beside the resolved one.
  assert.equal(await card.count(), 1);
  return card;
}

describe('link previews while composing', () => {
  let service;
  let pages;
  let site;
  let browser;
  let ada;
  let bora;

  before(async () => {
    pages = createServer((request, response) => {
      const page = PAGES[request.url];
      setTimeout(() => {
        if (!page) {
          response.writeHead(404, { 'Content-Type': 'text/plain' });
          response.end('missing');
          return;
        }
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(pageHtml(page));
      }, PAGE_DELAY_MS);
    });
    await new Promise((resolve) => pages.listen(0, '127.0.0.1', resolve));
    site = `http://127.0.0.1:${pages.address().port}`;
    service = await startService({ uiDir: dist, seed: 'demo', extraArgs: ['--link-previews-allow-loopback'] });
    browser = await launchBrowser();
    ada = await signIn(browser, service, 'ada');
    bora = await signIn(browser, service, 'bora');
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
    await new Promise((resolve) => pages?.close(resolve));
  });

  it('a link typed in a channel shows loading, then its card; the send carries it and Bora sees it live', async () => {
    const composer = ada.locator('.composer textarea');
    const text = `have a look (${site}/lab).`;
    await typeLink(ada, composer, text, 'Lab & Bench');
    const card = ada.locator('.composer__link-preview .link-card');
    for (const part of ['Bench', 'Tools for makers', `${site}/lab`]) await card.filter({ hasText: part }).waitFor(WAIT);

    const sent = nextSend(ada, '/messages');
    await composer.press('Enter');
    const body = await sent;
    assert.equal(body.linkPreview?.url, `${site}/lab`);
    assert.equal(body.suppressLinkPreview, undefined);
    // The text left the composer, and its card with it.
    await ada.locator('.composer__link-preview').waitFor({ state: 'detached', ...WAIT });

    const theirs = row(bora, 'have a look').locator('.link-card');
    await theirs.filter({ hasText: 'Lab & Bench' }).waitFor(WAIT);
    await theirs.filter({ hasText: 'Tools for makers' }).waitFor(WAIT);
    await row(ada, 'have a look').locator('.link-card', { hasText: 'Lab & Bench' }).waitFor(WAIT);
  });

  it('a dismissed preview is sent suppressed and arrives without a card', async () => {
    const composer = ada.locator('.composer textarea');
    const text = `quiet one ${site}/quiet please`;
    await typeLink(ada, composer, text, 'Quiet page');
    // The dismiss button is reached and pressed from the keyboard; the text keeps the focus after.
    const dismiss = ada.getByRole('button', { name: DISMISS });
    await dismiss.focus();
    await ada.keyboard.press('Enter');
    await ada.locator('.composer__link-preview').waitFor({ state: 'detached', ...WAIT });
    assert.equal(await composer.evaluate((element) => element === document.activeElement), true);
    // More typing with the same first link keeps it hidden.
    await composer.press('End');
    await composer.pressSequentially(' now');
    await ada.waitForTimeout(800);
    assert.equal(await ada.locator('.composer__link-preview').count(), 0);

    const sent = nextSend(ada, '/messages');
    await composer.press('Enter');
    const body = await sent;
    assert.equal(body.suppressLinkPreview, true);
    assert.equal(body.linkPreview, undefined);

    const theirs = row(bora, 'quiet one');
    await theirs.waitFor(WAIT);
    const channelId = await theirs.evaluate((element) =>
      element.closest('[data-channel-view]')?.getAttribute('data-channel-view'),
    );
    const people = await restAs(service, 'bora');
    const page = await people.call('GET', `/channels/${channelId}/messages?limit=5`);
    const stored = page.messages.find((message) => message.content.startsWith('quiet one'));
    assert.equal(stored.linkPreview, null);
    assert.equal(await theirs.locator('.link-card').count(), 0);
  });

  it('the conversation composer previews and sends the same way', async () => {
    const people = await restAs(service, 'bora');
    const conversations = await people.call('GET', '/conversations');
    const direct = conversations.find(
      (summary) => summary.type === 'direct' && summary.members.some((member) => member.username === 'ada'),
    );
    assert.ok(direct, 'the demo has a direct conversation between Ada and Bora');
    for (const page of [ada, bora]) {
      await page.click('[data-rail="home"]');
      await page.locator(`[data-conversation-entry="${direct.id}"]`).click();
      await page.locator(`[data-social-centre="${direct.id}"]`).waitFor(WAIT);
    }
    const composer = ada.locator('.composer--conversation textarea');
    await typeLink(ada, composer, `notes at ${site}/chat`, 'Chat notes');
    const sent = nextSend(ada, `/conversations/${direct.id}/messages`);
    await composer.press('Enter');
    assert.equal((await sent).linkPreview?.url, `${site}/chat`);
    const theirs = row(bora, 'notes at').locator('.link-card');
    await theirs.filter({ hasText: 'Chat notes' }).filter({ hasText: 'Written between two' }).waitFor(WAIT);
  });
});
