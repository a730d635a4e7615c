// The session's tokens in the system keyring: the real host with gnome-keyring on a private
// session bus keeps them across a restart, and they never reach a file of the web engine; without
// a secret service the calls fail with the host's sentence and the page carries on.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { callHost, callHostTogether, waitForRootView } from './support/bridge.mjs';
import { filesContaining } from './support/files.mjs';
import { makeUserFolders, startHost, startKeyringSession, startXvfb } from './support/desktop.mjs';

const TEST_TIMEOUT = 120000;
const UNAVAILABLE = 'Güvenli depolama kullanılamıyor.';

const unique = (label) => `e2e-${label}-${randomBytes(12).toString('hex')}`;

async function stopWithSigterm(host) {
  host.child.kill('SIGTERM');
  assert.deepEqual(await host.exit(30000), { code: 0, signal: null }, host.output());
}

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

describe('with gnome-keyring on the session bus', () => {
  let folders;
  let keyring;
  const hosts = [];
  before(async () => {
    folders = await makeUserFolders();
    keyring = await startKeyringSession(folders);
  });
  after(async () => {
    for (const host of hosts) await host.stop();
    await keyring?.stop();
    await folders?.remove();
  });

  test('the tokens survive a restart and no token reaches the web engine\'s files', { timeout: TEST_TIMEOUT }, async () => {
    const env = { DBUS_SESSION_BUS_ADDRESS: keyring.address };
    const stale = { accessToken: unique('stale-access'), refreshToken: unique('stale-refresh') };
    const tokens = { accessToken: unique('access'), refreshToken: unique('refresh') };
    // Written into local storage on purpose: finding it proves the scan below reads the files the
    // web engine keeps, so not finding the tokens means something.
    const canary = unique('canary');

    const first = await startHost({ x, folders, env });
    hosts.push(first);
    const firstPage = await first.page();
    await waitForRootView(firstPage);
    await firstPage.evaluate(`localStorage.setItem('e2e-canary', ${JSON.stringify(canary)})`);
    assert.deepEqual(await callHost(firstPage, 'facility', 'secrets.read'), { ok: true, payload: null });
    // The interface writes without waiting for the answer: the later write must win.
    const writes = await callHostTogether(firstPage, [
      ['facility', 'secrets.write', stale],
      ['facility', 'secrets.write', tokens],
    ]);
    assert.deepEqual(writes, [
      { ok: true, payload: null },
      { ok: true, payload: null },
    ]);
    assert.deepEqual(await callHost(firstPage, 'facility', 'secrets.read'), { ok: true, payload: tokens });
    firstPage.close();
    await stopWithSigterm(first);

    const second = await startHost({ x, folders, env });
    hosts.push(second);
    const secondPage = await second.page();
    await waitForRootView(secondPage);
    assert.deepEqual(await callHost(secondPage, 'facility', 'secrets.read'), { ok: true, payload: tokens });
    assert.equal(await secondPage.evaluate(`localStorage.getItem('e2e-canary')`), canary);
    secondPage.close();
    await stopWithSigterm(second);

    // Everything the user folders hold: the web profile and cache, the configuration, and the
    // keyring file itself (encrypted with its password).
    const needles = [stale.accessToken, stale.refreshToken, tokens.accessToken, tokens.refreshToken];
    assert.deepEqual(await filesContaining(folders.root, needles), []);
    const profile = path.join(folders.XDG_DATA_HOME, 'com.zuno.mirvest.beta');
    assert.notDeepEqual(await filesContaining(profile, [canary]), [], 'the scan sees local storage');
    for (const host of [first, second]) {
      for (const token of needles) assert.ok(!host.output().includes(token), 'a token reached the log');
    }
  });

  test('a written token is removed with null, and clearing twice is fine', { timeout: TEST_TIMEOUT }, async () => {
    const host = await startHost({ x, folders, env: { DBUS_SESSION_BUS_ADDRESS: keyring.address } });
    hosts.push(host);
    const page = await host.page();
    await waitForRootView(page);
    const refreshToken = unique('refresh-only');
    const [write, readBack, clear, again, afterClear] = await callHostTogether(page, [
      ['facility', 'secrets.write', { accessToken: null, refreshToken }],
      ['facility', 'secrets.read'],
      ['facility', 'secrets.clear'],
      ['facility', 'secrets.clear'],
      ['facility', 'secrets.read'],
    ]);
    assert.deepEqual(write, { ok: true, payload: null });
    assert.deepEqual(readBack, { ok: true, payload: { accessToken: null, refreshToken } });
    assert.deepEqual(clear, { ok: true, payload: null });
    assert.deepEqual(again, { ok: true, payload: null });
    assert.deepEqual(afterClear, { ok: true, payload: null });
    assert.deepEqual(await callHost(page, 'facility', 'secrets.write', { accessToken: 42, refreshToken: null }), {
      ok: false,
      payload: 'Geçersiz oturum belirteçleri.',
    });
    page.close();
    await stopWithSigterm(host);
  });
});

describe('without a secret service', () => {
  let folders;
  let host;
  let page;
  before(async () => {
    folders = await makeUserFolders();
    // The default of startHost: a session bus address where no bus listens.
    host = await startHost({ x, folders });
    page = await host.page();
  });
  after(async () => {
    page?.close();
    await host?.stop();
    await folders?.remove();
  });

  test('every secrets call fails with the host\'s sentence and the page carries on', { timeout: TEST_TIMEOUT }, async () => {
    // The interface asked for its tokens before it rendered; the failure did not stop it.
    await waitForRootView(page);
    const tokens = { accessToken: unique('access'), refreshToken: unique('refresh') };
    const answers = await callHostTogether(page, [
      ['facility', 'secrets.read'],
      ['facility', 'secrets.write', tokens],
      ['facility', 'secrets.clear'],
    ]);
    assert.deepEqual(answers, [
      { ok: false, payload: UNAVAILABLE },
      { ok: false, payload: UNAVAILABLE },
      { ok: false, payload: UNAVAILABLE },
    ]);
    const maximized = await callHost(page, 'facility', 'window.isMaximized');
    assert.equal(maximized.ok, true);
    assert.equal(await page.evaluate(`document.getElementById('root').childElementCount > 0`), true);
    assert.equal(host.alive(), true);
    assert.ok(!host.output().includes(tokens.accessToken) && !host.output().includes(tokens.refreshToken));
  });
});
