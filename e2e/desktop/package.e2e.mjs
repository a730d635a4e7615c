// What scripts/package makes from this build, used as a user would: the Debian package (its
// fields, files and desktop entry, lintian, the program unpacked from it starting under Xvfb),
// and the update bundle installed into a folder of its own, which then updates itself from the
// local service to the next version (the same build with a higher version) and refuses a bundle
// signed by another key.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { access, mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { startService } from '../support/service.mjs';
import { callHost, waitForRootView } from './support/bridge.mjs';
import { makeUserFolders, startHost, startXvfb, visibleMainWindows, waitFor } from './support/desktop.mjs';

const run = promisify(execFile);
const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
const buildDir = process.env.MIRVEST_BUILD_DIR
  ? path.resolve(repoRoot, process.env.MIRVEST_BUILD_DIR)
  : path.join(repoRoot, 'build');
const nextVersionProgram = path.join(buildDir, 'host/tests/mirvest_next_version');
const TEST_TIMEOUT = 240000;

let work;
let out;
let version;
let x;
const sha256 = async (file) => createHash('sha256').update(await readFile(file)).digest('hex');
const sizeOf = async (file) => (await stat(file)).size;
const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;

/** The version the running program reports, once its page answers (through a restart, too). */
async function reportedVersion(host) {
  const page = await host.page();
  try {
    await waitForRootView(page);
    const answer = await callHost(page, 'facility', 'app.version');
    return answer.ok ? answer.payload : null;
  } finally {
    page.close();
  }
}

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'mirvest-package-'));
  out = path.join(work, 'out');
  // An unencrypted minisign key of this run signs the bundles.
  await run('minisign', ['-G', '-W', '-f', '-p', path.join(work, 'test.pub'), '-s', path.join(work, 'test.key')]);
  const started = Date.now();
  const { stdout } = await run(
    path.join(repoRoot, 'scripts/package'),
    ['--no-build', '--no-lint', '--build-dir', buildDir, '--out', out, '--key', path.join(work, 'test.key')],
    { maxBuffer: 1 << 20 },
  );
  console.log(`# scripts/package --no-build: ${Date.now() - started} ms\n${stdout.replace(/^/gm, '# ')}`);
  version = JSON.parse(await readFile(path.join(out, 'latest.json'), 'utf8')).version;
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
  if (work) await rm(work, { recursive: true, force: true });
});

describe('the Debian package', () => {
  const deb = () => path.join(out, `mirvest_${version}_amd64.deb`);
  const control = async () => (await run('dpkg-deb', ['--info', deb()])).stdout;
  const field = (info, name) => info.match(new RegExp(`^ ${name}: (.*)$`, 'm'))?.[1];

  test('names itself, and depends on the libraries it links plus what it loads at run time', async () => {
    const info = await control();
    assert.equal(field(info, 'Package'), 'mirvest');
    assert.equal(field(info, 'Version'), version);
    assert.equal(field(info, 'Architecture'), 'amd64');
    const depends = field(info, 'Depends').split(/,\s*/).map((d) => d.split(' ')[0]);
    for (const wanted of [
      /^libqt6webenginecore6$/,
      /^libqt6webenginewidgets6$/,
      /^libqt6keychain1$/,
      /^libsodium\d+$/,
      /^libbrotli1$/,
      /^libqt6webenginecore6-bin$/,
      /^libsecret-1-0$/,
      /^fonts-noto-color-emoji$/,
    ]) {
      assert.ok(depends.some((d) => wanted.test(d)), `${wanted} in ${depends.join(', ')}`);
    }
  });

  test('holds the program, its link on the path, the desktop entry, icons and copyright', async () => {
    const listing = (await run('dpkg-deb', ['--contents', deb()], { maxBuffer: 1 << 20 })).stdout;
    const entries = new Map(
      listing
        .split('\n')
        .filter(Boolean)
        .map((line) => {
          const [mode, owner] = line.split(/\s+/);
          const name = line.slice(line.indexOf(' ./') + 2).split(' -> ');
          return [name[0], { mode, owner, target: name[1] }];
        }),
    );
    const program = entries.get('/usr/lib/mirvest/mirvest');
    assert.equal(program?.mode, '-rwxr-xr-x');
    assert.equal(program.owner, 'root/root');
    assert.equal(entries.get('/usr/bin/mirvest')?.target, '../lib/mirvest/mirvest');
    assert.ok(entries.has('/usr/share/applications/com.zuno.mirvest.beta.desktop'));
    for (const size of [32, 128, 256]) {
      assert.ok(entries.has(`/usr/share/icons/hicolor/${size}x${size}/apps/com.zuno.mirvest.beta.png`), `${size} icon`);
    }
    assert.ok(entries.has('/usr/share/doc/mirvest/copyright'));
    // Only the program's folder is the update bundle's; nothing else of the build ships.
    assert.deepEqual(
      [...entries.keys()].filter((name) => name.startsWith('/usr/lib/') && !name.endsWith('/')),
      ['/usr/lib/mirvest/mirvest'],
    );
  });

  test('lintian finds no errors', { timeout: TEST_TIMEOUT }, async () => {
    const result = await run('lintian', ['--fail-on', 'none', deb()], { maxBuffer: 1 << 22 }).catch((e) => e);
    const errors = `${result.stdout}`.split('\n').filter((line) => line.startsWith('E: '));
    assert.deepEqual(errors, []);
  });

  test('unpacked, it starts from its desktop entry under Xvfb, shows a window the entry claims, and leaves updates to the package manager', { timeout: TEST_TIMEOUT }, async () => {
    const root = path.join(work, 'unpacked');
    await run('dpkg-deb', ['-x', deb(), root]);
    const entry = await readFile(path.join(root, 'usr/share/applications/com.zuno.mirvest.beta.desktop'), 'utf8');
    const key = (name) => entry.match(new RegExp(`^${name}=(.*)$`, 'm'))?.[1];
    assert.equal(key('Name'), 'Mirvest');
    assert.ok(key('Comment'));
    assert.match(key('Categories'), /(^|;)InstantMessaging;/);
    assert.ok(key('MimeType').split(';').includes('x-scheme-handler/mirvest'));
    assert.equal(key('Exec'), 'mirvest %u');
    assert.equal(key('Icon'), 'com.zuno.mirvest.beta');
    // Installed, dpkg's lists name the program; here a list of the test's own says the same.
    const dpkgInfo = path.join(work, 'dpkg-info');
    await mkdir(dpkgInfo);
    await writeFile(path.join(dpkgInfo, 'mirvest.list'), `/.\n/usr/lib/mirvest\n${root}/usr/lib/mirvest/mirvest\n`);
    const updateSite = await startCountingServer();
    // The menu runs the command on the PATH, the link into the program's folder.
    const folders = await makeUserFolders();
    const host = await startHost({
      x,
      folders,
      binary: path.join(root, 'usr/bin', key('Exec').split(' ')[0]),
      env: { MIRVEST_TEST_DPKG_INFO_DIR: dpkgInfo, MIRVEST_UPDATER_ENDPOINT: `${updateSite.origin}/downloads/desktop/latest.json` },
    });
    try {
      // The package manager's program: the start-up check says where updates come from (a
      // toast, shown for a few seconds), the commands answer the same, and nobody asks the
      // update site.
      const page = await host.page();
      await waitFor('the start-up notice', () => page.evaluate(`/package manager|paket yöneticisi/.test(document.body.innerText)`), {
        intervalMs: 50,
      });
      for (const command of ['check_for_app_update', 'install_app_update']) {
        assert.deepEqual(await callHost(page, 'invoke', command), { ok: false, payload: 'Bu kurulum paket yöneticisiyle güncellenir.' });
      }
      page.close();
      assert.equal(updateSite.hits(), 0);
      // The package's entry handles mirvest: links; no entry of the user's hides it.
      await assert.rejects(access(path.join(folders.XDG_DATA_HOME, 'applications/com.zuno.mirvest.beta.desktop')));

      const [window] = await waitFor('the window', () => visibleMainWindows(x, host.child.pid).then((w) => w.length && w), { timeoutMs: 60000 });
      assert.equal(await reportedVersion(host), version);
      // The desktop matches the window to its entry by the window's class.
      const { stdout } = await run('xprop', ['-id', window, 'WM_CLASS'], { env: { ...process.env, DISPLAY: x.display } });
      const [, instance, windowClass] = stdout.match(/= "([^"]*)", "([^"]*)"/);
      assert.ok([instance, windowClass].includes(key('StartupWMClass')), `${stdout.trim()} vs ${key('StartupWMClass')}`);
    } finally {
      await host.stop();
      await folders.remove();
      await updateSite.close();
    }
  });
});

describe('a bundle install updates itself', () => {
  let installFolder;
  let programA;
  let bundleB;
  let nextVersion;
  let folders;
  let service;
  let host;

  /** The next version's bundle: the same folder with the program of the next version in it. */
  async function makeNextBundle() {
    const source = path.join(work, 'next');
    await mkdir(source);
    await run('tar', ['-xzf', path.join(out, `mirvest_${version}_linux-x86_64.tar.gz`), '-C', source]);
    await run('strip', ['-o', path.join(source, 'mirvest'), nextVersionProgram]);
    const bundle = path.join(work, 'mirvest_next_linux-x86_64.tar.gz');
    await run('tar', ['-czf', bundle, '-C', source, '.']);
    await run('minisign', ['-S', '-s', path.join(work, 'test.key'), '-m', bundle, '-x', `${bundle}.minisig`, '-t', 'e2e next version']);
    return bundle;
  }

  async function startInstalled(mode) {
    const extra =
      mode === 'wrong-key'
        ? ['--update-key-file', await serviceKeyWithIdOf(path.join(work, 'test.pub'))]
        : ['--update-signature', `${bundleB}.minisig`];
    service = await startService({
      extraArgs: ['--update-mode', mode, '--update-bundle', bundleB, '--update-version', nextVersion, ...extra],
    });
    host = await startHost({
      x,
      folders,
      binary: path.join(installFolder, 'mirvest'),
      env: {
        MIRVEST_UPDATER_ENDPOINT: `${service.origin}/downloads/desktop/latest.json`,
        MIRVEST_UPDATER_PUBLIC_KEY: (await readFile(path.join(work, 'test.pub'))).toString('base64'),
      },
    });
  }

  async function stopInstalled() {
    await host?.stop();
    await service?.stop();
    host = service = undefined;
  }

  before(async () => {
    const { stdout } = await run(nextVersionProgram, ['--print-csp=production']).catch(() => ({ stdout: '' }));
    assert.ok(stdout.includes('default-src'), 'the next-version program runs');
    nextVersion = version.replace(/\d+$/, (patch) => String(Number(patch) + 1));
    bundleB = await makeNextBundle();
    // Version A, unpacked from its bundle where the user keeps programs.
    installFolder = path.join(work, 'apps', 'mirvest');
    await mkdir(installFolder, { recursive: true });
    await run('tar', ['-xzf', path.join(out, `mirvest_${version}_linux-x86_64.tar.gz`), '-C', installFolder]);
    programA = await sha256(path.join(installFolder, 'mirvest'));
    folders = await makeUserFolders();
  });
  after(async () => {
    await stopInstalled();
    await folders?.remove();
  });

  test('a bundle signed by another key leaves the installed version as it was', { timeout: TEST_TIMEOUT }, async () => {
    await startInstalled('wrong-key');
    try {
      const page = await host.page();
      // The start-up check finds the release, downloads it and refuses its signature.
      await waitFor(
        'the update screen to report the failure',
        () => page.evaluate(`/The update could not be completed|Güncelleme tamamlanamadı/.test(document.body.innerText)`),
        { timeoutMs: 90000 },
      );
      page.close();
      assert.equal(await reportedVersion(host), version);
      assert.ok(host.alive());
      assert.deepEqual(await readdir(installFolder), ['mirvest']);
      assert.equal(await sha256(path.join(installFolder, 'mirvest')), programA);
      assert.deepEqual(await readdir(path.dirname(installFolder)), ['mirvest']);
    } finally {
      await stopInstalled();
    }
  });

  test('the next version is downloaded, verified, swapped in and started', { timeout: TEST_TIMEOUT }, async () => {
    await startInstalled('newer');
    // The start-up check begins when the interface first renders; the figure counts from there.
    const page = await host.page();
    const shownAt = await waitForRootView(page).then(
      () => Date.now(),
      () => Date.now(),
    );
    page.close();
    // The start-up check installs the release; the process replaces itself with the new program.
    const reported = await waitFor('the next version to report itself', () => reportedVersion(host).catch(() => null).then((v) => v === nextVersion && v), {
      timeoutMs: 120000,
      intervalMs: 250,
    });
    await waitFor('its window', () => visibleMainWindows(x, host.child.pid).then((w) => w.length === 1), { timeoutMs: 30000 });
    const updateMs = Date.now() - shownAt;
    assert.equal(reported, nextVersion);
    assert.ok(host.alive(), 'the same process, now running the new program');
    assert.deepEqual(await readdir(installFolder), ['mirvest']);
    assert.notEqual(await sha256(path.join(installFolder, 'mirvest')), programA);
    assert.deepEqual(await readdir(path.dirname(installFolder)), ['mirvest']);
    // A bundle install registers mirvest: links itself.
    const handler = await readFile(path.join(folders.XDG_DATA_HOME, 'applications/com.zuno.mirvest.beta.desktop'), 'utf8');
    assert.match(handler, /^MimeType=x-scheme-handler\/mirvest;$/m);
    const bundleA = path.join(out, `mirvest_${version}_linux-x86_64.tar.gz`);
    console.log(
      `# package ${mb(await sizeOf(path.join(out, `mirvest_${version}_amd64.deb`)))}, bundle ${mb(await sizeOf(bundleA))}` +
        ` (program ${mb(await sizeOf(path.join(installFolder, 'mirvest')))}); A's window → install → B's window: ${updateMs} ms on loopback`,
    );
  });
});

/** An HTTP server that only counts requests (204 to each). */
async function startCountingServer() {
  let hits = 0;
  const server = http.createServer((request, response) => {
    hits += 1;
    response.writeHead(204).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    hits: () => hits,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/** A key file for the service's wrong-key mode: the test key's id, another secret. */
async function serviceKeyWithIdOf(publicKeyFile) {
  const keyLine = (await readFile(publicKeyFile, 'utf8')).trim().split('\n')[1];
  const keyId = Buffer.from(keyLine, 'base64').subarray(2, 10);
  const file = path.join(work, 'other.key');
  await writeFile(file, Buffer.concat([keyId, randomBytes(32)]).toString('base64'));
  return file;
}
