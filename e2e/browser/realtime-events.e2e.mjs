// Live events between two signed-in users against the local service: what one does reaches the
// other's stores through the hub, and a restart of the service is survived. Jumps to a message
// are queued here too, the way the pin list, search and notifications queue them.
//
// Most events have no view in the interface yet, so the test reads the stores. A production build
// exposes nothing for that: this file builds the interface in development mode (or uses the
// folder named by MIRVEST_UI_DEV_DIST), where the stores and the two hub operations a channel view
// would call are reachable on window.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { startService } from '../support/service.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const PASSWORD = 'mirvest-demo';
// Generous bounds for things that happen on their own; none of them is a measurement.
const LIVE = { timeout: 10_000 };
const RECONNECT = { timeout: 30_000 };

function run(command, args, options) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { ...options, stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (chunk) => (errors += chunk));
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${command} ${args.join(' ')} failed:\n${errors}`))));
  });
}

async function developmentBuild(folder) {
  const vite = join(root, 'node_modules/vite/bin/vite.js');
  await run(process.execPath, [vite, 'build', '--mode', 'development', '--outDir', folder, '--logLevel', 'error'], {
    cwd: root,
    env: { ...process.env, NODE_ENV: 'development' },
  });
}

describe('live events between two users', () => {
  let folder;
  let dist;
  let database;
  let service;
  let browser;
  const users = {};

  async function startWith(options) {
    service = await startService({ uiDir: dist, extraArgs: ['--db', database], ...options });
  }

  before(async () => {
    folder = await mkdtemp(join(tmpdir(), 'mirvest-live-'));
    dist = process.env.MIRVEST_UI_DEV_DIST ?? join(folder, 'ui');
    if (!process.env.MIRVEST_UI_DEV_DIST) await developmentBuild(dist);
    // A database file and its signing key outlive a restart of the service, so sessions do too.
    database = join(folder, 'service.sqlite');
    await startWith({ seed: 'demo' });
    browser = await launchBrowser();
    for (const name of ['ada', 'bora']) users[name] = await signIn(name);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  async function signIn(username) {
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    await page.goto(service.origin);
    await page.fill('input[name=identifier]', username);
    await page.fill('input[name=password]', PASSWORD);
    await page.click('.sign-in__submit');
    const channelId = await (await page.waitForSelector('[data-channel]')).getAttribute('data-channel');
    await page.waitForFunction(() => window.__mirvestStores?.realtime.getState().status === 'connected', null, LIVE);
    // The channel view joins the group of the channel on screen; here the test does it for it.
    await page.evaluate((id) => window.__mirvestHub.joinChannel(id), channelId);
    const user = await page.evaluate(() => JSON.parse(localStorage.getItem('user')));
    return { page, context, channelId, id: user.id };
  }

  /** A REST call of the service as that user, with a token of its own (the page keeps its own). */
  async function as(username, method, path, body) {
    const login = await service.call('POST', '/api/auth/login', { identifier: username, password: PASSWORD });
    const answer = await service.call(method, `/api${path}`, body, { Authorization: `Bearer ${login.body.accessToken}` });
    assert.ok(answer.status < 300, `${method} ${path} answered ${answer.status}`);
    return answer.body;
  }

  const typingSeen = (page, channelId, userId) =>
    page.waitForFunction(
      ([scope, user]) => (window.__mirvestStores.realtime.getState().typing[scope] ?? []).some((entry) => entry.userId === user),
      [channelId, userId],
      LIVE,
    );
  const typingGone = (page, channelId) =>
    page.waitForFunction((scope) => !(window.__mirvestStores.realtime.getState().typing[scope] ?? []).length, channelId, LIVE);

  it('typing shows at the other user and goes away by itself', async () => {
    const { ada, bora } = users;
    await ada.page.evaluate((id) => window.__mirvestHub.sendTyping(id), ada.channelId);
    await typingSeen(bora.page, bora.channelId, ada.id);
    const entry = await bora.page.evaluate((id) => window.__mirvestStores.realtime.getState().typing[id][0], bora.channelId);
    assert.deepEqual(entry, { channelId: bora.channelId, userId: ada.id, username: 'ada', displayName: 'Ada Lindqvist' });
    await typingGone(bora.page, bora.channelId);
  });

  it(
    'a new message, its edit, a reaction and its deletion reach the other user live',
    async () => {
      const { bora } = users;
      const channelId = bora.channelId;
      const timeline = (id) => bora.page.evaluate((scope) => window.__mirvestStores.messages.getState().messages[scope]?.toArray() ?? [], id);
      const waitFor = (predicate, arg) => bora.page.waitForFunction(predicate, arg, LIVE);

      await as('ada', 'POST', `/channels/${channelId}/messages`, { content: 'live hello', replyToMessageId: null, attachments: [] });
      await waitFor((scope) => window.__mirvestStores.messages.getState().messages[scope]?.toArray().some((m) => m.content === 'live hello'), channelId);
      const sent = (await timeline(channelId)).find((m) => m.content === 'live hello');
      assert.equal(sent.authorUsername, 'ada');

      await as('ada', 'PATCH', `/channels/${channelId}/messages/${sent.id}`, { content: 'live hello, edited' });
      await waitFor(([scope, id]) => window.__mirvestStores.messages.getState().messages[scope].get(id)?.content === 'live hello, edited', [channelId, sent.id]);

      await as('ada', 'PUT', `/channels/${channelId}/messages/${sent.id}/reactions/me`, { unicodeEmoji: '👍' });
      await waitFor(([scope, id]) => window.__mirvestStores.messages.getState().messages[scope].get(id)?.reactions.some((r) => r.unicodeEmoji === '👍' && r.count === 1), [channelId, sent.id]);

      await as('ada', 'DELETE', `/channels/${channelId}/messages/${sent.id}`);
      await waitFor(([scope, id]) => !window.__mirvestStores.messages.getState().messages[scope].has(id), [channelId, sent.id]);
    },
  );

  it('a presence change reaches friends and the members of a shared server', async () => {
    const { ada, bora } = users;
    const memberStatus = (userId, status) =>
      ada.page.waitForFunction(
        ([user, wanted]) =>
          Object.values(window.__mirvestStores.servers.getState().members).some((list) => list.get(user)?.status === wanted),
        [userId, status],
        LIVE,
      );
    const friend = (userId) =>
      ada.page.evaluate((user) => window.__mirvestStores.friends.getState().friends.find((f) => f.userId === user) ?? null, userId);

    // The demo seed makes ada and bora friends: the change reaches her friends list and the member list.
    await as('bora', 'PATCH', '/users/me', { status: 'dnd' });
    await memberStatus(bora.id, 'dnd');
    await ada.page.waitForFunction(
      (user) => window.__mirvestStores.friends.getState().friends.some((f) => f.userId === user && f.status === 'dnd'),
      bora.id,
      LIVE,
    );

    // cem is no friend of hers: only the server group carries his change.
    const cem = await as('cem', 'GET', '/users/me');
    await as('cem', 'PATCH', '/users/me', { status: 'idle' });
    await memberStatus(cem.id, 'idle');
    assert.equal(await friend(cem.id), null);
  });

  it('jumps to an old message: loads its surroundings, highlights it, then returns to the newest', async () => {
    const { bora } = users;
    const { page, channelId } = bora;
    // The demo seed's oldest messages lie beyond the newest page the timeline opened with.
    const oldest = (await as('bora', 'GET', `/channels/${channelId}/messages?limit=100`)).messages[0];
    assert.equal(await page.locator(`article[data-message-id="${oldest.id}"]`).count(), 0);
    const serverId = await page.evaluate(() => Object.keys(window.__mirvestStores.servers.getState().members)[0]);

    // The pin list, search and notifications queue jumps this way.
    const context = page.waitForRequest((request) => request.url().includes(`/messages/${oldest.id}/context`));
    await page.evaluate(
      (target) => window.__mirvestStores.messages.getState().queueJumpTarget(target),
      { serverId, channelId, messageId: oldest.id, source: 'reply' },
    );
    await context;
    const target = page.locator(`article.message--highlighted[data-message-id="${oldest.id}"]`);
    await target.waitFor(LIVE);
    assert.ok(await target.isVisible());
    // The highlight fades by itself; the window stops short of the newest message.
    await target.waitFor({ state: 'detached', ...LIVE });
    await page.locator(`article[data-message-id="${oldest.id}"]`).waitFor(LIVE);
    await page.locator('.timeline__present').click();
    await page.locator(`article[data-message-id="${oldest.id}"]`).waitFor({ state: 'detached', ...LIVE });
    await page.locator('.timeline__present').waitFor({ state: 'detached', ...LIVE });
  });

  it('a restart of the service shows the banner, then reconnects, re-joins and events flow again', async () => {
    const { ada, bora } = users;
    const port = new URL(service.origin).port;
    const sentByBora = [];
    bora.page.on('websocket', (socket) => socket.on('framesent', (frame) => sentByBora.push(String(frame.payload))));

    await service.stop();
    await bora.page.waitForSelector('.connection-banner', LIVE);
    await startWith({ port: Number(port) });
    for (const { page } of [ada, bora]) {
      await page.waitForSelector('.connection-banner', { state: 'detached', ...RECONNECT });
      await page.waitForFunction(() => window.__mirvestStores.realtime.getState().status === 'connected', null, LIVE);
    }

    const invoked = () =>
      sentByBora
        .flatMap((frame) => frame.split('\u001e'))
        .filter(Boolean)
        .map((record) => JSON.parse(record))
        .filter((record) => record.type === 1 && record.target !== 'Ping')
        .map((record) => `${record.target} ${record.arguments.join(' ')}`);
    // The re-joins follow the reconnection on their own; wait for them to have been sent.
    const joinChannel = `JoinChannel ${bora.channelId}`;
    for (let waited = 0; !invoked().includes(joinChannel) && waited < LIVE.timeout; waited += 100)
      await new Promise((resolve) => setTimeout(resolve, 100));
    const calls = invoked();
    assert.ok(calls.includes(joinChannel), JSON.stringify(calls));
    assert.ok(calls.findIndex((call) => call.startsWith('JoinServer')) < calls.indexOf(joinChannel), JSON.stringify(calls));

    // The group was joined again on the new connection: an event of that channel arrives.
    await ada.page.evaluate((id) => window.__mirvestHub.sendTyping(id), ada.channelId);
    await typingSeen(bora.page, bora.channelId, ada.id);
  });
});
