// Operating-system notifications of the desktop app, shown by a real notification server (dunst)
// on the test's own session bus under Xvfb. Ada is in the desktop window; Bora mentions her
// through the service. A click on the notification (dunst's own control command) brings the
// window back and opens the channel at the message.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';

import { DEMO_PASSWORD, restAs } from '../support/demo.mjs';
import { startService } from '../support/service.mjs';
import { callHost } from './support/bridge.mjs';
import { startDunst } from './support/dunst.mjs';
import {
  hasProgram,
  makeUserFolders,
  startHost,
  startKeyringSession,
  startXvfb,
  visibleMainWindows,
  waitFor,
} from './support/desktop.mjs';
import { signIn } from './support/interface.mjs';

const TEST_TIMEOUT = 240000;
const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../build/ui/dist', import.meta.url));

const inPage = (page, expression) => page.evaluate(expression);
const badgeText = (count) => (count === 0 ? '' : count > 99 ? '99+' : String(count));

describe('operating-system notifications in the desktop app', { skip: !hasProgram('dunst') && 'dunst is not installed' }, () => {
  let x;
  let service;
  let folders;
  let session;
  let dunst;
  let host;
  let desktop;
  let bora;
  let ada;
  let channelId;
  let channelName;

  before(async () => {
    x = await startXvfb();
    service = await startService({ port: 8787, seed: 'demo', uiDir: dist });
    folders = await makeUserFolders();
    session = await startKeyringSession(folders);
    dunst = await startDunst({ x, folders, bus: session.address });
    bora = await restAs(service, 'bora');
    ada = await restAs(service, 'ada');
    host = await startHost({ x, folders, env: { DBUS_SESSION_BUS_ADDRESS: session.address } });
    desktop = await host.page();
    await signIn(desktop, 'ada', DEMO_PASSWORD);
    await waitFor(
      'the channel in the desktop window',
      () => inPage(desktop, `!!document.querySelector('[data-channel-view] .composer textarea')`),
      {
        timeoutMs: 60000,
      },
    );
    await waitFor('the hub', () => inPage(desktop, `document.querySelector('.connection-banner') === null`), {
      timeoutMs: 60000,
    });
    channelId = await inPage(desktop, `document.querySelector('[data-channel-view]').getAttribute('data-channel-view')`);
    channelName = bora.channels.find((channel) => channel.id === channelId)?.name;
    assert.ok(channelName, 'the opened channel is one of the demo server');
  });

  after(async () => {
    desktop?.close();
    await host?.stop();
    dunst?.stop();
    await session?.stop();
    await folders?.remove();
    await service?.stop();
    await x?.stop();
  });

  test(
    'a mention while the window is away shows a notification whose click opens the message',
    { timeout: TEST_TIMEOUT },
    async () => {
      // A message far down the channel's history is not on screen until the jump brings it.
      assert.deepEqual(await callHost(desktop, 'facility', 'notification.isPermissionGranted'), { ok: true, payload: true });
      await callHost(desktop, 'facility', 'window.minimize');
      await waitFor(
        'the window to be minimised',
        async () => (await callHost(desktop, 'facility', 'window.isMinimized')).payload === true,
      );

      const before = dunst.shown().length;
      const sent = await bora.call('POST', `/channels/${channelId}/messages`, {
        content: `<@${ada.user.id}> look at this <b>now</b> & later`,
      });
      const shown = await waitFor('the notification', () => dunst.shown()[before], { timeoutMs: 30000 });
      assert.equal(shown.appname, 'Mirvest');
      assert.equal(shown.summary, `${bora.user.displayName} · ${bora.lounge.name}`);
      assert.ok(shown.body.startsWith(`#${channelName}: `), shown.body);
      // The server renders markup: what the message says arrives as text, never as tags.
      assert.ok(shown.body.includes('&lt;b&gt;now&lt;/b&gt; &amp; later'), shown.body);

      // Elsewhere in the meantime, so that the click has somewhere to bring Ada from.
      await inPage(desktop, `document.querySelector('[data-rail="home"]').click()`);
      await waitFor('the friends workspace', () => inPage(desktop, `!document.querySelector('[data-channel-view]')`));

      const clicked = Date.now();
      assert.equal((await dunst.control('action', '0')).code, 0);
      await waitFor('the message in view', () =>
        inPage(
          desktop,
          `(() => { const row = document.querySelector('[data-message-id="${sent.id}"]');
                  if (!row || document.querySelector('[data-channel-view]')?.getAttribute('data-channel-view') !== '${channelId}') return false;
                  const box = row.getBoundingClientRect();
                  return box.bottom > 0 && box.top < innerHeight; })()`,
        ),
      );
      console.log(`notification click to the message in view: ${Date.now() - clicked} ms`);
      // Opening it marks it read; the next test starts from the count that follows.
      await waitFor('the clicked notification read on the service', async () => {
        const list = await ada.call('GET', '/notifications');
        return list.find((item) => item.messageId === sent.id)?.isRead === true;
      });
      assert.equal((await callHost(desktop, 'facility', 'window.isMinimized')).payload, false);
      assert.ok((await visibleMainWindows(x, host.child.pid)).length > 0, 'the window is shown');
    },
  );

  test(
    'with the window in front and the channel open, a mention is read at once and not shown',
    { timeout: TEST_TIMEOUT },
    async () => {
      await callHost(desktop, 'facility', 'window.show');
      await callHost(desktop, 'facility', 'window.setFocus');
      await waitFor(
        'the window in front',
        async () => (await callHost(desktop, 'facility', 'window.isFocused')).payload === true,
      );
      await waitFor('the page focused', () => inPage(desktop, `document.hasFocus() && document.visibilityState === 'visible'`));
      const badge = () => inPage(desktop, `document.querySelector('[data-notification-badge]')?.textContent ?? ''`);
      const unreadBefore = await waitFor('the badge in step with the service', async () => {
        const { unreadCount } = await ada.call('GET', '/notifications/unread-count');
        const shown = await badge();
        return shown === badgeText(unreadCount) && { shown };
      }).then(({ shown }) => shown);
      const before = dunst.shown().length;
      const sent = await bora.call('POST', `/channels/${channelId}/messages`, { content: `<@${ada.user.id}> in front` });
      await waitFor('the mention in the timeline', () =>
        inPage(desktop, `!!document.querySelector('[data-message-id="${sent.id}"]')`),
      );
      // Give a notification that should not come the time it would take.
      await delay(2000);
      assert.equal(dunst.shown().length, before);
      assert.equal(await badge(), unreadBefore);
    },
  );

  test('a long body reaches the server cut to 179 characters and an ellipsis', { timeout: TEST_TIMEOUT }, async () => {
    await callHost(desktop, 'facility', 'window.minimize');
    await waitFor(
      'the window to be minimised',
      async () => (await callHost(desktop, 'facility', 'window.isMinimized')).payload === true,
    );
    const before = dunst.shown().length;
    const words = `<@${ada.user.id}> ${'uzun <mesaj> '.repeat(30)}`;
    await bora.call('POST', `/channels/${channelId}/messages`, { content: words });
    const shown = await waitFor('the notification', () => dunst.shown()[before], { timeoutMs: 30000 });
    const unescaped = shown.body.replaceAll('&lt;', '<').replaceAll('&gt;', '>').replaceAll('&amp;', '&');
    assert.equal(Array.from(unescaped).length, 180, unescaped);
    assert.ok(unescaped.endsWith('…'));
    assert.ok(!shown.body.includes('<'), 'markup characters arrive escaped');
  });
});
