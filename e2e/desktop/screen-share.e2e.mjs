// Screen sharing from the real host under Xvfb: no fake capture and no fake permission prompt, so
// the host's own permission handler answers the page's display capture request and the web
// engine captures the X screen itself (the whole screen: this Qt offers no source picker). Cem
// shares from the desktop window with system audio asked for; Bora opens the share in his browser
// and decodes pictures of the desktop's screen from whichever layer the host manages to send.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { installScreenProbe } from '../support/screenProbe.mjs';
import { joinVoiceChannel, launchWithFakeMedia, signInAs } from '../support/voiceStack.mjs';
import { waitFor } from './support/desktop.mjs';
import { startDesktopStack } from './support/hostStack.mjs';

const TEST_TIMEOUT = 300000;

const click = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)}).click()`);
const text = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
const present = (page, selector) => page.evaluate(`!!document.querySelector(${JSON.stringify(selector)})`);

describe('screen sharing from the desktop window', () => {
  let stack;
  let desktop;
  let browser;

  before(async () => {
    stack = await startDesktopStack({ media: true });
  });

  after(async () => {
    await browser?.close();
    await stack?.stop();
  });

  test('the host grants the capture of the whole X screen, which goes into the room', { timeout: TEST_TIMEOUT }, async () => {
    ({ desktop } = await stack.openHost({
      // No fake devices at all (they would stand in for the screen too): the capture is the real
      // X display, and without a microphone Cem joins to listen only.
      env: { QTWEBENGINE_CHROMIUM_FLAGS: '--autoplay-policy=no-user-gesture-required' },
      initScript: installScreenProbe,
      username: 'cem',
    }));

    browser = await launchWithFakeMedia();
    const bora = await signInAs(browser, stack.service.origin, 'bora', { initScript: installScreenProbe });
    await joinVoiceChannel(bora.page, 'Gaming');

    await waitFor('the voice channel in the desktop window', () =>
      present(desktop, '[data-channel-row][data-channel-name="Gaming"]'),
    );
    await click(desktop, '[data-channel-row][data-channel-name="Gaming"]');
    await waitFor('the desktop window connected', () => present(desktop, '[data-voice-controls][data-connecting="false"]'), {
      timeoutMs: 120000,
    });

    // System audio asked for: where the desktop gives none, the share goes out as the picture.
    await click(desktop, '[data-voice-action="screen-share"]');
    await waitFor('the broadcast window', () => present(desktop, '[data-broadcast-center]'));
    await click(desktop, '[data-broadcast-center] input[name="includeAudio"]');
    await waitFor(
      'system audio asked for',
      async () =>
        (await text(desktop, '[data-broadcast-audio]')) === 'System audio will also be requested when the stream starts.',
    );
    await click(desktop, '[data-broadcast-action="start"]');
    await waitFor('the own share view', () => present(desktop, '[data-share-view][data-share-local="true"]'), {
      timeoutMs: 60000,
    });
    const own = await waitFor('the captured screen in the own view', async () => {
      const frame = await desktop.evaluate('window.screenProbe.frame()');
      return frame && frame.width > 0 ? frame : null;
    });
    assert.deepEqual([own.width, own.height], [1920, 1080]);
    const sent = await desktop.evaluate('window.screenProbe.sentVideo()');
    assert.equal(sent.length, 1);
    assert.equal(sent[0].contentHint, 'detail');
    // This engine may not report the surface; the label then stays the generic one.
    const surface = sent[0].settings.displaySurface;
    assert.ok([undefined, 'monitor'].includes(surface), String(surface));

    // What the window says about the source: the whole screen, and whether audio came with it.
    await click(desktop, '[data-share-action="settings"]');
    await waitFor('the broadcast window again', () => present(desktop, '[data-broadcast-center][data-live="true"]'));
    assert.equal(await text(desktop, '[data-broadcast-card] strong'), surface ? 'Full screen share' : 'Screen share');
    const audioLine = await text(desktop, '[data-broadcast-audio]');
    console.log(`desktop screen share: ${own.width}x${own.height}, surface ${surface}, system audio: ${audioLine}`);
    assert.ok(
      [
        'System audio is currently being included in the stream.',
        'System audio was requested, but this source did not provide an audio track.',
      ].includes(audioLine),
      audioLine,
    );
    await click(desktop, '[data-broadcast-action="close"]');

    // The window's engine encodes the capture and sends it into the room, and Bora's client lists it.
    const encoded = await waitFor(
      'encoded frames of the capture',
      async () => {
        const layers = await desktop.evaluate('window.screenProbe.sentStats()');
        return layers.some((layer) => layer.framesEncoded > 30) ? layers : null;
      },
      { timeoutMs: 120000 },
    );
    console.log(`desktop encodes: ${JSON.stringify(encoded)}`);
    // Bora opens the share and decodes the desktop's screen: pictures that are not black, and more
    // of them as time goes on, at the top layer's size or at the lower one's when the host's
    // encoder drops the top layer (the media server then forwards the layer that flows).
    await bora.page.click('[data-voice-live]');
    await bora.page.waitForSelector('[data-share-view][data-share-local="false"]');
    const seen = await waitFor(
      "a picture of the desktop's screen at Bora",
      async () => {
        const frame = await bora.page.evaluate(() => window.screenProbe.frame());
        return frame && frame.brightness > 10 && frame.lit > 0.2 ? frame : null;
      },
      { timeoutMs: 120000, intervalMs: 250 },
    );
    assert.ok([1920, 960].includes(seen.width), `${seen.width}x${seen.height}`);
    assert.equal(seen.width * 9, seen.height * 16);
    const decoded = async () => (await bora.page.evaluate(() => window.screenProbe.receivedVideo())).reduce((n, v) => n + v.framesDecoded, 0);
    const first = await decoded();
    await waitFor('more pictures decoded at Bora', async () => (await decoded()) > first + 30, { timeoutMs: 60000 });
    console.log(`desktop share at Bora: ${seen.width}x${seen.height}, brightness ${seen.brightness.toFixed(0)}, lit ${(seen.lit * 100).toFixed(0)}%`);

    await click(desktop, '[data-voice-action="stop-screen-share"]');
    await bora.page.waitForSelector('[data-voice-live]', { state: 'detached' });
    await bora.context.close();
  });
});
