// The host's global shortcuts on X11 (Xvfb, keys typed through XTEST by xdotool): one press and
// one release per physical press, with lock keys on, after letting go of a modifier first, and
// nothing once unregistered; a combination another program holds is refused with a text.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { callHost, hostEvents, waitForRootView } from './support/bridge.mjs';
import { makeUserFolders, startHost, startXvfb, waitFor } from './support/desktop.mjs';

const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
const grabTool = process.env.MIRVEST_X11_GRAB_TOOL ?? path.join(repoRoot, 'build/host/tests/mirvest_x11_grab_key');
const TEST_TIMEOUT = 120000;

describe('global shortcuts of the desktop app', () => {
  let x;
  let folders;
  let host;
  let page;

  before(async () => {
    x = await startXvfb();
    folders = await makeUserFolders();
    host = await startHost({ x, folders });
    page = await host.page();
    await waitForRootView(page);
    await hostEvents(page); // the test's channel listens from here on
  });

  after(async () => {
    page?.close();
    await host?.stop();
    await folders?.remove();
    await x?.stop();
  });

  const shortcutEvents = async () =>
    (await hostEvents(page))
      .filter((event) => event.name === 'shortcut://event')
      .map((event) => `${event.payload.shortcut} ${event.payload.state}`);
  const key = (...args) => x.xdotool(...args);

  /** Holds the combination for a while (long enough for the key to repeat), then lets go in the given order. */
  async function pressAndRelease(keys, releaseOrder = [...keys].reverse()) {
    await key('keydown', keys.join('+'));
    await delay(900);
    for (const name of releaseOrder) await key('keyup', name);
  }

  test('a held combination reports one press and one release, whatever the lock keys', { timeout: TEST_TIMEOUT }, async () => {
    assert.deepEqual(await callHost(page, 'facility', 'shortcut.register', { shortcuts: ['Alt+Shift+V'] }), {
      ok: true,
      payload: null,
    });
    const cases = [
      { locks: [], release: ['v', 'shift', 'alt'] },
      { locks: ['Num_Lock'], release: ['v', 'shift', 'alt'] },
      { locks: ['Caps_Lock', 'Num_Lock'], release: ['v', 'shift', 'alt'] },
      // The modifiers let go of first: the release of the key still ends it.
      { locks: [], release: ['alt', 'shift', 'v'] },
    ];
    for (const { locks, release } of cases) {
      for (const lock of locks) await key('key', lock);
      const seen = (await shortcutEvents()).length;
      await pressAndRelease(['alt', 'shift', 'v'], release);
      await waitFor(`the release (locks ${locks.join(',') || 'none'})`, async () => (await shortcutEvents()).length >= seen + 2);
      await delay(300);
      assert.deepEqual(
        (await shortcutEvents()).slice(seen),
        ['Alt+Shift+V Pressed', 'Alt+Shift+V Released'],
        `locks: ${locks}, release: ${release}`,
      );
      for (const lock of locks) await key('key', lock);
    }

    // Other combinations of the same key are not ours.
    const seen = (await shortcutEvents()).length;
    await pressAndRelease(['alt', 'v']);
    await delay(300);
    assert.equal((await shortcutEvents()).length, seen);
  });

  test('an unregistered combination reports nothing', { timeout: TEST_TIMEOUT }, async () => {
    assert.equal((await callHost(page, 'facility', 'shortcut.unregister', { shortcuts: ['Alt+Shift+V'] })).ok, true);
    const seen = (await shortcutEvents()).length;
    await pressAndRelease(['alt', 'shift', 'v']);
    await delay(500);
    assert.equal((await shortcutEvents()).length, seen);
  });

  test(
    'a combination another program holds is refused with a text',
    { timeout: TEST_TIMEOUT, skip: !existsSync(grabTool) && 'the grab tool is not built' },
    async () => {
      const other = spawn(grabTool, ['g'], {
        env: { PATH: process.env.PATH, DISPLAY: x.display },
        stdio: ['pipe', 'pipe', 'inherit'],
      });
      try {
        await new Promise((resolve, reject) => {
          other.stdout.on('data', (chunk) => String(chunk).includes('grabbed') && resolve());
          other.on('exit', (code) => reject(new Error(`the grab tool ended with ${code}`)));
        });
        assert.deepEqual(await callHost(page, 'facility', 'shortcut.register', { shortcuts: ['Alt+Shift+G'] }), {
          ok: false,
          payload: 'Kısayol kaydedilemedi; başka bir uygulama kullanıyor.',
        });
        // Refused as a whole: a list with a free combination takes none of it.
        assert.equal(
          (await callHost(page, 'facility', 'shortcut.register', { shortcuts: ['Alt+Shift+H', 'Alt+Shift+G'] })).ok,
          false,
        );
        other.stdin.end();
        await new Promise((resolve) => other.on('exit', resolve));
        assert.equal(
          (await callHost(page, 'facility', 'shortcut.register', { shortcuts: ['Alt+Shift+H', 'Alt+Shift+G'] })).ok,
          true,
        );
        assert.equal(
          (await callHost(page, 'facility', 'shortcut.register', { shortcuts: ['Alt+Shift+Ş'] })).payload,
          'Geçersiz kısayol.',
        );
      } finally {
        other.kill();
      }
    },
  );
});
