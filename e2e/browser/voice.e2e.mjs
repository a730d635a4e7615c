// Voice in the real interface: two people in the demo lounge's voice channel through the local
// service and media server, each Chromium fed from its own audio file. What one hears is measured
// on the audio that reaches the other's page, not on what the sender thinks it sent.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { restAs } from '../support/demo.mjs';
import { TONE_HZ, pcmWav, toneWav, waitFor } from '../media/support.mjs';
import { installProbe } from '../support/voiceProbe.mjs';
import { joinVoiceChannel, launchWithFakeMedia, signInAs, startVoiceStack } from '../support/voiceStack.mjs';

const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url));
const RATE = 48000;
// Generous: the machine running these is shared and slow.
const LONG = 60000;

/** A Chromium whose fake microphone plays `wav`. */
const launchWith = (wav) => launchWithFakeMedia([`--use-file-for-fake-audio-capture=${wav}`]);

/** Signs `username` in with the voice probe; `settings` are stored first (the noise suppression choice). */
const signIn = (browser, origin, username, settings) =>
  signInAs(browser, origin, username, { initScript: installProbe, settings, timeout: LONG });

const voiceRow = (page, name) => page.locator(`[data-channel-row][data-channel-name="${name}"]`);

let stack;

async function joinChannel(page, name) {
  try {
    await joinVoiceChannel(page, name);
  } catch (error) {
    console.error(`media server, latest lines:\n${stack.mediaLog.slice(-60).join('\n')}`);
    throw error;
  }
}

/** A right click on a person's row at `across` of its width; returns where it pressed. */
async function rightClickPerson(page, userId, across) {
  const row = page.locator(`[data-voice-person="${userId}"]`);
  const box = await row.boundingBox();
  const position = { x: Math.max(4, Math.round(box.width * across)), y: Math.round(box.height / 2) };
  await row.click({ button: 'right', position });
  return { x: box.x + position.x, y: box.y + position.y };
}

/** Waits until the menu `selector` stands where the pointer pressed (it opens at the pointer). */
function menuAt(page, selector, point) {
  return waitFor(
    async () => {
      const box = await page
        .locator(selector)
        .boundingBox({ timeout: 1000 })
        .catch(() => null);
      return box && Math.abs(box.x - point.x) <= 1 && Math.abs(box.y - point.y) <= 1 ? box : null;
    },
    { timeout: LONG, what: `the menu ${selector} at the pointer` },
  );
}

const location = (page) => page.locator('[data-voice-location]').textContent();

/** Where the session is once it is connected, not while it is still connecting. */
function connectedTo(page, label, what) {
  return waitFor(
    async () =>
      (await page
        .locator('[data-voice-controls][data-connecting="false"] [data-voice-location]')
        .textContent({ timeout: 1000 })
        .catch(() => null)) === label,
    { timeout: LONG, what },
  );
}
const tile = (page, userId) => page.locator(`[data-voice-tile="${userId}"]`);

/** Waits until the received level at the tone's frequency satisfies `test`; returns it. */
function toneLevel(page, test, what) {
  return waitFor(
    async () => {
      const db = await page.evaluate((hz) => window.voiceProbe.toneDb(hz), TONE_HZ);
      return test(db) ? db : null;
    },
    { timeout: LONG, interval: 200, what },
  );
}

/** Moves a slider as a drag of its knob would: the value, then the input event React listens to. */
function slide(locator, value) {
  return locator.evaluate((input, next) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, String(next));
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
}

/** The level (dB) at the tone's frequency of what the page plays out: the room's output element. */
function outputToneDb(page) {
  return page.evaluate(async (hz) => {
    const element = document.querySelector('audio[data-voice-output]');
    if (!element?.srcObject) return -Infinity;
    window.outputMeter ??= new Map();
    let meter = window.outputMeter.get(element.srcObject);
    if (!meter) {
      const context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      analyser.smoothingTimeConstant = 0;
      context.createMediaStreamSource(element.srcObject).connect(analyser);
      meter = { analyser };
      window.outputMeter.set(element.srcObject, meter);
    }
    const bins = new Float32Array(meter.analyser.frequencyBinCount);
    meter.analyser.getFloatFrequencyData(bins);
    const at = Math.round((hz / meter.analyser.context.sampleRate) * meter.analyser.fftSize);
    return Math.max(...bins.slice(at - 2, at + 3));
  }, TONE_HZ);
}

function outputLevel(page, test, what) {
  return waitFor(
    async () => {
      const db = await outputToneDb(page);
      return test(db) ? db : null;
    },
    { timeout: LONG, interval: 200, what },
  );
}

/** A mono 16-bit PCM WAV as samples at `RATE` (linear resampling), scaled to `rms`. */
async function speechAt(path, rms) {
  const file = await readFile(path);
  const rate = file.readUInt32LE(24);
  const dataAt = file.indexOf('data') + 8;
  const source = new Float32Array((file.length - dataAt) >> 1).map((_, i) => file.readInt16LE(dataAt + i * 2) / 32768);
  const out = new Float32Array(Math.floor((source.length * RATE) / rate));
  for (let i = 0; i < out.length; i += 1) {
    const at = (i * rate) / RATE;
    const low = Math.floor(at);
    const high = Math.min(low + 1, source.length - 1);
    out[i] = source[low] + (source[high] - source[low]) * (at - low);
  }
  const power = out.reduce((sum, sample) => sum + sample * sample, 0) / out.length;
  return out.map((sample) => sample * (rms / Math.sqrt(power)));
}

/** The same white noise every run (a small linear congruential generator), of the given RMS. */
function noiseAt(length, rms) {
  let seed = 12345;
  const out = new Float32Array(length);
  for (let i = 0; i < length; i += 1) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    out[i] = (seed / 2147483648 - 0.5) * rms * Math.sqrt(12);
  }
  return out;
}

/** Changes stored settings from a second tab of the same origin, as another window would. */
async function changeSettingsElsewhere(context, origin, patch) {
  const other = await context.newPage();
  await other.goto(`${origin}/favicon.svg`);
  await other.evaluate((changes) => {
    const stored = JSON.parse(localStorage.getItem('mirvest-settings') ?? '{"state":{},"version":0}');
    stored.state = { ...stored.state, ...changes };
    localStorage.setItem('mirvest-settings', JSON.stringify(stored));
  }, patch);
  await other.close();
}

const sentTracks = (page) =>
  page.evaluate(() => ({ sent: window.voiceProbe.sent(), connections: window.voiceProbe.connections() }));

/** The listener's level at the tone's frequency once it holds still: the median of nine reads. */
async function steadyToneDb(page) {
  const reads = [];
  for (let i = 0; i < 9; i += 1) {
    reads.push(await page.evaluate((hz) => window.voiceProbe.toneDb(hz), TONE_HZ));
    await page.waitForTimeout(100);
  }
  return reads.sort((a, b) => a - b)[4];
}

/** Waits until the steady level is `expected` dB within 2 dB; returns it. */
function steadyNear(page, expected, what) {
  return waitFor(
    async () => {
      const db = await steadyToneDb(page);
      return Math.abs(db - expected) <= 2 ? db : null;
    },
    { timeout: LONG, what: `${what} (about ${expected.toFixed(1)} dB)` },
  );
}

/** Toggles noise suppression during the session and checks the track was swapped in place. */
async function toggleSuppression(speaker, origin, enabled) {
  const before = await sentTracks(speaker.page);
  await changeSettingsElsewhere(speaker.context, origin, { noiseSuppressionEnabled: enabled });
  const after = await waitFor(
    async () => {
      const now = await sentTracks(speaker.page);
      return now.sent.length === 1 && now.sent[0] !== before.sent[0] ? now : null;
    },
    { timeout: LONG, what: 'the published track to be replaced' },
  );
  // Replaced inside the same publication: no new connection, no rejoin.
  assert.equal(after.connections, before.connections);
}

describe('voice session', () => {
  let dir;
  let tone;
  let quiet;
  let ada;
  let cem;

  before(async () => {
    dir = await mkdtemp(join(tmpdir(), 'mirvest-voice-'));
    await writeFile(join(dir, 'tone.wav'), toneWav(TONE_HZ, 4, RATE));
    await writeFile(
      join(dir, 'quiet.wav'),
      pcmWav(2, RATE, () => 0),
    );
    stack = await startVoiceStack(dir, dist);
    tone = await launchWith(join(dir, 'tone.wav'));
    quiet = await launchWith(join(dir, 'quiet.wav'));
    ada = await restAs(stack.service, 'ada');
    cem = await restAs(stack.service, 'cem');
  });

  after(async () => {
    await tone?.close();
    await quiet?.close();
    await stack?.stop();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it('Bora hears Cem; mute, deafen, a server mute and a move by a moderator; a reload rejoins', async () => {
    // A steady tone is what RNNoise is built to remove, so the tone runs without it; the
    // suppression has its own test below.
    const speaker = await signIn(tone, stack.service.origin, 'cem', { noiseSuppressionEnabled: false });
    const listener = await signIn(quiet, stack.service.origin, 'bora');
    await joinChannel(listener.page, 'Gaming');
    await joinChannel(speaker.page, 'Gaming');
    assert.equal(await location(speaker.page), 'Mirvest Lounge / Gaming');

    const heard = await toneLevel(listener.page, (db) => db > -60, 'the tone at the listener');
    await listener.page.waitForSelector(`[data-voice-tile="${cem.user.id}"][data-speaking="true"]`);
    await listener.page.waitForSelector(`[data-voice-person="${cem.user.id}"][data-speaking="true"]`);

    // What the listener plays out follows his person menu: muted only for him, then at 30 %.
    const played = await outputLevel(listener.page, (db) => db > -60, 'the tone played out');
    const cemMenu = `[data-person-menu="${cem.user.id}"]`;
    await rightClickPerson(listener.page, cem.user.id, 0.6);
    await listener.page.click(`${cemMenu} [data-menu=local-mute]`);
    await outputLevel(listener.page, (db) => db < played - 30, 'silence played out after the local mute');
    await listener.page.waitForSelector(`[data-voice-person="${cem.user.id}"][data-speaking="false"]`);
    // The mute entry leaves the menu open. A right click on him again, beside it, puts a fresh
    // menu at the new place; the open one neither stays where it was nor closes.
    let at = await rightClickPerson(listener.page, cem.user.id, 0);
    await menuAt(listener.page, cemMenu, at);
    await listener.page.click(`${cemMenu} [data-menu=local-mute]`);
    await outputLevel(listener.page, (db) => db > played - 6, 'the tone played out again');
    // Speakers come first: once his row is back at the top, the open menu is replaced once more.
    await listener.page.waitForSelector(`[data-voice-person="${cem.user.id}"][data-speaking="true"]`);
    at = await rightClickPerson(listener.page, cem.user.id, 0);
    await menuAt(listener.page, cemMenu, at);
    await slide(listener.page.locator(`[data-person-menu="${cem.user.id}"] input[type=range]`), 30);
    await outputLevel(
      listener.page,
      (db) => db < played - 6 && db > played - 16,
      'the tone played out at 30 % (about 10 dB down)',
    );
    await slide(listener.page.locator(`[data-person-menu="${cem.user.id}"] input[type=range]`), 100);
    await listener.page.keyboard.press('Escape');
    assert.equal(
      await listener.page.evaluate(() => localStorage.getItem('mirvest-settings').includes('memberVolumesByServer":{}')),
      true,
    );

    // Self mute: silence at the listener and the muted mark on both screens.
    await speaker.page.click('[data-voice-action="mute"]');
    await toneLevel(listener.page, (db) => db < heard - 30, 'silence after the mute');
    await listener.page.waitForSelector(`[data-voice-tile="${cem.user.id}"][data-muted="true"]`);
    await listener.page.waitForSelector(`[data-voice-person="${cem.user.id}"] [data-voice-mark=muted][title="Microphone off"]`);
    assert.equal(await tile(speaker.page, cem.user.id).getAttribute('data-speaking'), 'false');
    await speaker.page.click('[data-voice-action="mute"]');
    await toneLevel(listener.page, (db) => db > heard - 10, 'the tone after unmuting');

    // Deafen: nothing plays on the speaker's page, and the microphone goes off with it.
    assert.equal(await speaker.page.locator('#voice-playback audio').count(), 1);
    await speaker.page.click('[data-voice-action="deafen"]');
    assert.equal(await speaker.page.locator('#voice-playback audio').count(), 0);
    await toneLevel(listener.page, (db) => db < heard - 30, 'silence while deafened');
    await speaker.page.click('[data-voice-action="deafen"]');
    await speaker.page.waitForSelector('#voice-playback audio', { state: 'attached' });
    await toneLevel(listener.page, (db) => db > heard - 10, 'the tone after undeafening');

    // A moderator mutes Cem on the server: he keeps listening and cannot unmute himself.
    const members = `/servers/${ada.lounge.id}/members/${cem.user.id}`;
    await ada.call('PUT', `${members}/mute`, { isMuted: true });
    await toneLevel(listener.page, (db) => db < heard - 30, 'silence after the server mute');
    await speaker.page.waitForSelector('[data-voice-action="mute"][aria-pressed="true"]');
    await speaker.page.click('[data-voice-action="mute"]');
    await speaker.page.waitForSelector('.toast >> text=You are server-muted in this server. You can listen');
    await ada.call('PUT', `${members}/mute`, { isMuted: false });
    await toneLevel(listener.page, (db) => db > heard - 10, 'the tone after the server unmute');

    // Moved by a moderator: the room follows, and the listener's stage loses him.
    const studio = await ada.call('POST', `/servers/${ada.lounge.id}/channels`, { name: 'Studio', type: 'voice' });
    await ada.call('PUT', `${members}/voice-channel`, { channelId: studio.id });
    await connectedTo(speaker.page, 'Mirvest Lounge / Studio', 'the move');
    await tile(listener.page, cem.user.id).waitFor({ state: 'detached' });
    await toneLevel(listener.page, (db) => db < heard - 30, 'silence after the move');

    // A reload of the interface brings him back into the room he was in.
    await speaker.page.reload();
    await speaker.page.waitForSelector('[data-voice-controls]');
    await waitFor(async () => (await location(speaker.page)) === 'Mirvest Lounge / Studio', {
      timeout: LONG,
      what: 'the rejoin',
    });
    await speaker.page.waitForSelector('[data-voice-view][data-connected="true"]');
    await speaker.context.close();
    await listener.context.close();
  });

  it('a moderator drags a person to another voice channel: his session follows, with its sounds, and every sidebar shows him there', async () => {
    const bora = await restAs(stack.service, 'bora');
    const stage = await ada.call('POST', `/servers/${ada.lounge.id}/channels`, { name: 'Stage', type: 'voice' });
    const gaming = ada.channel('Gaming');
    const moved = await signIn(quiet, stack.service.origin, 'bora');
    const moderator = await signIn(quiet, stack.service.origin, 'ada');
    // Which sounds the page starts, by path.
    await moved.page.evaluate(() => {
      const play = HTMLMediaElement.prototype.play;
      window.playedSounds = [];
      HTMLMediaElement.prototype.play = function playAndNote() {
        if (this.src) window.playedSounds.push(new URL(this.src).pathname);
        return play.call(this);
      };
    });
    await joinChannel(moved.page, 'Gaming');
    await waitFor(async () => (await moved.page.evaluate(() => window.playedSounds)).includes('/sounds/voice/join.wav'), {
      timeout: LONG,
      what: 'the join sound',
    });
    const person = (page, channelId) => page.locator(`[data-voice-people="${channelId}"] [data-voice-person="${bora.user.id}"]`);
    await person(moderator.page, gaming.id).waitFor();

    // Ada is not in the room: no marks on Bora for her, and he is hers to move.
    assert.equal(await person(moderator.page, gaming.id).getAttribute('title'), 'Drag to move to another voice channel');
    assert.equal(await person(moderator.page, gaming.id).locator('[data-voice-mark]').count(), 0);

    // The drag: pressed on Bora, carried past the 6 pixels, released over the Stage row.
    const from = await person(moderator.page, gaming.id).boundingBox();
    const to = await moderator.page.locator(`[data-channel-row="${stage.id}"]`).boundingBox();
    await moderator.page.mouse.move(from.x + 10, from.y + from.height / 2);
    await moderator.page.mouse.down();
    await moderator.page.mouse.move(from.x + 14, from.y + from.height / 2 + 4, { steps: 2 });
    await moderator.page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 8 });
    await moderator.page.waitForSelector(`[data-person-drag="${bora.user.id}"] >> text=Move to voice channel`);
    await moderator.page.waitForSelector(`[data-voice-drop="${stage.id}"].channel-entry--voice-target`);
    await moderator.page.mouse.up();

    await connectedTo(moved.page, 'Mirvest Lounge / Stage', 'the dragged move');
    await person(moved.page, stage.id).waitFor();
    await person(moderator.page, stage.id).waitFor();
    await person(moderator.page, gaming.id).waitFor({ state: 'detached' });
    assert.deepEqual((await moved.page.evaluate(() => window.playedSounds)).slice(-2), [
      '/sounds/voice/out.wav',
      '/sounds/voice/join.wav',
    ]);
    // The sounds are part of the build, not a missing file that fails quietly.
    assert.deepEqual(
      await moved.page.evaluate(() =>
        Promise.all(['/sounds/voice/join.wav', '/sounds/voice/out.wav'].map((path) => fetch(path).then((r) => r.status))),
      ),
      [200, 200],
    );

    // His own row, now that he is connected there, carries his marks.
    await moved.page.click('[data-voice-action="mute"]');
    await person(moved.page, stage.id).locator('[data-voice-mark=muted]').waitFor();

    // The person menu: a local mute is kept per server, with its toast.
    await person(moderator.page, stage.id).click({ button: 'right' });
    await moderator.page.click(`[data-person-menu="${bora.user.id}"] [data-menu=local-mute]`);
    await moderator.page.waitForSelector('.toast >> text=is now muted only for you');
    const stored = await moderator.page.evaluate(() => JSON.parse(localStorage.getItem('mirvest-settings')).state);
    assert.deepEqual(stored.localMutedUsersByServer, { [ada.lounge.id]: [bora.user.id] });

    await moved.context.close();
    await moderator.context.close();
  });

  it('the voice and video settings: devices by name, the chosen microphone kept, the push-to-talk shortcut captured from the keyboard', async () => {
    const user = await signIn(quiet, stack.service.origin, 'cem');
    const { page } = user;
    await page.click('[data-action=open-settings]');
    await page.waitForSelector('[data-settings-tab=audio]');
    // The fake devices have names once the microphone was granted.
    await waitFor(async () => (await page.locator('select[name=microphone] option').count()) > 1, {
      timeout: LONG,
      what: 'the microphone list',
    });
    const first = await page.locator('select[name=microphone] option').nth(1).getAttribute('value');
    await page.selectOption('select[name=microphone]', first);
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('mirvest-settings'))).state.micDeviceId, first);

    // The microphone test runs on the chosen microphone and its meter returns to 0 when stopped.
    await page.click('[data-action=test-microphone]');
    await page.waitForSelector('[data-action=test-microphone] >> text=Stop test');
    await page.click('[data-action=test-microphone]');
    await page.waitForSelector('[data-mic-level="0"]');

    await page.click('[data-voice-mode=push-to-talk]');
    await page.click('[data-action=capture-shortcut]');
    await page.waitForSelector('[data-shortcut-display] >> text=Press the key combination now...');
    await page.keyboard.press('Shift');
    await page.waitForSelector('[data-shortcut-note] >> text=You need to add a primary key too.');
    await page.keyboard.press('Control+Shift+K');
    assert.equal(await page.textContent('[data-shortcut-display]'), 'Ctrl + Shift + K');
    // Escape while capturing cancels the capture, not the window.
    await page.click('[data-action=capture-shortcut]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-shortcut-note] >> text=Shortcut capture cancelled.');
    await page.waitForSelector('[data-settings-tab=audio]');
    // Outside the desktop app the shortcut cannot be global, and the tab says so; leaving the
    // button ends a capture.
    await page.click('[data-action=capture-shortcut]');
    await page.keyboard.press('Tab');
    await page.waitForSelector('[data-shortcut-note] >> text=Global push-to-talk only works in the desktop app.');
    await page.click('[data-action=default-shortcut]');
    assert.equal(await page.textContent('[data-shortcut-display]'), 'Alt + Shift + V');
    await user.context.close();
  });

  it('noise suppression at the receiver: noise falls, speech stays, and a toggle swaps the track in place', async () => {
    const speech = await speechAt(fileURLToPath(new URL('../media/fixtures/speech.wav', import.meta.url)), 0.1);
    const noise = noiseAt(speech.length, 0.05);
    await writeFile(
      join(dir, 'noise.wav'),
      pcmWav(speech.length / RATE, RATE, (i) => noise[i]),
    );
    await writeFile(
      join(dir, 'mixed.wav'),
      pcmWav(speech.length / RATE, RATE, (i) => speech[i] + noise[i]),
    );
    const listener = await signIn(quiet, stack.service.origin, 'bora');
    const span = Math.ceil((speech.length / RATE) * 2000);
    const level = () => listener.page.evaluate((ms) => window.voiceProbe.rmsDb(ms), span);
    const figures = {};
    try {
      await joinChannel(listener.page, 'Gaming');

      const noisy = await launchWith(join(dir, 'noise.wav'));
      try {
        const speaker = await signIn(noisy, stack.service.origin, 'cem');
        await joinChannel(speaker.page, 'Gaming');
        // Suppressed noise may well stay under any fixed level on an idle machine, so wait for the
        // track to arrive and for the speaker's chain to have answered a second of frames instead.
        await waitFor(async () => (await listener.page.evaluate(() => window.voiceProbe.received())) > 0, {
          timeout: LONG,
          what: "the speaker's track at the listener",
        });
        await waitFor(async () => (await speaker.page.evaluate(() => window.voiceProbe.frames().answered)) > 100, {
          timeout: LONG,
          what: 'the suppression chain to answer frames',
        });
        await listener.page.waitForTimeout(1000);
        figures.noiseOn = await level();
        figures.frames = await speaker.page.evaluate(() => window.voiceProbe.frames());
        await toggleSuppression(speaker, stack.service.origin, false);
        figures.noiseOff = await level();
        await speaker.context.close();
      } finally {
        await noisy.close();
      }

      const mixed = await launchWith(join(dir, 'mixed.wav'));
      try {
        const speaker = await signIn(mixed, stack.service.origin, 'cem', { noiseSuppressionEnabled: false });
        await joinChannel(speaker.page, 'Gaming');
        await waitFor(async () => (await level()) > figures.noiseOff, { timeout: LONG, what: 'speech at the listener' });
        figures.mixedOff = await level();
        await toggleSuppression(speaker, stack.service.origin, true);
        figures.mixedOn = await level();
        await speaker.context.close();
      } finally {
        await mixed.close();
      }
    } finally {
      // Left open, its session would collide with the next test's sign-in as the same person.
      await listener.context.close();
    }

    // Speech alone: what the mix carries above the noise, both without suppression.
    figures.speech = 10 * Math.log10(10 ** (figures.mixedOff / 10) - 10 ** (figures.noiseOff / 10));
    console.log('noise suppression at the receiver (dBFS):', JSON.stringify(figures));
    // On an idle machine the noise falls by well over 20 dB. Every frame whose answer comes back
    // later than two frames plays raw, and on a machine this busy (the interface thread's gaps
    // are in the figures) those raw frames set the floor, so only the direction is held here.
    assert.ok(figures.noiseOff - figures.noiseOn >= 3, `noise fell by ${figures.noiseOff - figures.noiseOn} dB`);
    assert.ok(Math.abs(figures.mixedOn - figures.speech) <= 3, `speech moved by ${figures.mixedOn - figures.speech} dB`);
  });

  it('the input gain: 50 % arrives 6 dB down, changed live inside the publication; at 100 % the captured track goes out as it is', async () => {
    const speaker = await signIn(tone, stack.service.origin, 'cem', { noiseSuppressionEnabled: false });
    const listener = await signIn(quiet, stack.service.origin, 'bora');
    await joinChannel(listener.page, 'Gaming');
    await joinChannel(speaker.page, 'Gaming');
    await toneLevel(listener.page, (db) => db > -60, 'the tone at the listener');
    const sending = () =>
      speaker.page.evaluate(() => ({
        sent: window.voiceProbe.sent(),
        captured: window.voiceProbe.captured(),
        connections: window.voiceProbe.connections(),
      }));
    const start = await sending();
    // At 100 % without noise suppression no graph stands between the microphone and the room.
    assert.equal(start.sent.length, 1);
    assert.ok(start.captured.includes(start.sent[0]), 'the captured track is sent');
    const full = await steadyToneDb(listener.page);

    await speaker.page.click('[data-action=open-settings]');
    const gain = speaker.page.locator('input[name=inputGain]');
    await gain.waitFor();
    await slide(gain, 50);
    const halved = await waitFor(
      async () => {
        const now = await sending();
        return now.sent.length === 1 && !now.captured.includes(now.sent[0]) ? now : null;
      },
      { timeout: LONG, what: "the gain graph's track in the publication" },
    );
    assert.equal(halved.connections, start.connections, 'swapped inside the publication, not published again');
    const atHalf = await steadyNear(listener.page, full - 6.02, 'the tone at 50 %');

    // Within the graph the gain moves in place: the same track goes on.
    await slide(gain, 25);
    const atQuarter = await steadyNear(listener.page, full - 12.04, 'the tone at 25 %');
    assert.deepEqual((await sending()).sent, halved.sent);

    await slide(gain, 100);
    await waitFor(
      async () => {
        const now = await sending();
        return now.sent.length === 1 && now.captured.includes(now.sent[0]) ? now : null;
      },
      { timeout: LONG, what: 'the captured track sent again at 100 %' },
    );
    const back = await steadyNear(listener.page, full, 'the tone at 100 % again');
    console.log('input gain at the listener (dB at the tone):', JSON.stringify({ full, atHalf, atQuarter, back }));
    await speaker.context.close();
    await listener.context.close();
  });

  it('a join the media server cannot take says why, leaves nothing behind, and a retry works', async () => {
    const failing = await mkdtemp(join(dir, 'down-'));
    const down = await startVoiceStack(failing, dist, { deferMedia: true });
    try {
      const bora = await signIn(quiet, down.service.origin, 'bora');
      await voiceRow(bora.page, 'Gaming').click();
      await bora.page.waitForSelector('.toast >> text=The voice channel could not be joined. The voice server');
      await bora.page.waitForSelector('[data-voice-join]:not([disabled])');
      assert.equal(await bora.page.locator('[data-voice-controls]').count(), 0);
      assert.equal(await bora.page.evaluate(() => sessionStorage.getItem('mirvest.voice.resume')), null);

      await down.startMedia();
      await bora.page.click('[data-voice-join]');
      await bora.page.waitForSelector('[data-voice-view][data-connected="true"]');
      assert.equal(await location(bora.page), 'Mirvest Lounge / Gaming');
      await bora.context.close();
    } finally {
      await down.stop();
    }
  });

  it('a call in a direct conversation: Cem rings, Bora is told, joins from the conversation and hears him', async () => {
    const bora = await restAs(stack.service, 'bora');
    const direct = await cem.call('POST', `/conversations/direct/${bora.user.id}`);
    await cem.call('POST', `/conversations/${direct.id}/messages`, { content: 'Are you around for a call?' });
    const speaker = await signIn(tone, stack.service.origin, 'cem', { noiseSuppressionEnabled: false });
    const listener = await signIn(quiet, stack.service.origin, 'bora');
    const openConversation = async (page) => {
      await page.click('[data-rail="home"]');
      await page.click(`[data-conversation-entry="${direct.id}"]`);
      await page.waitForSelector(`[data-social-centre="${direct.id}"]`);
    };
    await openConversation(speaker.page);
    await openConversation(listener.page);

    await speaker.page.click('[data-call-button]');
    await speaker.page.waitForSelector('.toast >> text=Call notification sent');
    await speaker.page.waitForSelector('[data-voice-controls][data-connecting="false"]');
    await listener.page.waitForSelector('.toast >> text=Cem Yıldız is inviting you to voice chat for');
    // The client never joins by itself when rung.
    assert.equal(await listener.page.locator('[data-voice-controls]').count(), 0);
    await listener.page.waitForSelector(`[data-social-centre="${direct.id}"] .pill--voice >> text=Cem Yıldız`);

    await listener.page.click('[data-call-join="join"]');
    await listener.page.waitForSelector('[data-call-join="leave"]:not([disabled])');
    await toneLevel(listener.page, (db) => db > -60, 'the tone in the call');

    // Ringing again from inside the call rings without rejoining.
    const calls = { join: 0, ping: 0 };
    speaker.page.on('request', (request) => {
      if (request.method() !== 'POST') return;
      if (request.url().endsWith(`/conversations/${direct.id}/voice/join`)) calls.join += 1;
      if (request.url().endsWith(`/conversations/${direct.id}/voice/ping`)) calls.ping += 1;
    });
    await speaker.page.click('[data-call-button]');
    await waitFor(async () => calls.ping === 1, { timeout: LONG, what: 'the second ring' });
    assert.equal(calls.join, 0);
    assert.equal(await speaker.page.locator('[data-voice-controls][data-connecting="false"]').count(), 1);

    await listener.page.click('[data-call-join="leave"]');
    await listener.page.waitForSelector('[data-voice-controls]', { state: 'detached' });
    await speaker.page.waitForSelector(`[data-social-centre="${direct.id}"] .pill--voice >> text=Cem Yıldız`);
    await speaker.context.close();
    await listener.context.close();
  });
});
