// The real host executable on a private X server: the embedded interface, the bridge, the
// security policy, the window's life cycle, the single-instance hand-off and the exit.

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import { callHost, hostEvents, waitForRootView } from './support/bridge.mjs';
import {
  hasCloseRequestTool,
  makeUserFolders,
  sendCloseRequest,
  startHost,
  startXvfb,
  visibleMainWindows,
  waitFor,
  windowGeometry,
} from './support/desktop.mjs';

const TEST_TIMEOUT = 90000;

/** A local HTTP server that records every request and answers with `body`. */
async function startRecordingServer(body = '<!doctype html><p>outside</p>') {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    response.setHeader('Content-Type', 'text/html; charset=utf-8');
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

describe('a normal start', () => {
  let folders;
  let host;
  let page;
  before(async () => {
    folders = await makeUserFolders();
    // A fake microphone, so that a granted capture has a device to open.
    host = await startHost({
      x,
      folders,
      env: { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' },
    });
    page = await host.page();
  });
  after(async () => {
    page?.close();
    await host?.stop();
    await folders?.remove();
  });

  test('loads the embedded interface from app://localhost', { timeout: TEST_TIMEOUT }, async () => {
    await waitForRootView(page);
    const location = await page.evaluate(`({ origin: location.origin, href: location.href,
      secure: window.isSecureContext, title: document.title })`);
    assert.equal(location.origin, 'app://localhost');
    assert.equal(location.href, 'app://localhost/index.html');
    assert.equal(location.secure, true);
    const policy = await page.evaluate(
      `document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? ''`,
    );
    assert.match(policy, /script-src 'self' 'wasm-unsafe-eval'/);
    await waitFor('a visible window', async () => (await visibleMainWindows(x, host.child.pid)).length === 1);
  });

  test('bridge round trip: a facility answers, an unknown command is rejected', { timeout: TEST_TIMEOUT }, async () => {
    const maximized = await callHost(page, 'facility', 'window.isMaximized');
    assert.equal(maximized.ok, true);
    assert.equal(typeof maximized.payload, 'boolean');

    const unknown = await callHost(page, 'invoke', 'no_such_command');
    assert.deepEqual(unknown, { ok: false, payload: 'Bilinmeyen komut.' });

    // This build has no updater key.
    const updater = await callHost(page, 'invoke', 'check_for_app_update');
    assert.deepEqual(updater, { ok: false, payload: 'Updater yapılandırması okunamadı.' });

    const mailto = await callHost(page, 'invoke', 'open_external_url', { url: 'mailto:a@example.org' });
    assert.deepEqual(mailto, { ok: false, payload: 'Yalnızca http veya https bağlantıları açılabilir.' });

    const links = await callHost(page, 'facility', 'deepLink.getCurrent');
    assert.deepEqual(links, { ok: true, payload: [] });
  });

  test('an inline script is blocked by the policy', { timeout: TEST_TIMEOUT }, async () => {
    const ran = await page.evaluate(`(() => {
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
      window.__inlineRan = false;
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(script);
      return window.__inlineRan;
    })()`);
    assert.equal(ran, false);
    const violations = await waitFor('the policy violation event', async () => {
      const list = await page.evaluate('window.__violations');
      return list.length > 0 && list;
    });
    assert.match(violations[0], /^script-src/);
    assert.equal(await page.evaluate('window.__inlineRan'), false);
  });

  test('the page never leaves the app origin', { timeout: TEST_TIMEOUT }, async () => {
    const outside = await startRecordingServer();
    try {
      for (const url of [`${outside.origin}/navigate`, 'file:///etc/hostname']) {
        const result = await page.send('Page.navigate', { url });
        assert.equal(result.errorText, 'net::ERR_ABORTED', url);
      }
      assert.equal(await page.evaluate('location.href'), 'app://localhost/index.html');
      assert.deepEqual(outside.requests, []);
    } finally {
      await outside.close();
    }
  });

  test('capture is granted to the app origin, other permissions are denied', { timeout: TEST_TIMEOUT }, async () => {
    const microphone = await page.evaluate(`navigator.mediaDevices.getUserMedia({ audio: true })
      .then((stream) => { const n = stream.getAudioTracks().length; stream.getTracks().forEach((t) => t.stop()); return n; },
            (error) => error.name)`);
    assert.equal(microphone, 1);
    const geolocation = await page.evaluate(`new Promise((resolve) =>
      navigator.geolocation.getCurrentPosition(() => resolve('granted'), (error) => resolve(error.code)))`);
    assert.equal(geolocation, 1); // PERMISSION_DENIED
  });

  test('the window cannot be made smaller than 900×600', { timeout: TEST_TIMEOUT }, async () => {
    const [id] = await waitFor('a visible window', () => visibleMainWindows(x, host.child.pid).then((w) => w.length && w));
    await x.xdotool('windowsize', id, 1000, 700);
    await waitFor('the window to take 1000×700', async () => {
      const size = await windowGeometry(x, id);
      return size.width === 1000 && size.height === 700;
    });

    await x.xdotool('windowsize', id, 400, 300);
    const size = await waitFor('the resize to settle at the minimum', async () => {
      const now = await windowGeometry(x, id);
      const moved = now.width !== 1000 || now.height !== 700;
      return moved && now.width >= 900 && now.height >= 600 && now;
    });
    assert.ok(size.width >= 900 && size.height >= 600, JSON.stringify(size));
    const inner = await waitFor('the page to follow the window', async () => {
      const value = await page.evaluate('({ width: window.innerWidth, height: window.innerHeight })');
      return value.width >= 900 && value.height >= 600 && value.width < 1000 && value;
    });
    assert.ok(inner.width >= 900 && inner.height >= 600, JSON.stringify(inner));
    const resized = (await hostEvents(page)).filter((e) => e.name === 'window://resized');
    assert.ok(resized.length > 0, 'the page hears window://resized');
    assert.deepEqual(resized.at(-1).payload, { maximized: false, minimized: false });
  });

  test('a close request hides the window and the process lives on', { timeout: TEST_TIMEOUT }, async (t) => {
    const [id] = await waitFor('a visible window', () => visibleMainWindows(x, host.child.pid).then((w) => w.length && w));
    if (hasCloseRequestTool()) {
      await sendCloseRequest(x, id);
    } else {
      t.diagnostic('mirvest_x11_close_request is not built; closing through the bridge only');
      await callHost(page, 'facility', 'window.close');
    }
    await waitFor('the window to hide', async () => (await visibleMainWindows(x, host.child.pid)).length === 0);
    assert.equal(host.alive(), true);
    assert.equal(await page.evaluate('1 + 1'), 2);

    // The interface's own close control takes the same path.
    assert.equal((await callHost(page, 'facility', 'window.show')).ok, true);
    await waitFor('the window to show again', async () => (await visibleMainWindows(x, host.child.pid)).length === 1);
    assert.equal((await callHost(page, 'facility', 'window.close')).ok, true);
    await waitFor('the window to hide again', async () => (await visibleMainWindows(x, host.child.pid)).length === 0);
    assert.equal(host.alive(), true);
  });

  test('a second start hands its mirvest: URL to the first and exits 0', { timeout: TEST_TIMEOUT }, async () => {
    await hostEvents(page);  // listen before the hand-off
    await callHost(page, 'facility', 'window.close');
    await waitFor('the window to be hidden', async () => (await visibleMainWindows(x, host.child.pid)).length === 0);

    const second = await startHost({ x, folders, args: ['mirvest://invite/e2e-code'], debugging: false });
    try {
      const result = await second.exit(30000);
      assert.deepEqual(result, { code: 0, signal: null }, second.output());
    } finally {
      await second.stop();
    }

    const events = await waitFor('the deep-link event in the page', async () => {
      const list = await hostEvents(page);
      return list.some((e) => e.name === 'deep-link://new-url') && list;
    });
    const deepLink = events.find((e) => e.name === 'deep-link://new-url');
    assert.deepEqual(deepLink.payload, ['mirvest://invite/e2e-code']);
    await waitFor('the first window to be shown', async () => (await visibleMainWindows(x, host.child.pid)).length === 1);
    assert.equal(host.alive(), true);
  });

  test('SIGTERM ends the host with exit code 0', { timeout: TEST_TIMEOUT }, async () => {
    host.child.kill('SIGTERM');
    const result = await host.exit(30000);
    assert.deepEqual(result, { code: 0, signal: null }, host.output());
  });
});

describe('a start with --hidden', () => {
  let folders;
  let host;
  let page;
  before(async () => {
    folders = await makeUserFolders();
    host = await startHost({ x, folders, args: ['--hidden'] });
    page = await host.page();
  });
  after(async () => {
    page?.close();
    await host?.stop();
    await folders?.remove();
  });

  test('loads the interface without showing the window', { timeout: TEST_TIMEOUT }, async () => {
    await waitForRootView(page);
    assert.deepEqual(await visibleMainWindows(x, host.child.pid), []);
    assert.equal(host.alive(), true);

    assert.equal((await callHost(page, 'facility', 'window.show')).ok, true);
    await waitFor('the window to show on request', async () => (await visibleMainWindows(x, host.child.pid)).length === 1);
  });
});

describe('development mode', () => {
  let folders;
  let server;
  let host;
  let page;
  before(async () => {
    folders = await makeUserFolders();
    server = await startRecordingServer('<!doctype html><html><head></head><body><div id="root"><p>dev</p></div></body></html>');
    host = await startHost({ x, folders, args: [`--dev-url=${server.origin}/`] });
    page = await host.page();
  });
  after(async () => {
    page?.close();
    await host?.stop();
    await server?.close();
    await folders?.remove();
  });

  test('loads the interface from the development server, with the bridge', { timeout: TEST_TIMEOUT }, async () => {
    await waitForRootView(page);
    assert.equal(await page.evaluate('location.origin'), server.origin);
    const maximized = await callHost(page, 'facility', 'window.isMaximized');
    assert.equal(maximized.ok, true);
    const result = await page.send('Page.navigate', { url: 'app://localhost/index.html' });
    assert.equal(result.errorText, 'net::ERR_ABORTED');
  });
});

describe('the web profile', () => {
  test('local storage survives a restart', { timeout: TEST_TIMEOUT }, async () => {
    const folders = await makeUserFolders();
    const hosts = [];
    try {
      const first = await startHost({ x, folders });
      hosts.push(first);
      const firstPage = await first.page();
      await waitForRootView(firstPage);
      await firstPage.evaluate(`localStorage.setItem('e2e-kept', 'yes')`);
      firstPage.close();
      first.child.kill('SIGTERM');
      assert.deepEqual(await first.exit(30000), { code: 0, signal: null }, first.output());

      const second = await startHost({ x, folders });
      hosts.push(second);
      const secondPage = await second.page();
      await waitForRootView(secondPage);
      assert.equal(await secondPage.evaluate(`localStorage.getItem('e2e-kept')`), 'yes');
      secondPage.close();
    } finally {
      for (const host of hosts) await host.stop();
      await folders.remove();
    }
  });
});
