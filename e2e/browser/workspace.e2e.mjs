// The signed-in start against the local service with its demo community.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));

describe('workspace start-up', () => {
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

  async function signIn(username, password, { blockNotifications = false } = {}) {
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    if (blockNotifications) await page.route('**/api/notifications**', (route) => route.abort('connectionreset'));
    await page.goto(service.origin);
    await page.fill('input[name=identifier]', username);
    await page.fill('input[name=password]', password);
    const stages = [];
    await page.exposeFunction('__stage', (stage) => stages.push(stage));
    await page.evaluate(() => {
      new MutationObserver(() => {
        const stage = document.querySelector('[data-stage]')?.getAttribute('data-stage');
        if (stage) window.__stage(stage);
      }).observe(document.body, { subtree: true, childList: true });
    });
    await page.click('.sign-in__submit');
    await page.waitForSelector('[data-stage=workspace]');
    return { page, context, stages };
  }

  it('shows the loading screen, then the first server at its first text channel', async () => {
    const { page, context, stages } = await signIn('bora', 'mirvest-demo');
    await page.waitForSelector('[data-channel]');
    assert.ok(stages.includes('workspace-loading'));
    assert.equal(await page.locator('.workspace__server-name').textContent(), 'Mirvest Lounge');
    assert.equal(await page.locator('.workspace__channel-name').textContent(), '#general');
    await context.close();
  });

  it('opens the workspace even when the notification reads fail', async () => {
    const { page, context } = await signIn('deniz', 'mirvest-demo', { blockNotifications: true });
    await page.waitForSelector('[data-channel]');
    assert.equal(await page.locator('.workspace__server-name').textContent(), 'Mirvest Lounge');
    await context.close();
  });

  it('shows the empty state to a user without servers', async () => {
    const catalog = await service.call('GET', '/api/legal/catalog');
    const acceptedLegalDocuments = catalog.body.documents
      .filter((document) => document.requiredForRegistration)
      .map(({ slug, version }) => ({ slug, version }));
    const registered = await service.call('POST', '/api/auth/register', {
      username: 'newcomer',
      email: 'newcomer@example.org',
      password: 'first steps',
      acceptedLegalDocuments,
    });
    assert.ok(registered.status < 300, JSON.stringify(registered.body));
    const { page, context } = await signIn('newcomer', 'first steps');
    assert.equal(await page.locator('.workspace__empty h1').textContent(), 'You do not have a workspace yet');
    // Its button opens the create and join window; a created server joins the dock.
    await page.locator('.workspace__empty button', { hasText: 'Add server' }).click();
    await page.fill('input[name=serverName]', 'First Steps');
    await page.click('.server-create [data-action=submit]');
    await page.locator('.rail [data-rail-server][aria-label="First Steps"]').waitFor();
    await page.locator('.server-create').waitFor({ state: 'detached' });
    await context.close();
  });

  it('says why and offers a retry when the workspace code cannot be fetched, and the retry brings it', async () => {
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    const chunk = /\/assets\/WorkspacePage-[^/]*\.js$/;
    await page.route(chunk, (route) => route.abort('connectionreset'));
    await page.goto(service.origin);
    await page.fill('input[name=identifier]', 'bora');
    await page.fill('input[name=password]', 'mirvest-demo');
    await page.click('.sign-in__submit');
    const failure = page.locator('[data-load-failure]');
    await failure.waitFor();
    assert.equal(
      await failure.locator('p').textContent(),
      'The server could not be reached. Check your connection and try again.',
    );
    // The title bar stays, so the window can still be moved and closed.
    assert.equal(await page.locator('.title-bar__name').textContent(), 'Mirvest');
    await page.unroute(chunk);
    await failure.getByRole('button', { name: 'Retry' }).click();
    await page.waitForSelector('[data-channel]');
    await context.close();
  });
});
