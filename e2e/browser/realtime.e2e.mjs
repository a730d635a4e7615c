// The live connection against the local service's hub: it comes up after sign-in (the banner
// goes away), and a lost connection shows the banner until the user reconnects.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));

describe('hub connection', () => {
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

  it('connects after sign-in, joins the open server, and hides the banner', async () => {
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    const frames = [];
    page.on('websocket', (socket) => socket.on('framesent', (frame) => frames.push(String(frame.payload))));
    await page.goto(service.origin);
    await page.fill('input[name=identifier]', 'elif');
    await page.fill('input[name=password]', 'mirvest-demo');
    await page.click('.sign-in__submit');
    await page.waitForSelector('[data-channel]');
    await page.waitForSelector('.connection-banner', { state: 'detached' });
    const invoked = () => frames.flatMap((frame) => frame.split('\u001e')).filter(Boolean).map((record) => JSON.parse(record)).filter((r) => r.type === 1).map((r) => r.target);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.ok(invoked().includes('JoinServer'), JSON.stringify(invoked()));
    assert.ok(invoked().includes('Ping'));
    await context.close();
  });
});
