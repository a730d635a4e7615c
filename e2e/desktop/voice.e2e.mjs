// Voice in the real host: the desktop window joins the demo lounge's voice channel with noise
// suppression on, under the production content policy, so the worklet module and the RNNoise
// WebAssembly must load from the embedded assets. Cem talks from the desktop window (Chromium's
// fake microphone plays recorded speech), Bora answers from a browser with a tone.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { TONE_HZ, toneWav } from '../media/support.mjs';
import { CHROMIUM_ARGS } from '../support/browser.mjs';
import { DEMO_PASSWORD } from '../support/demo.mjs';
import { installProbe } from '../support/voiceProbe.mjs';
import { waitFor } from './support/desktop.mjs';
import { startDesktopStack } from './support/hostStack.mjs';

const TEST_TIMEOUT = 300000;
const speech = fileURLToPath(new URL('../media/fixtures/speech.wav', import.meta.url));

describe('voice in the desktop window', () => {
  let stack;
  let host;
  let desktop;
  let browser;

  before(async () => {
    stack = await startDesktopStack({ media: true });
    await writeFile(join(stack.dir, 'tone.wav'), toneWav(TONE_HZ, 4));
  });

  after(async () => {
    await browser?.close();
    await stack?.stop();
  });

  test('a voice join publishes the processed microphone and plays the other person', { timeout: TEST_TIMEOUT }, async () => {
    ({ host, desktop } = await stack.openHost({
      // Fake capture devices only: the host's own permission handler still grants the microphone.
      env: {
        QTWEBENGINE_CHROMIUM_FLAGS: [
          '--use-fake-device-for-media-stream',
          `--use-file-for-fake-audio-capture=${speech}`,
          '--autoplay-policy=no-user-gesture-required',
        ].join(' '),
      },
      initScript: installProbe,
      username: 'cem',
    }));

    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      headless: true,
      args: [
        ...CHROMIUM_ARGS,
        '--use-fake-device-for-media-stream',
        '--use-fake-ui-for-media-stream',
        `--use-file-for-fake-audio-capture=${join(stack.dir, 'tone.wav')}`,
        '--autoplay-policy=no-user-gesture-required',
      ],
    });
    const context = await browser.newContext({ locale: 'en-US' });
    await context.addInitScript(installProbe);
    const bora = await context.newPage();
    bora.setDefaultTimeout(60000);
    await bora.goto(stack.service.origin);
    await bora.evaluate(() =>
      localStorage.setItem('mirvest-settings', JSON.stringify({ state: { noiseSuppressionEnabled: false }, version: 0 })),
    );
    await bora.reload();
    await bora.fill('input[name=identifier]', 'bora');
    await bora.fill('input[name=password]', DEMO_PASSWORD);
    await bora.click('.sign-in__submit');
    await bora.locator('[data-channel-row][data-channel-name="Gaming"]').click();
    await bora.waitForSelector('[data-voice-view][data-connected="true"]');

    await waitFor('the voice channel in the desktop window', () =>
      desktop.evaluate(`!!document.querySelector('[data-channel-row][data-channel-name="Gaming"]')`),
    );
    await desktop.evaluate(`document.querySelector('[data-channel-row][data-channel-name="Gaming"]').click()`);
    await waitFor(
      'the desktop window connected',
      () => desktop.evaluate(`!!document.querySelector('[data-voice-view][data-connected="true"]')`),
      { timeoutMs: 60000 },
    );

    // Published through the chain: the track sent is the worklet's output, not the microphone.
    const chain = await waitFor(
      'the microphone through the worklet',
      async () => {
        const frames = await desktop.evaluate('window.voiceProbe.frames()');
        const warnings = await desktop.evaluate('window.voiceProbe.warnings()');
        assert.deepEqual(
          warnings.filter((line) => /^\[(voice|RNNoise)\]/.test(line)),
          [],
        );
        return frames.answered > 50 ? frames : null;
      },
      { timeoutMs: 60000 },
    );
    assert.ok(chain.asked >= chain.answered);

    // Bora hears the speech; the desktop window plays Bora's tone.
    const heard = await waitFor(
      'speech from the desktop window at Bora',
      async () => {
        const db = await bora.evaluate(() => window.voiceProbe.rmsDb(1000));
        return db > -50 ? db : null;
      },
      { timeoutMs: 60000 },
    );
    const played = await waitFor(
      "Bora's tone in the desktop window",
      async () => {
        const db = await desktop.evaluate(`window.voiceProbe.toneDb(${TONE_HZ})`);
        return db > -60 ? db : null;
      },
      { timeoutMs: 60000 },
    );
    assert.equal(await desktop.evaluate(`document.querySelectorAll('#voice-playback audio').length`), 1);
    // And the window plays it out: the room's mix reaches the element that carries the speaker choice.
    const playedOut = await waitFor(
      "Bora's tone played out by the desktop window",
      async () => {
        const db = await desktop.evaluate(`(() => {
          const element = document.querySelector('audio[data-voice-output]');
          if (!element || !element.srcObject || element.paused) return -Infinity;
          if (!window.outputMeter) {
            const context = new AudioContext();
            const analyser = context.createAnalyser();
            analyser.fftSize = 2048;
            analyser.smoothingTimeConstant = 0;
            context.createMediaStreamSource(element.srcObject).connect(analyser);
            window.outputMeter = analyser;
          }
          const analyser = window.outputMeter;
          const bins = new Float32Array(analyser.frequencyBinCount);
          analyser.getFloatFrequencyData(bins);
          const at = Math.round((${TONE_HZ} / analyser.context.sampleRate) * analyser.fftSize);
          return Math.max(...bins.slice(at - 2, at + 3));
        })()`);
        return db > -60 ? db : null;
      },
      { timeoutMs: 60000 },
    );
    console.log(
      `desktop voice: speech at Bora ${heard.toFixed(1)} dBFS, tone in the window ${played.toFixed(1)} dB, played out ${playedOut.toFixed(1)} dB`,
    );
    assert.doesNotMatch(host.output(), /AudioWorklet başlatılamadı/);
  });
});
