// Click on a voice channel to hearing the other person, in the real interface: Bora sits in the
// demo lounge's voice channel with a tone for a microphone; Cem clicks the channel (noise
// suppression off, so the chain's chunk is not part of it) and the clock stops when the tone
// reaches Cem's page. Then Cem leaves and it starts again. Prints p50 and max of the runs.
// Loopback, service and media server on this machine; on a busy machine indicative only.
import { randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startMediaServer } from '../media/src/server.mjs';
import { API_KEY, TONE_HZ, pcmWav, toneWav, waitFor } from '../e2e/media/support.mjs';
import { CHROMIUM_ARGS } from '../e2e/support/browser.mjs';
import { startService } from '../e2e/support/service.mjs';
import { installProbe } from '../e2e/support/voiceProbe.mjs';

const runs = Number(process.argv[2] ?? 10);
const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));

const dir = await mkdtemp(join(tmpdir(), 'mirvest-voice-join-'));
const secret = randomBytes(32).toString('hex');
await writeFile(join(dir, 'secret'), secret, { mode: 0o600 });
await writeFile(join(dir, 'tone.wav'), toneWav(TONE_HZ, 4));
await writeFile(
  join(dir, 'quiet.wav'),
  pcmWav(2, 48000, () => 0),
);
const media = await startMediaServer({ port: 0, apiKey: API_KEY, apiSecret: secret, log: () => {} });
const service = await startService({
  uiDir: dist,
  seed: 'demo',
  extraArgs: ['--livekit-url', media.url, '--livekit-api-key', API_KEY, '--livekit-api-secret-file', join(dir, 'secret')],
});
const launch = (wav) =>
  chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: [
      ...CHROMIUM_ARGS,
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-audio-capture=${wav}`,
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
const browsers = [await launch(join(dir, 'tone.wav')), await launch(join(dir, 'quiet.wav'))];

async function signIn(browser, username) {
  const context = await browser.newContext({ locale: 'en-US' });
  await context.addInitScript(installProbe);
  const page = await context.newPage();
  page.setDefaultTimeout(60000);
  await page.goto(service.origin);
  await page.evaluate(() =>
    localStorage.setItem('mirvest-settings', JSON.stringify({ state: { noiseSuppressionEnabled: false }, version: 0 })),
  );
  await page.reload();
  await page.fill('input[name=identifier]', username);
  await page.fill('input[name=password]', 'mirvest-demo');
  await page.click('.sign-in__submit');
  await page.waitForSelector('[data-channel-row]');
  return page;
}

try {
  const bora = await signIn(browsers[0], 'bora');
  await bora.click('[data-channel-row][data-channel-name="Gaming"]');
  await bora.waitForSelector('[data-voice-view][data-connected="true"]');
  const cem = await signIn(browsers[1], 'cem');
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    const start = Date.now();
    await cem.click('[data-channel-row][data-channel-name="Gaming"]');
    await cem.waitForFunction((hz) => window.voiceProbe.toneDb(hz) > -60, TONE_HZ, { polling: 10, timeout: 60000 });
    times.push(Date.now() - start);
    await cem.click('[data-voice-action="leave"]');
    await cem.waitForSelector('[data-voice-controls]', { state: 'detached' });
    await waitFor(async () => (await cem.evaluate((hz) => window.voiceProbe.toneDb(hz), TONE_HZ)) < -90, {
      timeout: 60000,
      what: 'silence after leaving',
    });
  }
  times.sort((a, b) => a - b);
  console.log(`click on the voice channel → the other person heard, ${runs} runs (ms):`);
  console.log(`  p50 ${times[times.length >> 1]}  max ${times[times.length - 1]}  all ${times.join(' ')}`);
} finally {
  for (const browser of browsers) await browser.close();
  await service.stop();
  await media.close();
  await rm(dir, { recursive: true, force: true });
}
