// Files and message actions between two members against the local service: an image picked and a
// PDF dropped, seen live by the other with a preview and a download of the same bytes; a
// reaction, a pin and an unpin seen live; a search that jumps to the message; a report twice.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';
import { DEMO_PASSWORD as PASSWORD } from '../support/demo.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
const WAIT = { timeout: 30000 };

// A 1×1 PNG and a PDF-looking file with every byte value in it.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);
const PDF = Buffer.concat([Buffer.from('%PDF-1.4\n'), Buffer.from(Array.from({ length: 4096 }, (_, i) => i % 256))]);

async function signIn(browser, service, username) {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1400, height: 900 }, acceptDownloads: true });
  const page = await context.newPage();
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(service.origin);
  await page.fill('input[name=identifier]', username);
  await page.fill('input[name=password]', PASSWORD);
  await page.click('.sign-in__submit');
  await page.waitForSelector('[data-channel-view]', WAIT);
  return { page, context };
}

const row = (page, text) => page.locator('article.message').filter({ has: page.locator('.message__content', { hasText: text }) });
const toast = (page, text) => page.locator('.toast__message', { hasText: text });

/** Drops files on the channel panel the way a file manager does: enter, over, drop. */
async function dropFiles(page, files) {
  const data = await page.evaluateHandle((list) => {
    const transfer = new DataTransfer();
    for (const { name, type, bytes } of list) transfer.items.add(new File([new Uint8Array(bytes)], name, { type }));
    return transfer;
  }, files);
  const panel = page.locator('[data-channel-view]');
  await panel.dispatchEvent('dragenter', { dataTransfer: data });
  await page.locator('[data-drop-overlay]', { hasText: 'Drop files' }).waitFor(WAIT);
  await panel.dispatchEvent('dragover', { dataTransfer: data });
  await panel.dispatchEvent('drop', { dataTransfer: data });
  await page.locator('[data-drop-overlay]').waitFor({ state: 'detached', ...WAIT });
}

describe('files and actions on messages between two members', () => {
  let service;
  let browser;
  let ada;
  let bora;
  const text = 'files for review quokka';

  before(async () => {
    service = await startService({ uiDir: dist, seed: 'demo' });
    browser = await launchBrowser();
    ada = await signIn(browser, service, 'ada');
    bora = await signIn(browser, service, 'bora');
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  it('an image picked and a PDF dropped arrive live; the other previews the image and downloads the same PDF bytes', async () => {
    const { page } = ada;
    await page.locator('[data-attach-input]').setInputFiles({ name: 'pixel.png', mimeType: 'image/png', buffer: PNG });
    await dropFiles(page, [{ name: 'report.pdf', type: 'application/pdf', bytes: [...PDF] }]);
    const pending = page.getByRole('group', { name: 'Attachments', exact: true });
    await pending.locator('[data-pending-file="pixel.png"] img').waitFor(WAIT);
    await pending.locator('[data-pending-file="report.pdf"]').waitFor(WAIT);
    await page.locator('.composer textarea').fill(text);
    await page.locator('.composer textarea').press('Enter');
    await pending.waitFor({ state: 'detached', ...WAIT });

    const seen = row(bora.page, text);
    await seen.waitFor(WAIT);
    const files = seen.getByRole('group', { name: 'Message attachments' });
    const thumbnail = files.getByRole('button', { name: 'Preview image pixel.png' });
    await thumbnail.waitFor(WAIT);
    // The thumbnail switches to the short-lived address and the picture loads from it.
    await bora.page.waitForFunction(
      () => {
        const image = document.querySelector('.attachment--image img');
        return !!image && image.src.includes('signature=') && image.complete && image.naturalWidth === 1;
      },
      null,
      WAIT,
    );
    await thumbnail.click();
    const preview = bora.page.getByRole('dialog', { name: 'pixel.png preview' });
    await preview.waitFor(WAIT);
    await bora.page.keyboard.press('Escape');
    await preview.waitFor({ state: 'detached', ...WAIT });

    const card = files.locator('[data-attachment-card="report.pdf"]');
    const download = bora.page.waitForEvent('download', WAIT);
    await card.getByRole('button', { name: 'Download' }).click();
    const saved = await download;
    assert.equal(saved.suggestedFilename(), 'report.pdf');
    assert.deepEqual(await readFile(await saved.path()), PDF);
    await toast(bora.page, 'Download started').waitFor(WAIT);
  });

  it('a reaction, a pin and an unpin are seen live by the other', async () => {
    const theirs = row(bora.page, text);
    await theirs.hover();
    await theirs.getByRole('button', { name: 'Add reaction' }).click();
    const picker = bora.page.locator('[data-reaction-picker]');
    await picker.waitFor(WAIT);
    await picker.getByPlaceholder('Search emojis').fill('party popper');
    await picker.getByRole('button', { name: 'React with 🎉' }).click();
    await picker.waitFor({ state: 'detached', ...WAIT });
    await row(ada.page, text).getByRole('button', { name: '🎉 ile tepki verildi, 1 kişi' }).waitFor(WAIT);

    const mine = row(ada.page, text);
    await mine.hover();
    await mine.getByRole('button', { name: 'Pin message' }).click();
    await theirs.locator('.message__pinned').waitFor(WAIT);
    await mine.hover();
    await mine.getByRole('button', { name: 'Remove message from pins' }).click();
    await theirs.locator('.message__pinned').waitFor({ state: 'detached', ...WAIT });
  });

  it('a search finds the message and the jump lands on it', async () => {
    const { page } = bora;
    const field = page.getByRole('searchbox', { name: 'Search messages' });
    await field.fill('qu');
    await page.locator('[data-search-panel]', { hasText: 'Type at least 3 characters.' }).waitFor(WAIT);
    await field.fill('quokka');
    const result = page.locator('[data-search-result]').first();
    await result.waitFor(WAIT);
    const id = await result.getAttribute('data-search-result');
    await result.click();
    await page.locator('[data-search-panel]').waitFor({ state: 'detached', ...WAIT });
    await page.locator(`article.message[data-message-id="${id}"].message--highlighted`).waitFor(WAIT);
  });

  it('a report is sent once; the second is answered as already reported', async () => {
    const { page } = bora;
    for (const answer of ['Message reported', 'You already reported this message']) {
      const theirs = row(page, text);
      await theirs.hover();
      await theirs.getByRole('button', { name: 'Report message' }).click();
      const dialog = page.locator('[data-report-dialog]');
      await dialog.locator('textarea').fill('x'.repeat(600));
      assert.equal((await dialog.locator('textarea').inputValue()).length, 500);
      await dialog.getByRole('button', { name: 'Send report' }).click();
      await toast(page, answer).waitFor(WAIT);
      await dialog.waitFor({ state: 'detached', ...WAIT });
    }
  });
});
