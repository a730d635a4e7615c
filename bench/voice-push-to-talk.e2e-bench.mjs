// Push-to-talk in the real interface: Cem sits in the demo lounge's voice channel in push-to-talk
// mode with a tone for a microphone, Bora listens in the same channel. Each round presses the
// shortcut on Cem's page and stops the clocks when Bora's page shows Cem's microphone on (the
// publication unmuted, as the room told it) and when the tone reaches Bora's page; then the
// shortcut is let go and both are waited off again. Prints p50 and max of the rounds.
//
// A plain browser has no global shortcuts, so Cem's page gets a stand-in for the desktop host
// (the bridge's wire contract, as ui/platform/testHost.ts speaks it). Mode "keys" (default): the
// stand-in says the desktop offers no global shortcuts, so the window's own keys drive
// push-to-talk, pressed through the browser's input. Mode "host": the stand-in registers the
// shortcut and the press is the host's shortcut event. Clocks are the pages' own
// (performance.timeOrigin + now: one machine, one clock). Indicative only on a busy machine.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { TONE_HZ, pcmWav, toneWav, waitFor } from '../e2e/media/support.mjs';
import { restAs } from '../e2e/support/demo.mjs';
import { installProbe } from '../e2e/support/voiceProbe.mjs';
import { joinVoiceChannel, launchWithFakeMedia, signInAs, startVoiceStack } from '../e2e/support/voiceStack.mjs';

const rounds = Number(process.argv[2] ?? 20);
const mode = process.argv[3] ?? 'keys';
if (mode !== 'keys' && mode !== 'host') throw new Error('mode is "keys" or "host"');
const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));
const SHORTCUT = 'Alt+Shift+V';

/** The desktop host's bridge as seen by the page, answering every call; `fakeHost.emit` sends its events. */
function installFakeHost(shortcutsOffered) {
  const replies = [];
  const events = [];
  const answer = (id, name) => {
    let ok = true;
    let payload = null;
    // The host's fixed sentence when the desktop offers no global shortcuts.
    if (name === 'shortcut.register' && !shortcutsOffered)
      [ok, payload] = [false, 'Global kısayollar bu masaüstünde kullanılamıyor.'];
    queueMicrotask(() => replies.forEach((handler) => handler(id, ok, JSON.stringify(payload))));
  };
  const host = {
    invoke: answer,
    facility: answer,
    reply: { connect: (handler) => replies.push(handler) },
    event: { connect: (handler) => events.push(handler) },
  };
  window.qt = { webChannelTransport: {} };
  window.QWebChannel = class {
    constructor(_transport, ready) {
      queueMicrotask(() => ready({ objects: { mirvestHost: host } }));
    }
  };
  window.fakeHost = { emit: (name, payload) => events.forEach((handler) => handler(name, JSON.stringify(payload))) };
  // When the press reached the page: the keyboard event's own time, or the host event's sending.
  window.addEventListener(
    'keydown',
    (event) => {
      if (event.code === 'KeyV' && !event.repeat) window.pressedAt = performance.timeOrigin + event.timeStamp;
    },
    true,
  );
}

/** On the listener's page: notes when `userId`'s tile shows the microphone on and when the tone arrives. */
function armListener({ userId, hz }) {
  window.heard = { unmutedAt: null, toneAt: null };
  const tile = () => document.querySelector(`[data-voice-tile="${userId}"]`);
  const check = () => {
    const now = performance.timeOrigin + performance.now();
    if (window.heard.unmutedAt === null && tile()?.dataset.muted === 'false') window.heard.unmutedAt = now;
    if (window.heard.toneAt === null && window.voiceProbe.toneDb(hz) > -60) window.heard.toneAt = now;
    if (window.heard.unmutedAt === null || window.heard.toneAt === null) setTimeout(check, 2);
  };
  new MutationObserver((_records, observer) => {
    if (window.heard.unmutedAt === null && tile()?.dataset.muted === 'false') {
      window.heard.unmutedAt = performance.timeOrigin + performance.now();
      observer.disconnect();
    }
  }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-muted'] });
  check();
}

const dir = await mkdtemp(join(tmpdir(), 'mirvest-ptt-'));
await writeFile(join(dir, 'tone.wav'), toneWav(TONE_HZ, 4));
await writeFile(
  join(dir, 'quiet.wav'),
  pcmWav(2, 48000, () => 0),
);
const stack = await startVoiceStack(dir, dist);
const browsers = [
  await launchWithFakeMedia([`--use-file-for-fake-audio-capture=${join(dir, 'tone.wav')}`]),
  await launchWithFakeMedia([`--use-file-for-fake-audio-capture=${join(dir, 'quiet.wav')}`]),
];

const sorted = (values) => values.slice().sort((a, b) => a - b);
const figure = (values) => {
  const list = sorted(values);
  return `p50 ${list[list.length >> 1].toFixed(1)}  max ${list[list.length - 1].toFixed(1)}  all ${list.map((v) => v.toFixed(0)).join(' ')}`;
};

try {
  const cemId = (await restAs(stack.service, 'cem')).user.id;
  const settings = { voiceActivationMode: 'push-to-talk', pushToTalkShortcut: SHORTCUT, noiseSuppressionEnabled: false };
  const cem = await signInAs(browsers[0], stack.service.origin, 'cem', {
    settings,
    initScript: { content: `(${installFakeHost})(${mode === 'host'});` },
  });
  const bora = await signInAs(browsers[1], stack.service.origin, 'bora', { initScript: installProbe });
  await joinVoiceChannel(bora.page, 'Gaming');
  await joinVoiceChannel(cem.page, 'Gaming');
  const tile = `[data-voice-tile="${cemId}"]`;
  // Push-to-talk: off after joining until pressed.
  await bora.page.waitForSelector(`${tile}[data-muted="true"]`);
  const registration = await cem.page.evaluate(() => JSON.parse(localStorage.getItem('mirvest-settings')).state);
  console.log(
    `push-to-talk by ${mode === 'keys' ? "the window's own keys" : "the host's shortcut event"} (${registration.voiceActivationMode})`,
  );

  const unmuted = [];
  const heard = [];
  for (let round = 0; round < rounds; round += 1) {
    await bora.page.evaluate(armListener, { userId: cemId, hz: TONE_HZ });
    if (mode === 'keys') {
      await cem.page.keyboard.down('Alt');
      await cem.page.keyboard.down('Shift');
      await cem.page.keyboard.down('KeyV');
    } else {
      await cem.page.evaluate((shortcut) => {
        window.pressedAt = performance.timeOrigin + performance.now();
        window.fakeHost.emit('shortcut://event', { shortcut, state: 'Pressed' });
      }, SHORTCUT);
    }
    const result = await waitFor(
      async () => {
        const at = await bora.page.evaluate(() => window.heard);
        return at.unmutedAt !== null && at.toneAt !== null ? at : null;
      },
      { timeout: 60000, interval: 50, what: "Cem's microphone on and his tone at Bora's page" },
    );
    const pressedAt = await cem.page.evaluate(() => window.pressedAt);
    unmuted.push(result.unmutedAt - pressedAt);
    heard.push(result.toneAt - pressedAt);

    if (mode === 'keys') {
      await cem.page.keyboard.up('KeyV');
      await cem.page.keyboard.up('Shift');
      await cem.page.keyboard.up('Alt');
    } else {
      await cem.page.evaluate((shortcut) => window.fakeHost.emit('shortcut://event', { shortcut, state: 'Released' }), SHORTCUT);
    }
    await bora.page.waitForSelector(`${tile}[data-muted="true"]`);
    await waitFor(async () => (await bora.page.evaluate((hz) => window.voiceProbe.toneDb(hz), TONE_HZ)) < -90, {
      timeout: 60000,
      what: 'silence after letting go',
    });
  }
  console.log(`key-down → Cem's microphone publication unmuted at Bora's page, ${rounds} presses (ms):`);
  console.log(`  ${figure(unmuted)}`);
  console.log(`key-down → Cem's tone reaching Bora's page (ms):`);
  console.log(`  ${figure(heard)}`);
} finally {
  for (const browser of browsers) await browser.close();
  await stack.stop();
  await rm(dir, { recursive: true, force: true });
}
