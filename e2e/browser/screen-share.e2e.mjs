// Screen sharing in the real interface: Ada shares Chromium's fake display capture into the demo
// lounge's voice channel through the local service and media server, and Bora watches it. What
// Bora sees is read from the picture of his own share view; what Ada sends from her page's
// WebRTC sender.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from '../media/support.mjs';
import { restAs } from '../support/demo.mjs';
import { installScreenProbe } from '../support/screenProbe.mjs';
import { joinVoiceChannel, launchWithFakeMedia, signInAs, startVoiceStack } from '../support/voiceStack.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
// Generous: the machine running these is shared and slow, and the encoder ramps up over seconds.
const LONG = 90000;

/** Waits until Bora's share view shows a non-black picture of `width`×`height`. */
function pictureAt(page, width, height) {
  return waitFor(
    async () => {
      const frame = await page.evaluate(() => window.screenProbe.frame());
      return frame && frame.width === width && frame.height === height && frame.brightness > 10 ? frame : null;
    },
    { timeout: LONG, interval: 250, what: `a non-black ${width}x${height} picture in the share view` },
  );
}

/** Waits until Ada sends one screen track with this hint and this ceiling on its top layer. */
function sending(page, contentHint, maxBitrate) {
  return waitFor(
    async () => {
      const senders = await page.evaluate(() => window.screenProbe.sentVideo());
      if (senders.length !== 1) return null;
      const [sender] = senders;
      const top = Math.max(...sender.encodings.map((encoding) => encoding.maxBitrate ?? 0));
      return sender.contentHint === contentHint && top === maxBitrate ? sender : null;
    },
    { timeout: LONG, what: `a screen track sent with hint ${contentHint} and ${maxBitrate} bit/s` },
  );
}

describe('screen sharing', () => {
  let dir;
  let stack;
  let browser;
  let ada;

  before(async () => {
    dir = await mkdtemp(join(tmpdir(), 'mirvest-screen-'));
    stack = await startVoiceStack(dir, dist);
    browser = await launchWithFakeMedia();
    ada = await restAs(stack.service, 'ada');
  });

  after(async () => {
    await browser?.close();
    await stack?.stop();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it('Bora watches Ada share at the preset she picks, live changes restart it, and her leaving closes his view', async () => {
    const sharer = await signInAs(browser, stack.service.origin, 'ada', { initScript: installScreenProbe });
    const viewer = await signInAs(browser, stack.service.origin, 'bora', { initScript: installScreenProbe });
    await joinVoiceChannel(viewer.page, 'Gaming');
    await joinVoiceChannel(sharer.page, 'Gaming');

    // The broadcast window from the user panel: 720p at 30 fps, then the start.
    await sharer.page.click('[data-voice-action="screen-share"]');
    const window = sharer.page.locator('[data-broadcast-center]');
    await window.waitFor();
    assert.equal(await window.locator('[data-broadcast-channel]').textContent(), 'Connected channel: Gaming');
    assert.equal(await window.locator('[data-broadcast-chip]').textContent(), 'Ready');
    await window.locator('[data-broadcast-resolution="720p"]').click();
    assert.equal(await window.locator('[data-broadcast-profile]').textContent(), 'Selected profile: 720p • 30 FPS');
    assert.equal(await window.locator('[data-broadcast-audio]').textContent(), 'The stream will start as video only.');
    // A toast lives 4 s: on a loaded machine the steps before it may take longer, so its watch
    // starts with the click.
    const started = sharer.page.waitForSelector('.toast >> text=The stream started.');
    await window.locator('[data-broadcast-action="start"]').click();

    // Started: the window closes, her own share fills her centre, and the toast says so.
    await window.waitFor({ state: 'detached' });
    await sharer.page.waitForSelector(`[data-share-view="${ada.user.id}"][data-share-local="true"]`);
    await started;
    assert.equal(await sharer.page.locator('[data-share-view] h1').textContent(), 'You are live');
    await sending(sharer.page, 'text', 2_500_000);
    await sharer.page.waitForSelector('[data-voice-action="stop-screen-share"]');

    // Bora sees the LIVE mark beside Ada in the sidebar and opens her share with it.
    await viewer.page.click(`[data-voice-live="${ada.user.id}"]`);
    await viewer.page.waitForSelector(`[data-share-view="${ada.user.id}"][data-share-local="false"]`);
    assert.equal(await viewer.page.locator('[data-share-view] h1').textContent(), `${ada.user.displayName} is live`);
    await pictureAt(viewer.page, 1280, 720);

    // 1080p while live restarts the share with the new size, hint and ceiling. A restart is a
    // stop and a new start, so Bora's view closes with the old share and he opens the new one.
    await sharer.page.click('[data-share-action="settings"]');
    await window.locator('[data-broadcast-resolution="1080p"]').click();
    await sending(sharer.page, 'detail', 5_000_000);
    await viewer.page.waitForSelector('[data-share-view]', { state: 'detached' });
    await viewer.page.click(`[data-voice-live="${ada.user.id}"]`);
    await pictureAt(viewer.page, 1920, 1080);
    // 60 fps: the motion hint and the 60 fps ceiling.
    await window.locator('[data-broadcast-frame-rate="60"]').click();
    await sending(sharer.page, 'motion', 8_000_000);
    // The restart is over when the window says so again.
    await window.locator('[data-broadcast-chip]', { hasText: 'Live' }).waitFor();
    await window.locator('[data-broadcast-action="close"]').click();

    // Ada leaves the channel: Bora's view closes and his stage comes back.
    await sharer.page.click('[data-voice-action="leave"]');
    await viewer.page.waitForSelector('[data-share-view]', { state: 'detached' });
    await viewer.page.waitForSelector('[data-voice-view][data-connected="true"]');
    assert.equal(await viewer.page.locator(`[data-voice-live="${ada.user.id}"]`).count(), 0);

    await sharer.context.close();
    await viewer.context.close();
  });

  it('the LIVE mark beside a sharing person in the sidebar opens her share for the viewer and hides it again; outside the channel there is none', async () => {
    const sharer = await signInAs(browser, stack.service.origin, 'ada', { initScript: installScreenProbe });
    const viewer = await signInAs(browser, stack.service.origin, 'bora', { initScript: installScreenProbe });
    const outsider = await signInAs(browser, stack.service.origin, 'cem');
    await joinVoiceChannel(sharer.page, 'Gaming');
    await joinVoiceChannel(viewer.page, 'Gaming');
    const person = (page) => page.locator(`[data-voice-person="${ada.user.id}"]`);
    const live = viewer.page.locator(`[data-voice-person="${ada.user.id}"] [data-voice-live="${ada.user.id}"]`);
    await person(viewer.page).waitFor();
    assert.equal(await live.count(), 0);

    await sharer.page.click('[data-voice-action="screen-share"]');
    await sharer.page.click('[data-broadcast-action="start"]');
    await sharer.page.waitForSelector('[data-share-view][data-share-local="true"]');

    // The mark appears on its own; the viewer's centre keeps the stage until he asks for the share.
    await live.waitFor();
    assert.equal(await live.textContent(), 'LIVE');
    assert.equal(await live.getAttribute('title'), 'View stream');
    assert.equal(await viewer.page.locator('[data-share-view]').count(), 0);
    await live.click();
    await viewer.page.waitForSelector(`[data-share-view="${ada.user.id}"][data-share-local="false"]`);
    await pictureAt(viewer.page, 1920, 1080);
    assert.equal(await live.getAttribute('title'), 'Hide stream');

    // The same mark hides it again and the stage comes back; the share goes on.
    await live.click();
    await viewer.page.waitForSelector('[data-share-view]', { state: 'detached' });
    await viewer.page.waitForSelector('[data-voice-view][data-connected="true"]');
    assert.equal(await live.getAttribute('title'), 'View stream');

    // Cem is not in the channel: he sees Ada listed under it, without marks.
    await person(outsider.page).waitFor();
    assert.equal(await person(outsider.page).locator('[data-voice-live]').count(), 0);

    // The share ends: the mark goes with it.
    await sharer.page.click('[data-share-action="stop"]');
    await live.waitFor({ state: 'detached' });

    await sharer.context.close();
    await viewer.context.close();
    await outsider.context.close();
  });

  it("ending the stream from the share view tells the sharer and closes the viewer's view", async () => {
    const sharer = await signInAs(browser, stack.service.origin, 'ada', { initScript: installScreenProbe });
    const viewer = await signInAs(browser, stack.service.origin, 'bora', { initScript: installScreenProbe });
    await joinVoiceChannel(sharer.page, 'Gaming');
    await joinVoiceChannel(viewer.page, 'Gaming');
    await sharer.page.click('[data-voice-action="screen-share"]');
    await sharer.page.click('[data-broadcast-action="start"]');
    await sharer.page.waitForSelector('[data-share-view][data-share-local="true"]');
    await viewer.page.click(`[data-voice-live="${ada.user.id}"]`);
    await pictureAt(viewer.page, 1920, 1080);

    const ended = sharer.page.waitForSelector('.toast >> text=The stream ended.');
    await sharer.page.click('[data-share-action="stop"]');
    await ended;
    await sharer.page.waitForSelector('[data-share-view]', { state: 'detached' });
    await viewer.page.waitForSelector('[data-share-view]', { state: 'detached' });
    // Still in the channel, both of them.
    await viewer.page.waitForSelector(`[data-voice-tile="${ada.user.id}"]`);

    await sharer.context.close();
    await viewer.context.close();
  });
});
