// check_for_app_update and install_app_update of the real host against the local service's
// update site, in each of its modes. The host runs from a copy in a temporary install folder,
// so that an install really replaces it; the "new version" in the bundle is a small program
// that writes down the arguments it was started with.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { generateKeyPairSync, randomBytes } from 'node:crypto';
import { chmod, copyFile, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { startService } from '../support/service.mjs';

// The host under test is a copy in an install folder of its own; the desktop helpers start
// whatever MIRVEST_HOST_BIN names, so it is set before they load.
const builtHost =
  process.env.MIRVEST_HOST_BIN ?? fileURLToPath(new URL('../../build/host/mirvest', import.meta.url));
const installRoot = await mkdtemp(path.join(tmpdir(), 'mirvest-install-'));
const installFolder = path.join(installRoot, 'mirvest');
process.env.MIRVEST_HOST_BIN = path.join(installFolder, 'mirvest');
const { callHost, hostEvents, waitForRootView } = await import('./support/bridge.mjs');
const { makeUserFolders, startHost, startXvfb, waitFor } = await import('./support/desktop.mjs');

const TEST_TIMEOUT = 120000;
const run = promisify(execFile);

/** An Ed25519 key: the service's key file and the host's public-key setting. */
function makeKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const seed = privateKey.export({ format: 'der', type: 'pkcs8' }).subarray(-32);
  const raw = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32);
  const keyId = randomBytes(8);
  const keyLine = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  return {
    serviceKey: Buffer.concat([keyId, seed]).toString('base64'),
    hostKey: Buffer.from(`untrusted comment: e2e update key\n${keyLine}\n`).toString('base64'),
  };
}

/**
 * A proxy in front of whichever service is current, so one host (whose manifest address is
 * fixed at its start) can meet every mode of the update site.
 */
async function startProxy() {
  let target = null;
  const server = http.createServer((request, response) => {
    const upstream = http.request(
      `${target}${request.url}`,
      { method: request.method, headers: request.headers },
      (answer) => {
        response.writeHead(answer.statusCode, answer.headers);
        answer.pipe(response);
      },
    );
    upstream.on('error', () => response.destroy());
    request.pipe(upstream);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    point: (origin) => {
      target = origin;
    },
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

let x;
let folders;
let key;
let proxy;
let service;
let restartFile;
let bundles;
let host;
let page;

async function makeBundle(name, files) {
  const folder = path.join(folders.root, 'bundle-src', name);
  await mkdir(folder, { recursive: true });
  for (const [file, content, mode] of files) {
    await writeFile(path.join(folder, file), content);
    if (mode) await chmod(path.join(folder, file), mode);
  }
  const archive = path.join(folders.root, `${name}.tar.gz`);
  await run('tar', ['-czf', archive, '-C', folder, '.']);
  return archive;
}

/** The update site in `mode`, made current behind the proxy. */
async function useSite(mode, bundle = bundles.good, extra = []) {
  await service?.stop();
  const keyFile = path.join(folders.root, 'update.key');
  service = await startService({
    extraArgs: ['--update-mode', mode, '--update-key-file', keyFile, '--update-bundle', bundle, '--update-notes', 'Yenilikler', ...extra],
  });
  proxy.point(service.origin);
}

before(async () => {
  x = await startXvfb();
  folders = await makeUserFolders();
  key = makeKey();
  await writeFile(path.join(folders.root, 'update.key'), key.serviceKey);
  restartFile = path.join(folders.root, 'restarted-with.txt');
  bundles = {
    // The new version: records its arguments where the test looks.
    good: await makeBundle('good', [
      ['mirvest', `#!/bin/sh\nprintf '%s\\n' "$@" > '${restartFile}'\n`, 0o755],
      ['VERSION', '0.1.5'],
    ]),
    noProgram: await makeBundle('no-program', [['README', 'nothing to run']]),
  };
  proxy = await startProxy();
  await mkdir(installFolder, { recursive: true });
  await copyFile(builtHost, path.join(installFolder, 'mirvest'));
  await chmod(path.join(installFolder, 'mirvest'), 0o755);
  await useSite('none');
  host = await startHost({
    x,
    folders,
    args: ['--hidden'],
    env: {
      MIRVEST_UPDATER_ENDPOINT: `${proxy.origin}/downloads/desktop/latest.json`,
      MIRVEST_UPDATER_PUBLIC_KEY: key.hostKey,
    },
  });
  page = await host.page();
  await waitForRootView(page);
});
after(async () => {
  page?.close();
  await host?.stop();
  await service?.stop();
  await proxy?.close();
  await folders?.remove();
  await rm(installRoot, { recursive: true, force: true });
  await x?.stop();
});

const installed = () => readdir(installFolder).then((names) => names.sort());
const progressEvents = async (since) =>
  (await hostEvents(page)).slice(since).filter((e) => e.name === 'mirvest://updater-progress').map((e) => e.payload);

describe('the updater', () => {
  test('no update (204) and the running version are no update', { timeout: TEST_TIMEOUT }, async () => {
    for (const mode of ['none', 'same']) {
      await useSite(mode);
      assert.deepEqual(await callHost(page, 'invoke', 'check_for_app_update'), { ok: true, payload: null }, mode);
      assert.deepEqual(await callHost(page, 'invoke', 'install_app_update'), {
        ok: false,
        payload: 'Şu anda yeni bir güncelleme bulunamadı.',
      });
    }
    assert.deepEqual(await installed(), ['mirvest']);
  });

  test('a newer release is offered with its notes and date', { timeout: TEST_TIMEOUT }, async () => {
    await useSite('newer');
    const { ok, payload } = await callHost(page, 'invoke', 'check_for_app_update');
    assert.equal(ok, true);
    assert.equal(payload.version, '0.1.5');
    assert.equal(payload.currentVersion, '0.1.4');
    assert.equal(payload.notes, 'Yenilikler');
    assert.match(payload.pubDate, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d+ \+00:00:00$/);
  });

  test('a bundle signed by another key is refused and nothing changes', { timeout: TEST_TIMEOUT }, async () => {
    await useSite('wrong-key');
    const since = (await hostEvents(page)).length;
    assert.deepEqual(await callHost(page, 'invoke', 'install_app_update'), {
      ok: false,
      payload: 'Güncelleme indirilemedi veya kurulamadı.',
    });
    const events = await progressEvents(since);
    assert.deepEqual(events.map((e) => e.kind).filter((k, i, all) => k !== all[i - 1]), ['started', 'progress', 'finished', 'error']);
    assert.deepEqual(events.at(-1), { kind: 'error', version: '0.1.5', contentLength: null, chunkLength: null, downloadedBytes: null });
    assert.deepEqual(await installed(), ['mirvest']);
    assert.deepEqual(await readdir(path.dirname(installFolder)), ['mirvest']);
  });

  test('a bundle without a length reports progress without a total', { timeout: TEST_TIMEOUT }, async () => {
    // Signed and whole, but holding no program: downloaded and verified, then refused.
    await useSite('no-length', bundles.noProgram);
    const since = (await hostEvents(page)).length;
    const result = await callHost(page, 'invoke', 'install_app_update');
    assert.deepEqual(result, { ok: false, payload: 'Güncelleme indirilemedi veya kurulamadı.' });
    const events = await progressEvents(since);
    const size = (await readFile(bundles.noProgram)).length;
    assert.deepEqual(events[0], { kind: 'started', version: '0.1.5', contentLength: null, chunkLength: null, downloadedBytes: null });
    const steps = events.filter((e) => e.kind === 'progress');
    assert.ok(steps.every((e) => e.contentLength === null));
    assert.equal(steps.at(-1).downloadedBytes, size);
    assert.equal(steps.reduce((sum, e) => sum + e.chunkLength, 0), size);
    assert.deepEqual(await installed(), ['mirvest']);
  });

  test('a manifest slower than 12 seconds times out', { timeout: TEST_TIMEOUT }, async () => {
    await useSite('slow');
    assert.deepEqual(await callHost(page, 'invoke', 'check_for_app_update'), {
      ok: false,
      payload: 'Güncelleme kontrolü zaman aşımına uğradı.',
    });
  });

  test('a good bundle is installed and the new version starts with the same arguments', { timeout: TEST_TIMEOUT }, async () => {
    await useSite('newer');
    callHost(page, 'invoke', 'install_app_update').catch(() => {}); // never answers: the process restarts
    const started = await waitFor('the new version to start', () => readFile(restartFile, 'utf8').catch(() => null), { timeoutMs: 60000 });
    assert.equal(started, '--hidden\n');
    assert.deepEqual(await installed(), ['VERSION', 'mirvest']);
    assert.equal(await readFile(path.join(installFolder, 'VERSION'), 'utf8'), '0.1.5');
    assert.deepEqual(await readdir(path.dirname(installFolder)), ['mirvest']);
    assert.deepEqual(await host.exit(), { code: 0, signal: null });
  });
});
