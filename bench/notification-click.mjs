// From a click on an operating-system notification to its message painted in view, in the real
// host under Xvfb with a real notification server (dunst) on a private session bus. Each round:
// the window minimised and the friends workspace shown, Bora mentions Ada, the notification's
// default action is invoked, and the time runs until the message's row is inside the viewport.
//
//   node bench/notification-click.mjs [rounds]   (after scripts/build; needs dunst)
import { fileURLToPath } from 'node:url';

import { DEMO_PASSWORD, restAs } from '../e2e/support/demo.mjs';
import { startService } from '../e2e/support/service.mjs';
import { callHost } from '../e2e/desktop/support/bridge.mjs';
import { makeUserFolders, startHost, startKeyringSession, startXvfb, waitFor } from '../e2e/desktop/support/desktop.mjs';
import { startDunst } from '../e2e/desktop/support/dunst.mjs';
import { signIn } from '../e2e/desktop/support/interface.mjs';

process.env.QTWEBENGINE_DISABLE_SANDBOX ??= '1';
const rounds = Number(process.argv[2] ?? 10);
const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));

const x = await startXvfb();
const service = await startService({ port: 8787, seed: 'demo', uiDir: dist });
const folders = await makeUserFolders();
const session = await startKeyringSession(folders);
const dunst = await startDunst({ x, folders, bus: session.address });
const host = await startHost({ x, folders, env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
const times = [];
try {
  const page = await host.page();
  await signIn(page, 'ada', DEMO_PASSWORD);
  const inPage = (expression) => page.evaluate(expression);
  await waitFor('the channel', () => inPage(`!!document.querySelector('[data-channel-view] .composer textarea')`), {
    timeoutMs: 60000,
  });
  await waitFor('the hub', () => inPage(`document.querySelector('.connection-banner') === null`), { timeoutMs: 60000 });
  const channelId = await inPage(`document.querySelector('[data-channel-view]').getAttribute('data-channel-view')`);
  const bora = await restAs(service, 'bora');
  const ada = await restAs(service, 'ada');
  for (let round = 0; round < rounds; round += 1) {
    await inPage(`document.querySelector('[data-rail="home"]').click()`);
    await waitFor('the friends workspace', () => inPage(`!document.querySelector('[data-channel-view]')`));
    await callHost(page, 'facility', 'window.minimize');
    const shownBefore = dunst.shown().length;
    const sent = await bora.call('POST', `/channels/${channelId}/messages`, { content: `<@${ada.user.id}> round ${round}` });
    for (let i = 0; i < 30; i += 1)
      await bora.call('POST', `/channels/${channelId}/messages`, { content: `after ${round}.${i}` });
    await waitFor('the notification', () => dunst.shown().length > shownBefore, { timeoutMs: 30000 });
    const clicked = performance.now();
    await dunst.control('action', '0');
    await waitFor(
      'the message in view',
      () =>
        inPage(`(() => { const row = document.querySelector('[data-message-id="${sent.id}"]');
                       if (!row) return false; const box = row.getBoundingClientRect();
                       return box.bottom > 0 && box.top < innerHeight; })()`),
      { timeoutMs: 30000, intervalMs: 5 },
    );
    times.push(performance.now() - clicked);
    await dunst.control('close-all');
  }
  page.close();
} finally {
  await host.stop();
  dunst.stop();
  await session.stop();
  await folders.remove();
  await service.stop();
  await x.stop();
}
const sorted = [...times].sort((a, b) => a - b);
const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
console.log(`notification click → message in view over ${rounds} rounds (ms): ${times.map((t) => t.toFixed(0)).join(' ')}`);
console.log(`p50 ${at(0.5).toFixed(0)} ms, max ${sorted[sorted.length - 1].toFixed(0)} ms`);
