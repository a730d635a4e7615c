// The tray's presence menu on the real host: its items and labels, the interface's
// synchronisation, the menu's actions and the icon's primary click. The menu is read and
// driven through the host's test hooks (MIRVEST_TEST_HOOKS=1), which act on the same menu the
// tray shows.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { callHost, hostEvents, waitForRootView } from './support/bridge.mjs';
import { makeUserFolders, startHost, startXvfb, visibleMainWindows, waitFor } from './support/desktop.mjs';

const TEST_TIMEOUT = 90000;

/** The menu as plain values: { id: { label, enabled, checked } } plus the submenu's state. */
async function readMenu(page) {
  const { ok, payload } = await callHost(page, 'facility', 'test.trayMenu');
  assert.equal(ok, true, JSON.stringify(payload));
  const items = {};
  for (const item of payload.items) {
    if (item.separator) continue;
    if (item.items) {
      items.presenceMenu = { label: item.label, enabled: item.enabled };
      for (const child of item.items) items[child.id] = { label: child.label, enabled: child.enabled, checked: child.checked };
    } else {
      items[item.id] = { label: item.label, enabled: item.enabled };
    }
  }
  return { ...payload, menu: items, order: payload.items.map((i) => (i.separator ? '---' : i.items ? 'submenu' : i.id)) };
}

const checkedPresence = (menu) =>
  ['online', 'idle', 'dnd', 'offline'].filter((value) => menu[`presence_${value}`].checked);

let x;
let folders;
let host;
let page;
before(async () => {
  x = await startXvfb();
  folders = await makeUserFolders();
  host = await startHost({ x, folders, env: { MIRVEST_TEST_HOOKS: '1' } });
  page = await host.page();
  await waitForRootView(page);
});
after(async () => {
  page?.close();
  await host?.stop();
  await folders?.remove();
  await x?.stop();
});

describe('the tray menu', () => {
  test('starts signed out with the fixed Turkish items', { timeout: TEST_TIMEOUT }, async () => {
    const { menu, order, tooltip } = await readMenu(page);
    assert.equal(tooltip, 'Mirvest');
    assert.deepEqual(order, ['show', 'submenu', '---', 'logout', 'quit']);
    assert.deepEqual(menu, {
      show: { label: "Mirvest'i Göster", enabled: true },
      presenceMenu: { label: 'Durum değiştir', enabled: false },
      presence_online: { label: 'Çevrim içi', enabled: true, checked: true },
      presence_idle: { label: 'Dışarıda', enabled: true, checked: false },
      presence_dnd: { label: 'Meşgul', enabled: true, checked: false },
      presence_offline: { label: 'Çevrim dışı', enabled: true, checked: false },
      logout: { label: 'Çıkış yap', enabled: false },
      quit: { label: 'Uygulamayı kapat', enabled: true },
    });
  });

  test('sync_tray_menu_state sets the enabled items and exactly one mark', { timeout: TEST_TIMEOUT }, async () => {
    const cases = [
      [{ isAuthenticated: true, presencePreference: 'idle' }, true, ['idle']],
      [{ isAuthenticated: false, presencePreference: 'dnd' }, false, ['dnd']],
      [{ isAuthenticated: true, presencePreference: '' }, true, ['online']],
      [{ isAuthenticated: true, presencePreference: 'offline' }, true, ['offline']],
    ];
    for (const [args, enabled, marks] of cases) {
      assert.deepEqual(await callHost(page, 'invoke', 'sync_tray_menu_state', args), { ok: true, payload: null });
      const { menu } = await readMenu(page);
      assert.equal(menu.presenceMenu.enabled, enabled, JSON.stringify(args));
      assert.equal(menu.logout.enabled, enabled, JSON.stringify(args));
      assert.deepEqual(checkedPresence(menu), marks, JSON.stringify(args));
    }
  });

  test('a presence item marks itself, tells the interface, and the interface syncs back', { timeout: TEST_TIMEOUT }, async () => {
    await hostEvents(page); // listen from here on
    // As if signed in, so the interface's own sync (signed out) is visible when it comes.
    await callHost(page, 'invoke', 'sync_tray_menu_state', { isAuthenticated: true, presencePreference: 'online' });
    await callHost(page, 'facility', 'test.trayMenuItem', { id: 'presence_dnd' });
    const event = await waitFor('the tray action event', async () =>
      (await hostEvents(page)).find((e) => e.name === 'mirvest://tray-action' && e.payload.presence === 'dnd'),
    );
    assert.deepEqual(event.payload, { kind: 'setPresence', presence: 'dnd' });
    // The interface stored the preference and pushed its state: signed out, "dnd".
    const { menu } = await waitFor('the interface to sync the tray', async () => {
      const state = await readMenu(page);
      return !state.menu.presenceMenu.enabled && state;
    });
    assert.deepEqual(checkedPresence(menu), ['dnd']);
    assert.equal(await page.evaluate(`localStorage.getItem('presencePreference')`), 'dnd');

    // The already checked item stays checked and still reports.
    const before = (await hostEvents(page)).length;
    await callHost(page, 'facility', 'test.trayMenuItem', { id: 'presence_dnd' });
    assert.deepEqual(checkedPresence((await readMenu(page)).menu), ['dnd']);
    await waitFor('a second event', async () => (await hostEvents(page)).length > before);
  });

  test('logout reports to the interface, whose sign-out resets the marks', { timeout: TEST_TIMEOUT }, async () => {
    await callHost(page, 'facility', 'test.trayMenuItem', { id: 'logout' });
    const event = await waitFor('the logout event', async () =>
      (await hostEvents(page)).find((e) => e.name === 'mirvest://tray-action' && e.payload.kind === 'logout'),
    );
    assert.deepEqual(event.payload, { kind: 'logout' });
    // The host leaves the menu alone; the interface signs out, which resets the preference,
    // and pushes the signed-out state with "online".
    const { menu } = await waitFor('the interface to sync after signing out', async () => {
      const state = await readMenu(page);
      return state.menu.presence_online.checked && state;
    });
    assert.deepEqual(checkedPresence(menu), ['online']);
    assert.equal(menu.logout.enabled, false);
  });

  test('the primary click toggles the window; "show" brings it back', { timeout: TEST_TIMEOUT }, async () => {
    const pid = host.child.pid;
    await waitFor('a visible window', async () => (await visibleMainWindows(x, pid)).length === 1);
    await callHost(page, 'facility', 'test.trayClick');
    await waitFor('the window to hide', async () => (await visibleMainWindows(x, pid)).length === 0);
    await callHost(page, 'facility', 'test.trayClick');
    await waitFor('the window to show', async () => (await visibleMainWindows(x, pid)).length === 1);
    await callHost(page, 'facility', 'window.close');
    await waitFor('the window to hide', async () => (await visibleMainWindows(x, pid)).length === 0);
    await callHost(page, 'facility', 'test.trayMenuItem', { id: 'show' });
    await waitFor('the window to show', async () => (await visibleMainWindows(x, pid)).length === 1);
  });

  test('"quit" ends the process with exit code 0', { timeout: TEST_TIMEOUT }, async () => {
    callHost(page, 'facility', 'test.trayMenuItem', { id: 'quit' }).catch(() => {});
    assert.deepEqual(await host.exit(), { code: 0, signal: null });
  });
});
