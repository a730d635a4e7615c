// Signing in inside the real desktop host: the page talks to the local service on the origin the
// build names (127.0.0.1:8787), the tokens go to the system keyring, and the next start of the
// program is signed in without asking again — with no token in any file of the web engine.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startService } from '../support/service.mjs';
import { callHost } from './support/bridge.mjs';
import { filesContaining } from './support/files.mjs';
import { makeUserFolders, startHost, startKeyringSession, startXvfb, waitFor } from './support/desktop.mjs';

const TEST_TIMEOUT = 180000;

/** Types into a form field the way a user does, so that the page's own handlers run. */
function fill(page, selector, value) {
  return page.evaluate(`(() => {
    const input = document.querySelector(${JSON.stringify(selector)});
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, ${JSON.stringify(value)});
    input.dispatchEvent(new Event('input', { bubbles: true }));
  })()`);
}

const stageOf = (page) => page.evaluate(`document.querySelector('[data-stage]')?.getAttribute('data-stage') ?? null`);

describe('signing in inside the desktop host', () => {
  let x;
  let service;
  let folders;
  let keyring;
  const hosts = [];

  before(async () => {
    x = await startXvfb();
    service = await startService({ port: 8787 });
    folders = await makeUserFolders();
    keyring = await startKeyringSession(folders);
  });

  after(async () => {
    for (const host of hosts) await host.stop();
    await keyring?.stop();
    await folders?.remove();
    await service?.stop();
    await x?.stop();
  });

  test('keeps the session across a restart in the keyring, never in the web engine\'s files', { timeout: TEST_TIMEOUT }, async () => {
    const catalog = await service.call('GET', '/api/legal/catalog');
    const acceptedLegalDocuments = catalog.body.documents
      .filter((d) => d.requiredForRegistration)
      .map(({ slug, version }) => ({ slug, version }));
    const registered = await service.call('POST', '/api/auth/register', {
      username: 'hedy',
      email: 'hedy@example.org',
      password: 'frequency hopping',
      acceptedLegalDocuments,
    });
    assert.ok(registered.status < 300, JSON.stringify(registered.body));

    const env = { DBUS_SESSION_BUS_ADDRESS: keyring.address };
    const first = await startHost({ x, folders, env });
    hosts.push(first);
    const page = await first.page();
    await waitFor('the sign-in page', async () => (await stageOf(page)) === 'sign-in');
    await fill(page, 'input[name=identifier]', 'hedy');
    await fill(page, 'input[name=password]', 'frequency hopping');
    await page.evaluate(`document.querySelector('.sign-in__submit').click()`);
    await waitFor('the workspace', async () => (await stageOf(page)) === 'workspace');
    const stored = await callHost(page, 'facility', 'secrets.read');
    assert.equal(stored.ok, true);
    assert.match(stored.payload.accessToken, /^[\w-]+\.[\w-]+\.[\w-]+$/);
    assert.ok(stored.payload.refreshToken);
    assert.equal(await page.evaluate(`localStorage.getItem('accessToken') ?? localStorage.getItem('refreshToken')`), null);
    page.close();
    first.child.kill('SIGTERM');
    await first.exit(30000);

    const second = await startHost({ x, folders, env });
    hosts.push(second);
    const again = await second.page();
    await waitFor('the workspace after a restart', async () => (await stageOf(again)) === 'workspace');
    again.close();
    second.child.kill('SIGTERM');
    await second.exit(30000);

    const needles = [stored.payload.accessToken, stored.payload.refreshToken];
    assert.deepEqual(await filesContaining(folders.root, needles), []);
  });
});
