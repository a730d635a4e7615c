// A 10 MB attachment in the desktop window against the local service: picked in the composer,
// sent through the host's upload command, then saved from its file card through the host's save
// dialog (answered by the MIRVEST_TEST_SAVE_DIR hook); the saved bytes are the picked ones.

import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { DEMO_PASSWORD } from '../support/demo.mjs';
import { startService } from '../support/service.mjs';
import { makeUserFolders, startHost, startKeyringSession, startXvfb, waitFor } from './support/desktop.mjs';
import { signIn, typeAndSend } from './support/interface.mjs';

const TEST_TIMEOUT = 300000;
const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../build/ui/dist', import.meta.url));
const SIZE = 10 * 1024 * 1024;
const BYTES = Buffer.from(Array.from({ length: SIZE }, (_, i) => (i * 31 + 7) & 255));

describe('an attachment in the desktop window', () => {
  let x;
  let service;
  let folders;
  let keyring;
  let host;
  let page;
  let saveDir;

  before(async () => {
    x = await startXvfb();
    service = await startService({ port: 8787, seed: 'demo', uiDir: dist });
    folders = await makeUserFolders();
    keyring = await startKeyringSession(folders);
    saveDir = path.join(folders.root, 'saved');
    await mkdir(saveDir);
  });

  after(async () => {
    page?.close();
    await host?.stop();
    await keyring?.stop();
    await folders?.remove();
    await service?.stop();
    await x?.stop();
  });

  test('10 MB go up through the host and come back through its save dialog unchanged', { timeout: TEST_TIMEOUT }, async () => {
    host = await startHost({ x, folders, env: { DBUS_SESSION_BUS_ADDRESS: keyring.address, MIRVEST_TEST_SAVE_DIR: saveDir } });
    page = await host.page();
    await signIn(page, 'ada', DEMO_PASSWORD);
    await waitFor('the composer', () => page.evaluate(`!!document.querySelector('[data-channel-view] [data-attach-input]')`), {
      timeoutMs: 60000,
    });

    // The page makes the same bytes itself: a file the user picked, never sent over the bridge by the test.
    await page.evaluate(`(() => {
      const bytes = new Uint8Array(${SIZE});
      for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + 7) & 255;
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'archive.bin', { type: 'application/octet-stream' }));
      const input = document.querySelector('[data-attach-input]');
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    })()`);
    await waitFor('the pending file', () => page.evaluate(`!!document.querySelector('[data-pending-file="archive.bin"]')`));
    await typeAndSend(page, '.composer textarea', 'ten megabytes');

    const card = `[data-attachment-card="archive.bin"]`;
    await waitFor('the message with its file card', () => page.evaluate(`!!document.querySelector('${card} button')`), {
      timeoutMs: 120000,
    });
    assert.equal(await page.evaluate(`document.querySelector('[data-pending-file]')`), null);
    await page.evaluate(`document.querySelector('${card} button').click()`);
    const saved = path.join(saveDir, 'archive.bin');
    await waitFor(
      'the saved file',
      async () => {
        try {
          return (await readFile(saved)).length === SIZE;
        } catch {
          return false;
        }
      },
      { timeoutMs: 120000 },
    );
    assert.ok((await readFile(saved)).equals(BYTES));
  });
});
