// Registration, sign-in and handoff in a plain browser against the local service, which also
// serves the built interface (same origin).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';

const BAN_TEXT = 'This account is restricted across the platform.';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));

describe('session against the local service', () => {
  let service;
  let browser;

  before(async () => {
    service = await startService({ uiDir: dist });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  async function openPage(path = '/') {
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    const requests = [];
    page.on('request', (request) => requests.push(new URL(request.url()).pathname));
    await page.goto(service.origin + path);
    await page.waitForSelector('[data-stage]');
    return { page, context, requests };
  }

  const stage = (page) => page.locator('[data-stage]').first().getAttribute('data-stage');

  async function register(username, email, password = 'correct horse') {
    const catalog = await service.call('GET', '/api/legal/catalog');
    const acceptedLegalDocuments = catalog.body.documents
      .filter((document) => document.requiredForRegistration)
      .map(({ slug, version }) => ({ slug, version }));
    const answer = await service.call('POST', '/api/auth/register', { username, email, password, acceptedLegalDocuments });
    assert.ok(answer.status >= 200 && answer.status < 300, JSON.stringify(answer.body));
  }

  it('registers a new account after every current agreement is accepted', async () => {
    const { page, context } = await openPage();
    await page.click('.sign-in__switch .link-button');
    await page.fill('input[name=username]', 'Ada.Lovelace');
    assert.equal(await page.inputValue('input[name=username]'), 'ada.lovelace');
    await page.fill('input[name=displayName]', '   ');
    await page.fill('input[name=email]', 'ada@example.org');
    await page.fill('input[name=password]', 'analytical engine');
    const boxes = page.locator('.legal input[type=checkbox]');
    await boxes.first().waitFor();
    const count = await boxes.count();
    assert.ok(count >= 1);

    // One agreement left unticked: the form refuses before anything is sent.
    for (let i = 0; i < count - 1; i += 1) await boxes.nth(i).check();
    await page.click('.sign-in__submit');
    assert.equal(
      await page.locator('.form-error').last().textContent(),
      'You must accept every current agreement to complete registration.',
    );

    await boxes.nth(count - 1).check();
    const sent = page.waitForRequest((request) => request.url().endsWith('/api/auth/register'));
    await page.click('.sign-in__submit');
    const body = JSON.parse((await sent).postData());
    assert.equal('displayName' in body, false);
    assert.equal(body.acceptedLegalDocuments.length, count);
    await page.waitForSelector('[data-stage=workspace]');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('user')));
    assert.equal(stored.username, 'ada.lovelace');
    await context.close();
  });

  it('refuses a registration whose agreement got a new version meanwhile, and accepts it once re-read', async () => {
    const { page, context } = await openPage();
    await page.click('.sign-in__switch .link-button');
    await page.fill('input[name=username]', 'margaret');
    await page.fill('input[name=email]', 'margaret@example.org');
    await page.fill('input[name=password]', 'apollo guidance');
    const boxes = page.locator('.legal input[type=checkbox]');
    await boxes.first().waitFor();
    for (let i = 0; i < (await boxes.count()); i += 1) await boxes.nth(i).check();

    const slug = (await service.call('GET', '/api/legal/catalog')).body.documents.find((d) => d.requiredForRegistration).slug;
    const published = await service.admin('POST', `/legal-documents/${slug}/version`, { version: '2099-01-01' });
    assert.ok(published.status < 300, JSON.stringify(published.body));
    await page.click('.sign-in__submit');
    await page.locator('.form-error').waitFor();
    assert.equal(await page.locator('.form-error').textContent(), 'You must accept the required agreements to register.');
    assert.equal(await stage(page), 'sign-in');

    // A fresh page reads the new catalogue: nothing is ticked until the new version is accepted.
    await page.reload();
    await page.click('.sign-in__switch .link-button');
    await boxes.first().waitFor();
    assert.equal(await page.locator('.legal input[type=checkbox]:checked').count(), 0);
    await context.close();
  });

  it('signs in by user name and by e-mail, shows the service text for a wrong password, and survives a reload', async () => {
    await register('grace', 'grace@example.org');
    for (const identifier of ['grace', 'grace@example.org']) {
      const { page, context } = await openPage();
      await page.fill('input[name=identifier]', identifier);
      await page.fill('input[name=password]', 'wrong password');
      await page.click('.sign-in__submit');
      const error = page.locator('.form-error');
      await error.waitFor();
      assert.equal(await error.textContent(), 'The username or password is incorrect.');
      assert.equal(await stage(page), 'sign-in');

      await page.fill('input[name=password]', 'correct horse');
      await page.click('.sign-in__submit');
      await page.waitForSelector('[data-stage=workspace]');
      await page.reload();
      // Past the loading stage: either the session came back, or it was lost.
      await page.waitForSelector('[data-stage=workspace], [data-stage=sign-in]');
      assert.equal(await stage(page), 'workspace');
      await context.close();
    }
  });

  it('signs in once with a handoff code from the page address', async () => {
    await register('linus', 'linus@example.org');
    const minted = await service.admin('POST', '/handoff-codes', { username: 'linus' });
    assert.ok(minted.status >= 200 && minted.status < 300, JSON.stringify(minted.body));
    const { page, context, requests } = await openPage(`/?code=${encodeURIComponent(minted.body.code)}`);
    await page.waitForSelector('[data-stage=workspace]');
    assert.equal(new URL(page.url()).search, '');
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('user')).username), 'linus');
    await page.reload();
    await page.waitForSelector('[data-stage=workspace]');
    assert.equal(requests.filter((path) => path === '/api/auth/handoff/exchange').length, 1);
    await context.close();
  });

  it('a platform ban with the workspace open signs out at once, and signing in again is refused', async () => {
    await register('mary', 'mary@example.org');
    const { page, context } = await openPage();
    await page.fill('input[name=identifier]', 'mary');
    await page.fill('input[name=password]', 'correct horse');
    await page.click('.sign-in__submit');
    await page.waitForSelector('[data-stage=workspace]');
    // Live: the hub connection is up, so the ban can reach the page without any call of its own.
    await page.waitForFunction(() => document.querySelector('.connection-banner') === null);

    const banned = await service.admin('POST', '/users/mary/platform-ban');
    assert.equal(banned.status, 200, JSON.stringify(banned.body));
    await page.waitForSelector('[data-stage=sign-in]', { timeout: 15000 });
    assert.equal(await page.evaluate(() => localStorage.getItem('accessToken') ?? localStorage.getItem('user')), null);
    // The page it lands on says why.
    assert.equal(await page.locator('.form-error').textContent({ timeout: 5000 }), BAN_TEXT);

    // Signing in again is refused with the ban and leaves the page signed out.
    await page.fill('input[name=identifier]', 'mary');
    await page.fill('input[name=password]', 'correct horse');
    const reloaded = page.waitForEvent('load', { timeout: 15000 });
    const [refusal] = await Promise.all([
      page.waitForResponse((response) => new URL(response.url()).pathname === '/api/auth/login'),
      page.click('.sign-in__submit'),
    ]);
    // The client reloads itself on a platform-wide refusal, so the answer's body is gone by now.
    assert.equal(refusal.status(), 403);
    await page.waitForSelector('[data-stage=sign-in]');
    assert.equal(await page.evaluate(() => localStorage.getItem('accessToken') ?? localStorage.getItem('user')), null);
    // The reload keeps the reason, and shows it once: the next load of the page is a plain form.
    await reloaded;
    await page.waitForSelector('[data-stage=sign-in] .form-error');
    assert.equal(await page.locator('.form-error').textContent(), BAN_TEXT);
    await page.reload();
    await page.waitForSelector('[data-stage=sign-in]');
    assert.equal(await page.locator('.form-error').count(), 0);
    await context.close();
  });
});

describe('keeping the session fresh', () => {
  let service;
  let browser;

  before(async () => {
    // Access tokens that expire at once: every request of the client needs a fresh one.
    service = await startService({ uiDir: dist, accessTokenTtl: 2 });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  async function signedInPage(username) {
    const catalog = await service.call('GET', '/api/legal/catalog');
    const acceptedLegalDocuments = catalog.body.documents
      .filter((document) => document.requiredForRegistration)
      .map(({ slug, version }) => ({ slug, version }));
    const registered = await service.call('POST', '/api/auth/register', {
      username,
      email: `${username}@example.org`,
      password: 'correct horse',
      acceptedLegalDocuments,
    });
    assert.ok(registered.status < 300, JSON.stringify(registered.body));
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    const requests = [];
    page.on('request', (request) => requests.push(new URL(request.url()).pathname));
    await page.goto(service.origin);
    await page.fill('input[name=identifier]', username);
    await page.fill('input[name=password]', 'correct horse');
    await page.click('.sign-in__submit');
    await page.waitForSelector('[data-stage=workspace]');
    return { page, context, requests };
  }

  it('refreshes an expired access token without the user noticing', async () => {
    const { page, context, requests } = await signedInPage('katherine');
    const before = await page.evaluate(() => localStorage.getItem('refreshToken'));
    await new Promise((resolve) => setTimeout(resolve, 2500));
    requests.length = 0;
    await page.reload();
    await page.waitForSelector('[data-stage=workspace]');
    assert.ok(requests.includes('/api/auth/refresh'));
    assert.notEqual(await page.evaluate(() => localStorage.getItem('refreshToken')), before);
    await context.close();
  });

  it('returns to the sign-in page once the refresh token is revoked', async () => {
    const { page, context } = await signedInPage('dorothy');
    const revoked = await service.admin('POST', '/users/dorothy/revoke-sessions');
    assert.ok(revoked.status < 300, JSON.stringify(revoked.body));
    await new Promise((resolve) => setTimeout(resolve, 2500));
    // The client reloads itself once the refusal arrives: only wait for this navigation to start.
    await page.reload({ waitUntil: 'commit' });
    await page.waitForSelector('[data-stage=sign-in]');
    assert.equal(await page.evaluate(() => localStorage.getItem('accessToken') ?? localStorage.getItem('user')), null);
    await context.close();
  });
});
