// The user panel and the settings window on the real host, signed in against the local service:
// launch at login switched from the application tab writes and removes the autostart entry, and
// the tray's presence menu and the panel's presence follow each other both ways. The tray menu
// is read and driven through the host's test hooks (MIRVEST_TEST_HOOKS=1).

import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { DEMO_PASSWORD } from '../support/demo.mjs';
import { startService } from '../support/service.mjs';
import { callHost } from './support/bridge.mjs';
import { makeUserFolders, startHost, startKeyringSession, startXvfb, waitFor } from './support/desktop.mjs';
import { signIn } from './support/interface.mjs';

const TEST_TIMEOUT = 240000;
const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../build/ui/dist', import.meta.url));

const click = (page, selector) =>
  page.evaluate(`(() => {
    const node = document.querySelector(${JSON.stringify(selector)});
    if (!node) throw new Error('missing ' + ${JSON.stringify(selector)});
    node.click();
  })()`);

const attribute = (page, selector, name) =>
  page.evaluate(`document.querySelector(${JSON.stringify(selector)})?.getAttribute(${JSON.stringify(name)}) ?? null`);

/** The presence the tray menu marks, read through the host's test hook. */
async function trayPresence(page) {
  const { ok, payload } = await callHost(page, 'facility', 'test.trayMenu');
  assert.equal(ok, true, JSON.stringify(payload));
  const submenu = payload.items.find((item) => item.items);
  return submenu.items.filter((item) => item.checked).map((item) => item.id.replace('presence_', ''));
}

describe('user panel and settings window in the desktop app', () => {
  let x;
  let service;
  let folders;
  let keyring;
  let host;
  let page;

  before(async () => {
    x = await startXvfb();
    service = await startService({ port: 8787, seed: 'demo', uiDir: dist });
    folders = await makeUserFolders();
    keyring = await startKeyringSession(folders);
    host = await startHost({ x, folders, env: { DBUS_SESSION_BUS_ADDRESS: keyring.address, MIRVEST_TEST_HOOKS: '1' } });
    page = await host.page();
    await signIn(page, 'ada', DEMO_PASSWORD);
    await waitFor('the user panel', () => page.evaluate(`!!document.querySelector('[data-user-panel]')`), { timeoutMs: 60000 });
  });

  after(async () => {
    page?.close();
    await host?.stop();
    await keyring?.stop();
    await folders?.remove();
    await service?.stop();
    await x?.stop();
  });

  test(
    'launch at login switched in the application tab writes and removes the autostart entry',
    { timeout: TEST_TIMEOUT },
    async () => {
      const autostartFolder = path.join(folders.XDG_CONFIG_HOME, 'autostart');
      const entries = async () =>
        existsSync(autostartFolder) ? (await readdir(autostartFolder)).filter((f) => f.endsWith('.desktop')) : [];
      assert.deepEqual(await entries(), []);

      await click(page, '[data-action=open-settings]');
      await waitFor('the settings window', () => page.evaluate(`!!document.querySelector('[data-settings-nav=app]')`), {
        timeoutMs: 30000,
      });
      await click(page, '[data-settings-nav=app]');
      const toggle = '[data-switch=autostart]';
      await waitFor(
        'the switch to read the host',
        () => page.evaluate(`document.querySelector('${toggle}')?.disabled === false`),
        {
          timeoutMs: 30000,
        },
      );
      assert.equal(await attribute(page, toggle, 'aria-checked'), 'false');

      await click(page, toggle);
      await waitFor('the autostart entry', async () => (await entries()).length === 1, { timeoutMs: 30000 });
      const [entry] = await entries();
      const content = await readFile(path.join(autostartFolder, entry), 'utf8');
      assert.match(content, /^Exec=.*--hidden/m);
      await waitFor('the switch on', async () => (await attribute(page, toggle, 'aria-checked')) === 'true', {
        timeoutMs: 30000,
      });

      await click(page, toggle);
      await waitFor('the entry removed', async () => (await entries()).length === 0, { timeoutMs: 30000 });
      await waitFor('the switch off', async () => (await attribute(page, toggle, 'aria-checked')) === 'false', {
        timeoutMs: 30000,
      });
      await click(page, '[data-action=close-settings]');
    },
  );

  test('the tray presence menu and the panel agree after a change on either side', { timeout: TEST_TIMEOUT }, async () => {
    await waitFor('the tray to follow the signed-in panel', async () => (await trayPresence(page)).join() === 'online', {
      timeoutMs: 30000,
    });

    await callHost(page, 'facility', 'test.trayMenuItem', { id: 'presence_dnd' });
    await waitFor(
      'the panel to show the tray choice',
      async () => (await attribute(page, '[data-user-panel]', 'data-presence')) === 'dnd',
      {
        timeoutMs: 30000,
      },
    );
    assert.deepEqual(await trayPresence(page), ['dnd']);

    await click(page, '[data-action=presence-menu]');
    await click(page, '[data-presence-option=idle]');
    await waitFor('the tray to mark the panel choice', async () => (await trayPresence(page)).join() === 'idle', {
      timeoutMs: 30000,
    });
    await waitFor('the panel saved', async () => (await attribute(page, '[data-user-panel]', 'data-presence')) === 'idle', {
      timeoutMs: 30000,
    });
  });
});
