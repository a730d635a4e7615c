// The demo community's members: as REST callers, for preparing what a browser test then looks at,
// and signed in on a page of a browser.
import assert from 'node:assert/strict';

export const DEMO_PASSWORD = 'mirvest-demo';

/** A signed-in REST caller with the first server's channels and roles at hand. */
export async function restAs(service, username) {
  const login = await service.call('POST', '/api/auth/login', { identifier: username, password: DEMO_PASSWORD });
  assert.equal(login.status, 200, JSON.stringify(login.body));
  const headers = { Authorization: `Bearer ${login.body.accessToken}` };
  const call = async (method, path, body) => {
    const answer = await service.call(method, `/api${path}`, body, headers);
    assert.ok(answer.status < 300, `${method} ${path}: ${answer.status} ${JSON.stringify(answer.body)}`);
    return answer.body;
  };
  const [lounge] = await call('GET', '/servers');
  const channels = await call('GET', `/servers/${lounge.id}/channels`);
  const roles = await call('GET', `/servers/${lounge.id}/roles`);
  return {
    call,
    lounge,
    channels,
    user: login.body.user,
    channel: (name) => channels.find((item) => item.name === name),
    role: (name) => roles.find((item) => item.name === name),
  };
}

/**
 * A new context of `browser` signed in as `username`; `initScript` runs before the interface
 * loads; `settings` are stored as the user's settings before signing in.
 */
export async function signInAs(browser, origin, username, { initScript, settings, timeout = 60000 } = {}) {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1400, height: 900 } });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  page.setDefaultTimeout(timeout);
  page.on('pageerror', (error) => console.error(`[${username}]`, error.message));
  page.on('console', (message) => {
    // The interface's own tagged lines ("[voice] …") say why a step failed.
    if (message.text().startsWith('[')) console.error(`[${username}] ${message.text()}`);
  });
  await page.goto(origin);
  if (settings) {
    await page.evaluate(
      (value) => localStorage.setItem('mirvest-settings', JSON.stringify({ state: value, version: 0 })),
      settings,
    );
    await page.reload();
  }
  await page.fill('input[name=identifier]', username);
  await page.fill('input[name=password]', DEMO_PASSWORD);
  await page.click('.sign-in__submit');
  await page.waitForSelector('[data-channel-row]');
  return { page, context };
}
