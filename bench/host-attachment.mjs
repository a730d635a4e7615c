// A 25 MB attachment in the real host against the local service, as a person sends it: the file
// is already picked in the composer (made in the page before the clock starts, like a file from
// the chooser), then Enter; measured until the message's file card is on screen: total time,
// the interface thread's longest task (long-task entries and the longest gap of a 5 ms
// heartbeat), and the page's JavaScript heap before and after.
//
//   node bench/host-attachment.mjs [megabytes=25]
//
// Needs Xvfb and a keyring session like e2e/desktop (MIRVEST_HOST_BIN, QTWEBENGINE_DISABLE_SANDBOX=1).
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEMO_PASSWORD } from '../e2e/support/demo.mjs';
import { startService } from '../e2e/support/service.mjs';
import { makeUserFolders, startHost, startKeyringSession, startXvfb, waitFor } from '../e2e/desktop/support/desktop.mjs';
import { signIn, typeAndSend } from '../e2e/desktop/support/interface.mjs';

const megabytes = Number(process.argv[2] ?? 25);
const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));

const x = await startXvfb();
const service = await startService({ port: 8787, seed: 'demo', uiDir: dist });
const folders = await makeUserFolders();
const keyring = await startKeyringSession(folders);
await mkdir(path.join(folders.root, 'saved'));
let host;
let page;
try {
  host = await startHost({ x, folders, env: { DBUS_SESSION_BUS_ADDRESS: keyring.address } });
  page = await host.page();
  await signIn(page, 'ada', DEMO_PASSWORD);
  await waitFor('the composer', () => page.evaluate(`!!document.querySelector('[data-attach-input]')`), { timeoutMs: 60000 });
  await page.evaluate(`(() => {
    const bytes = new Uint8Array(${megabytes} * 1024 * 1024);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + 7) & 255;
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'big.bin', { type: 'application/octet-stream' }));
    const input = document.querySelector('[data-attach-input]');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  })()`);
  await waitFor('the pending file', () => page.evaluate(`!!document.querySelector('[data-pending-file="big.bin"]')`));
  await page.evaluate(`new Promise((resolve) => setTimeout(resolve, 500))`);
  await page.evaluate(`(() => {
    window.__bench = { longTasks: [], longestGap: 0, heapBefore: performance.memory?.usedJSHeapSize ?? 0 };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__bench.longTasks.push(entry.duration);
    }).observe({ entryTypes: ['longtask'] });
    let last = performance.now();
    window.__bench.beat = setInterval(() => {
      const now = performance.now();
      window.__bench.longestGap = Math.max(window.__bench.longestGap, now - last);
      last = now;
    }, 5);
    window.__bench.start = performance.now();
  })()`);
  await typeAndSend(page, '.composer textarea', 'big file');
  await waitFor('the file card', () => page.evaluate(`!!document.querySelector('[data-attachment-card="big.bin"]')`), {
    timeoutMs: 180000,
    intervalMs: 20,
  });
  const result = await page.evaluate(`(() => {
    const b = window.__bench;
    clearInterval(b.beat);
    return {
      totalMs: performance.now() - b.start,
      longestTaskMs: b.longTasks.length ? Math.max(...b.longTasks) : 0,
      longTasks: b.longTasks.length,
      longestGapMs: b.longestGap,
      heapBeforeMb: b.heapBefore / 1048576,
      heapAfterMb: (performance.memory?.usedJSHeapSize ?? 0) / 1048576,
    };
  })()`);
  console.log(
    `${megabytes} MB attachment in the host: send to file card ${result.totalMs.toFixed(0)} ms; ` +
      `longest task ${result.longestTaskMs.toFixed(0)} ms (${result.longTasks} over 50 ms), longest heartbeat gap ${result.longestGapMs.toFixed(0)} ms; ` +
      `JS heap ${result.heapBeforeMb.toFixed(1)} → ${result.heapAfterMb.toFixed(1)} MB`,
  );
} finally {
  page?.close();
  await host?.stop();
  await keyring.stop();
  await folders.remove();
  await service.stop();
  await x.stop();
}
