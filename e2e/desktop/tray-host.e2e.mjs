// The tray icon in a real system tray: trayer, an XEmbed tray, on the test's X server. Without a
// session bus (the hosts of these tests get none) Qt docks its icon in the XEmbed tray, which
// reparents the icon's window into its panel; that is what these tests look for, and where they
// click.

import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';

import {
  clickWindow,
  hasProgram,
  makeUserFolders,
  startHost,
  startTrayer,
  startXvfb,
  trayIconsOf,
  visibleMainWindows,
  waitFor,
} from './support/desktop.mjs';

const TEST_TIMEOUT = 120000;
const missing = ['trayer', 'xwininfo', 'xdotool'].filter((name) => !hasProgram(name));
const skip = missing.length > 0 && `${missing.join(', ')} not installed (scripts/bootstrap installs them)`;

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

/** An X server and user folders of the test's own; taken down after the file's tests. */
async function desktop() {
  const x = await startXvfb();
  cleanups.push(() => x.stop());
  const folders = await makeUserFolders();
  cleanups.push(() => folders.remove());
  return { x, folders };
}

async function startTray(x) {
  const tray = await startTrayer(x);
  cleanups.push(() => tray.stop());
  return tray;
}

async function startPlainHost(x, folders) {
  const host = await startHost({ x, folders, debugging: false });
  cleanups.push(() => host.stop());
  return host;
}

// The host's one icon in the tray, once it is shown there (mapped, so that a click reaches it).
const oneIcon = (x, host) =>
  waitFor('the icon in the tray', async () => {
    assert.equal(host.alive(), true, host.output());
    const icons = await trayIconsOf(x, host.child.pid);
    if (icons.length !== 1) return false;
    const { stdout } = await x.xwininfo('-id', icons[0]);
    return /Map State: IsViewable/.test(stdout) && icons[0];
  });

/** Clicks the icon and waits for the window to be hidden (`visible` false) or shown. */
async function clickAndSee(x, host, icon, visible) {
  // Two clicks within the double-click interval (400 ms) make a double click, which the tray
  // ignores: space them like two separate clicks of a person.
  await new Promise((resolve) => setTimeout(resolve, 700));
  await clickWindow(x, icon);
  await waitFor(visible ? 'the window to show' : 'the window to hide', async () => {
    const windows = await visibleMainWindows(x, host.child.pid);
    return windows.length === (visible ? 1 : 0);
  });
}

describe('the tray icon in an XEmbed system tray', { skip }, () => {
  test('docks in a running tray, and a primary click on it toggles the window', { timeout: TEST_TIMEOUT }, async () => {
    const { x, folders } = await desktop();
    await startTray(x);
    const host = await startPlainHost(x, folders);
    const icon = await oneIcon(x, host);
    await waitFor('the window', async () => (await visibleMainWindows(x, host.child.pid)).length === 1);

    await clickAndSee(x, host, icon, false);
    await clickAndSee(x, host, icon, true);
    assert.equal(host.alive(), true);
  });

  test('docks in a tray that starts after the host, and again when the tray comes back', { timeout: TEST_TIMEOUT }, async () => {
    const { x, folders } = await desktop();
    const host = await startPlainHost(x, folders);
    // Up and shown, without any tray: not an error, the icon waits.
    await waitFor('the window', async () => (await visibleMainWindows(x, host.child.pid)).length === 1);

    const first = await startTray(x);
    await oneIcon(x, host);

    // The tray goes away (a panel restart); the host stays, and docks in the next one.
    await first.stop();
    assert.deepEqual(await trayIconsOf(x, host.child.pid), []);
    assert.equal(host.alive(), true, host.output());
    await startTray(x);
    const icon = await oneIcon(x, host);
    await clickAndSee(x, host, icon, false);
  });
});
