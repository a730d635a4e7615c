// The stack a desktop test of the signed-in app runs on: Xvfb, the local service on the port a
// development build names (8787) with its demo community, optionally the media server on 7880 with
// a fresh secret the service signs voice tokens with, user folders and a keyring session; and the
// host started on it with its page attached over DevTools.

import { randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startMediaServer } from '../../../media/src/server.mjs';
import { API_KEY } from '../../media/support.mjs';
import { DEMO_PASSWORD } from '../../support/demo.mjs';
import { startService } from '../../support/service.mjs';
import { makeUserFolders, startHost, startKeyringSession, startXvfb } from './desktop.mjs';
import { signIn } from './interface.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../../build/ui/dist', import.meta.url));

/**
 * Starts everything but the host. `media`: also the media server, the service pointed at it.
 * Returns { dir, x, media, service, folders, keyring, openHost(), stop() }; `dir` is a scratch
 * folder removed at the end.
 */
export async function startDesktopStack({ media: withMedia = false } = {}) {
  const stack = { hosts: [] };
  stack.dir = await mkdtemp(join(tmpdir(), 'mirvest-desktop-'));

  /**
   * Starts the host on the stack's keyring session and attaches to its page. `initScript` (a
   * function) is installed before the interface loads, which costs one reload; `username` is
   * signed in through the sign-in page. Returns { host, desktop }.
   */
  stack.openHost = async ({ env = {}, initScript, username } = {}) => {
    const host = await startHost({
      x: stack.x,
      folders: stack.folders,
      env: { DBUS_SESSION_BUS_ADDRESS: stack.keyring.address, ...env },
    });
    const desktop = await host.page();
    stack.hosts.push({ host, desktop });
    if (initScript) {
      await desktop.send('Page.enable');
      await desktop.send('Page.addScriptToEvaluateOnNewDocument', { source: `(${initScript})()` });
      await desktop.send('Page.reload');
    }
    if (username) await signIn(desktop, username, DEMO_PASSWORD);
    return { host, desktop };
  };

  stack.stop = async () => {
    for (const { host, desktop } of stack.hosts) {
      desktop.close();
      await host.stop();
    }
    await stack.keyring?.stop();
    await stack.folders?.remove();
    await stack.service?.stop();
    await stack.media?.close();
    await stack.x?.stop();
    await rm(stack.dir, { recursive: true, force: true });
  };

  try {
    stack.x = await startXvfb();
    let extraArgs = [];
    if (withMedia) {
      const apiSecret = randomBytes(32).toString('hex');
      const secretFile = join(stack.dir, 'secret');
      await writeFile(secretFile, apiSecret, { mode: 0o600 });
      stack.media = await startMediaServer({ port: 7880, apiKey: API_KEY, apiSecret, log: () => {} });
      extraArgs = ['--livekit-url', stack.media.url, '--livekit-api-key', API_KEY, '--livekit-api-secret-file', secretFile];
    }
    stack.service = await startService({ port: 8787, seed: 'demo', uiDir: dist, extraArgs });
    stack.folders = await makeUserFolders();
    stack.keyring = await startKeyringSession(stack.folders);
  } catch (error) {
    await stack.stop().catch((stopError) => console.error(`[desktop] teardown after a failed start: ${stopError.message}`));
    throw error;
  }
  return stack;
}
