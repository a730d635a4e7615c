// What the media tests share: the media server and the service sharing one secret, a tone file
// for the fake microphone, and pages running the real livekit-client.
import { copyFile, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startMediaServer } from '../../media/src/server.mjs';
import { startService } from '../support/service.mjs';
import { CHROMIUM_ARGS } from '../support/browser.mjs';
import { restAs } from '../support/demo.mjs';
import { serveFolder } from '../support/staticServer.mjs';

export const TONE_HZ = 1000;
export const API_KEY = 'mirvest';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));

/** A mono 16-bit PCM WAV of a sine tone. */
export function toneWav(frequency, seconds = 2, rate = 48000) {
  return pcmWav(seconds, rate, (i) => Math.sin((2 * Math.PI * frequency * i) / rate) * 0.5);
}

/** A mono 16-bit PCM WAV whose sample i is `sample(i)` (clamped to ±1). */
export function pcmWav(seconds, rate, sample) {
  const samples = seconds * rate;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i += 1) {
    data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, sample(i))) * 32767), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

/** The media server, the service (demo seed) pointed at it, and the page folder. */
export async function startStack({ maxParticipants = 0, audioFile, separateProcess = false } = {}) {
  const dir = await mkdtemp(join(tmpdir(), 'mirvest-media-'));
  const apiSecret = randomBytes(32).toString('hex');
  await writeFile(join(dir, 'secret'), apiSecret, { mode: 0o600 });
  const media = separateProcess
    ? await spawnMediaServer(join(dir, 'secret'))
    : await startMediaServer({
        port: 0,
        apiKey: API_KEY,
        apiSecret,
        maxParticipants,
        log: process.env.MIRVEST_MEDIA_LOG ? (line) => console.error(`[media] ${line}`) : () => {},
      });
  const service = await startService({
    seed: 'demo',
    extraArgs: ['--livekit-url', media.url, '--livekit-api-key', API_KEY, '--livekit-api-secret-file', join(dir, 'secret')],
  });
  const pageDir = join(dir, 'page');
  await mkdtemp(pageDir).catch(() => {});
  await import('node:fs/promises').then((fs) => fs.mkdir(pageDir, { recursive: true }));
  await copyFile(here('page/index.html'), join(pageDir, 'index.html'));
  await copyFile(here('page/page.js'), join(pageDir, 'page.js'));
  await copyFile(here('../../node_modules/livekit-client/dist/livekit-client.umd.js'), join(pageDir, 'livekit-client.umd.js'));
  const pages = await serveFolder(pageDir);
  const wav = audioFile ?? join(dir, 'tone.wav');
  if (!audioFile) await writeFile(wav, toneWav(TONE_HZ));
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: [
      ...CHROMIUM_ARGS,
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-audio-capture=${wav}`,
      '--autoplay-policy=no-user-gesture-required',
      '--auto-select-desktop-capture-source=Entire screen',
    ],
  });
  const members = {};
  return {
    media,
    service,
    apiSecret,
    browser,
    /** Signs a demo member in and asks the service for a voice token of the Gaming channel. */
    async voiceJoin(username) {
      members[username] ??= await restAs(service, username);
      const member = members[username];
      const joined = await member.call('POST', `/channels/${member.channel('Gaming').id}/voice/join`, {});
      return { ...joined, userId: member.user.id, channelId: member.channel('Gaming').id };
    },
    async openPage() {
      const context = await browser.newContext();
      const page = await context.newPage();
      page.on('pageerror', (error) => console.error('[page]', error.message));
      // Generous: on a loaded machine ten pages take a while to start.
      page.setDefaultTimeout(120000);
      await page.goto(pages.origin);
      await page.waitForFunction(() => !!window.media);
      return page;
    },
    async stop() {
      await browser.close().catch(() => {});
      await pages.close();
      await service.stop();
      const closed = await media.close();
      await rm(dir, { recursive: true, force: true });
      // The in-process server says how many UDP sockets outlived their connections: none may.
      if (closed?.socketsLeftOpen)
        throw new Error(`${closed.socketsLeftOpen} ICE sockets left open after the media server closed`);
    },
  };
}

/** The media server as its own process (for measuring it), as `scripts/media` runs it. */
async function spawnMediaServer(secretFile) {
  const { spawn } = await import('node:child_process');
  const child = spawn(process.execPath, [here('../../media/src/main.mjs'), '--port', '0', '--api-secret-file', secretFile], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /listening on (ws:\/\/[\d.]+:\d+)/.exec(out);
      if (match) resolve(match[1]);
    });
    child.once('exit', (code) => reject(new Error(`media server exited with ${code}`)));
  });
  return {
    url,
    pid: child.pid,
    close: () =>
      new Promise((resolve) => {
        child.once('exit', resolve);
        child.kill('SIGTERM');
      }),
  };
}

/** Polls `probe` until it returns a truthy value. */
export async function waitFor(probe, { timeout = 20000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await probe();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

/**
 * A bare signal connection, as a client without media would open it. `opened` resolves with the
 * join response or rejects with the HTTP status of a refused upgrade.
 */
export async function signalSocket(mediaUrl, token) {
  const { default: WebSocket } = await import('ws');
  const { SignalResponse } = await import('@livekit/protocol');
  const socket = new WebSocket(`${mediaUrl}/rtc?access_token=${encodeURIComponent(token)}&protocol=16`);
  const messages = [];
  const waiters = [];
  const closed = new Promise((resolve) => socket.once('close', (code) => resolve(code)));
  socket.on('message', (data) => {
    const message = SignalResponse.fromBinary(new Uint8Array(data)).message;
    messages.push(message);
    for (const waiter of [...waiters]) if (waiter.match(message)) waiter.resolve(message);
  });
  const opened = new Promise((resolve, reject) => {
    socket.once('unexpected-response', (request, response) => {
      let body = '';
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => reject(Object.assign(new Error(body), { status: response.statusCode })));
    });
    socket.once('error', reject);
    const first = (message) => (message.case === 'join' ? resolve(message.value) : undefined);
    waiters.push({ match: (m) => m.case === 'join', resolve: first });
  });
  return {
    socket,
    opened,
    closed,
    messages,
    send: (request) => socket.send(request.toBinary()),
    next(kind, timeout = 10000) {
      const seen = messages.find((m) => m.case === kind);
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no ${kind} message`)), timeout);
        waiters.push({ match: (m) => m.case === kind, resolve: (m) => (clearTimeout(timer), resolve(m)) });
      });
    },
    close: () => socket.close(),
  };
}
