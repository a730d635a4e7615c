// "mirvest:" links in the real host: the link the program was started with, and the link a second
// start hands over to the running one, read by the interface in the host's own engine. Elif, not a
// member, starts the program with an invite link: she signs in and lands in that server; started
// with it again (signed in from the keyring), she is already a member and the server opens.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { DEMO_PASSWORD, restAs } from '../support/demo.mjs';
import { startService } from '../support/service.mjs';
import { makeUserFolders, startHost, startKeyringSession, startXvfb, waitFor } from './support/desktop.mjs';
import { signIn, stageOf } from './support/interface.mjs';

const TEST_TIMEOUT = 180000;

const shownServer = (page) => page.evaluate(`document.querySelector('[data-sidebar]')?.getAttribute('data-sidebar') ?? null`);
const toastTexts = (page) => page.evaluate(`[...document.querySelectorAll('.toast')].map((node) => node.textContent)`);
/** The server on screen once its channel is shown and the page has drawn twice more. */
const settledServer = (page) =>
  page.evaluate(`new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() =>
    resolve(document.querySelector('[data-stage=workspace][data-channel]') ? document.querySelector('[data-sidebar]')?.getAttribute('data-sidebar') ?? null : null))))`);

describe('deep links in the desktop app', () => {
  let x;
  let service;
  let folders;
  let keyring;
  let host;
  let page;
  let hedy;

  before(async () => {
    x = await startXvfb();
    service = await startService({ port: 8787, seed: 'demo' });
    folders = await makeUserFolders();
    keyring = await startKeyringSession(folders);
    const catalog = await service.call('GET', '/api/legal/catalog');
    const registered = await service.call('POST', '/api/auth/register', {
      username: 'hedy',
      email: 'hedy@example.org',
      password: 'frequency hopping',
      acceptedLegalDocuments: catalog.body.documents
        .filter((d) => d.requiredForRegistration)
        .map(({ slug, version }) => ({ slug, version })),
    });
    assert.ok(registered.status < 300, JSON.stringify(registered.body));
    hedy = { Authorization: `Bearer ${registered.body.accessToken}` };
  });

  after(async () => {
    page?.close();
    await host?.stop();
    await keyring?.stop();
    await folders?.remove();
    await service?.stop();
    await x?.stop();
  });

  test('a start with mirvest://auth?code=… signs in with the handoff code', { timeout: TEST_TIMEOUT }, async () => {
    const issued = await service.admin('POST', '/handoff-codes', { username: 'hedy' });
    assert.equal(issued.status, 201, JSON.stringify(issued.body));
    host = await startHost({
      x,
      folders,
      args: [`mirvest://auth?code=${encodeURIComponent(issued.body.code)}`],
      env: { DBUS_SESSION_BUS_ADDRESS: keyring.address },
    });
    page = await host.page();
    await waitFor('the workspace after the handoff', async () => (await stageOf(page)) === 'workspace', { timeoutMs: 60000 });
    const user = await page.evaluate(`localStorage.getItem('user')`);
    assert.equal(JSON.parse(user).username, 'hedy');
    // The code was used: a second exchange is refused.
    const again = await service.call('POST', '/api/auth/handoff/exchange', { code: issued.body.code });
    assert.equal(again.status, 400);
  });

  test('mirvest://invite/<code> given to a second start joins the server in the running one', { timeout: TEST_TIMEOUT }, async () => {
    assert.ok(page, 'the first test signs in');
    const ada = await restAs(service, 'ada');
    const invite = await ada.call('POST', `/servers/${ada.lounge.id}/invites`, { maxUses: 0 });
    const before = await service.call('GET', '/api/servers', undefined, hedy);
    assert.deepEqual(before.body.map((s) => s.id).includes(ada.lounge.id), false);

    const second = await startHost({ x, folders, args: [`mirvest://invite/${invite.code}`], debugging: false });
    assert.deepEqual(await second.exit(30000), { code: 0, signal: null }, second.output());

    await waitFor('the server joined through the invite', async () => {
      const servers = await service.call('GET', '/api/servers', undefined, hedy);
      return servers.body.some((s) => s.id === ada.lounge.id);
    });
    const channelIds = ada.channels.map((c) => c.id);
    await waitFor('the joined server open in the window', async () => {
      const shown = await page.evaluate(`document.querySelector('[data-stage=workspace]')?.getAttribute('data-channel') ?? null`);
      return channelIds.includes(shown);
    }, { timeoutMs: 60000 });
  });

  test('Elif starts the app with mirvest://invite/<code>: she signs in and lands in that server, and again later', { timeout: TEST_TIMEOUT * 2 }, async () => {
    // One program at a time on this display: Hedy's is done.
    page?.close();
    page = null;
    await host?.stop();
    host = null;
    const ada = await restAs(service, 'ada');
    const harbour = await ada.call('POST', '/servers', { name: 'Harbour Works' });
    const invite = await ada.call('POST', `/servers/${harbour.id}/invites`, { expiresInHours: null, isUnlimited: true });
    const link = `mirvest://invite/${invite.code}`;
    const elifFolders = await makeUserFolders();
    const elifKeyring = await startKeyringSession(elifFolders);
    const env = { DBUS_SESSION_BUS_ADDRESS: elifKeyring.address };
    let elifHost;
    let elifPage;
    try {
      // Signed out: the code waits for the sign-in, then she joins and the server opens.
      elifHost = await startHost({ x, folders: elifFolders, args: [link], env });
      elifPage = await elifHost.page();
      await signIn(elifPage, 'elif', DEMO_PASSWORD);
      await waitFor('"Invite accepted"', async () => (await toastTexts(elifPage)).some((text) => text.includes('Invite accepted')), {
        timeoutMs: 60000,
      });
      await waitFor('the joined server on screen', async () => (await settledServer(elifPage)) === harbour.id, { timeoutMs: 60000 });
      const members = await ada.call('GET', `/servers/${harbour.id}/members`);
      assert.ok(members.some((member) => member.username === 'elif'));
      elifPage.close();
      elifPage = null;
      await elifHost.stop();

      // Started with the link again: the session comes back from the keyring and the link is read
      // while her server list loads; she is a member, so the server opens with the info toast.
      elifHost = await startHost({ x, folders: elifFolders, args: [link], env });
      elifPage = await elifHost.page();
      await waitFor(
        'the "already in this server" toast',
        async () => (await toastTexts(elifPage)).some((text) => text.includes('You were already in this server')),
        { timeoutMs: 60000 },
      );
      await waitFor('the invite\'s server on screen', async () => (await settledServer(elifPage)) === harbour.id, { timeoutMs: 60000 });
      // Once the start-up load is over, nothing moves her elsewhere.
      await waitFor('the workspace start-up load to end', async () =>
        elifPage.evaluate(`document.querySelector('[data-stage=workspace-loading]') === null`),
      );
      assert.equal(await settledServer(elifPage), harbour.id);
      assert.equal(await shownServer(elifPage), harbour.id);
    } finally {
      elifPage?.close();
      await elifHost?.stop();
      await elifKeyring.stop();
      await elifFolders.remove();
    }
  });
});
