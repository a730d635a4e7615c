// The service with the built interface and an in-process media server beside it, and people
// signed into it from Chromium: what the browser tests and benchmarks of a voice room start from.
import { randomBytes } from 'node:crypto';
import { writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startMediaServer } from '../../media/src/server.mjs';
import { API_KEY } from '../media/support.mjs';
import { CHROMIUM_ARGS } from './browser.mjs';
import { startService } from './service.mjs';

export { signInAs } from './demo.mjs';

export async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/**
 * The demo service serving `uiDir`, pointed at a media server on a free port; `dir` keeps the
 * secret. The media server starts with it, or with `deferMedia` only when `startMedia()` is
 * called (a join the media server cannot take). `mediaLog` holds its latest lines, for a
 * failure to print what the server saw.
 */
export async function startVoiceStack(dir, uiDir, { deferMedia = false } = {}) {
  const mediaPort = await freePort();
  const apiSecret = randomBytes(32).toString('hex');
  await writeFile(join(dir, 'secret'), apiSecret, { mode: 0o600 });
  const service = await startService({
    uiDir,
    seed: 'demo',
    extraArgs: [
      '--livekit-url',
      `ws://127.0.0.1:${mediaPort}`,
      '--livekit-api-key',
      API_KEY,
      '--livekit-api-secret-file',
      join(dir, 'secret'),
    ],
  });
  const mediaLog = [];
  const started = [];
  const startMedia = async () => {
    const media = await startMediaServer({
      port: mediaPort,
      apiKey: API_KEY,
      apiSecret,
      log: (line) => {
        mediaLog.push(line);
        if (mediaLog.length > 200) mediaLog.shift();
        if (process.env.MIRVEST_MEDIA_LOG) console.error(`[media] ${line}`);
      },
    });
    started.push(media);
    return media;
  };
  const media = deferMedia ? null : await startMedia();
  return {
    service,
    media,
    mediaLog,
    startMedia,
    async stop() {
      await service.stop();
      let left = 0;
      for (const server of started) left += (await server.close()).socketsLeftOpen;
      // No UDP socket may outlive the connections the media server closed.
      if (left) throw new Error(`${left} ICE sockets left open after the media server closed`);
    },
  };
}

/** Headless Chromium with fake devices; the fake display capture is picked without a prompt. */
export function launchWithFakeMedia(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: [
      ...CHROMIUM_ARGS,
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      '--autoplay-policy=no-user-gesture-required',
      ...extraArgs,
    ],
  });
}

/** Clicks the voice channel `name` in the sidebar and waits for the connected stage. */
export async function joinVoiceChannel(page, name) {
  await page.locator(`[data-channel-row][data-channel-name="${name}"]`).click();
  await page.waitForSelector('[data-voice-view][data-connected="true"]');
  await page.waitForSelector('[data-voice-controls][data-connecting="false"]');
}
