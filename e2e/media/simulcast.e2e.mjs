// Simulcast forwarding: the server forwards the highest layer that is actually flowing, switches
// down when it stalls and back up when it flows again, always at a key frame. The choice as a
// table of packet arrivals, the key frame test as a table of payloads, and the real client: a
// screen share whose top layer the publisher switches off still reaches the viewer as pictures.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { LayerActivity, chooseLayer, startsKeyframe } from '../../media/src/layers.mjs';
import { startStack, waitFor } from './support.mjs';

const NOW = 10000;
/** Packet arrival times every `every` ms from `from` up to and including `to`. */
const steady = (from, to = NOW, every = 20) => {
  const times = [];
  for (let at = from; at <= to; at += every) times.push(at);
  return times;
};

describe('the layer to forward', () => {
  const cases = [
    { name: 'every layer flowing: the top one', current: 'f', q: steady(0), h: steady(0), f: steady(0), want: 'f' },
    { name: 'the top stalled 1.5 s ago: the middle one', current: 'f', q: steady(0), h: steady(0), f: steady(0, 8500), want: 'h' },
    { name: 'top and middle stalled: the lowest', current: 'f', q: steady(0), h: steady(0, 8000), f: steady(0, 8000), want: 'q' },
    { name: 'nothing flowing: the choice stays', current: 'h', q: steady(0, 5000), h: steady(0, 5000), f: steady(0, 5000), want: 'h' },
    { name: 'a stray packet of the top layer now and then: the middle stays', current: 'h', q: steady(0), h: steady(0), f: [6000, 8000, 10000], want: 'h' },
    { name: 'a short burst of the top layer: not yet', current: 'h', q: steady(0), h: steady(0), f: [...steady(0, 8000), ...steady(9900)], want: 'h' },
    { name: 'the top layer back for 1 s: not yet', current: 'h', q: steady(0), h: steady(0), f: [...steady(0, 7500), ...steady(9000)], want: 'h' },
    { name: 'the top layer back for 2.5 s: up again', current: 'h', q: steady(0), h: steady(0), f: [...steady(0, 6000), ...steady(7500)], want: 'f' },
    { name: 'the top layer at a frame a second with gaps: the middle stays', current: 'h', q: steady(0), h: steady(0), f: [7000, 7010, 7020, 8200, 8210, 8220, 9300, 9310, 9320], want: 'h' },
    { name: 'the forwarded layer stalled: a fresh higher one at once', current: 'q', q: steady(0, 8000), h: [], f: steady(9950, NOW, 10), want: 'f' },
    { name: 'nothing forwarded yet: the first packet counts', current: null, q: [9999], h: [], f: [], want: 'q' },
    { name: 'nothing forwarded yet: the highest that sent', current: null, q: [9990], h: [], f: [9999], want: 'f' },
    { name: 'a stream without simulcast', current: '', '': steady(0), want: '' },
  ];
  for (const row of cases) {
    test(row.name, () => {
      const layers = new Map();
      for (const rid of ['q', 'h', 'f', '']) {
        if (!row[rid]) continue;
        const activity = new LayerActivity();
        for (const at of row[rid]) activity.seen(at);
        layers.set(rid, activity);
      }
      assert.equal(chooseLayer(layers, row.current, NOW), row.want);
    });
  }
});

test('where a stream may be joined: the first packet of a key frame', () => {
  const cases = [
    ['vp8', [0x90, 0x80, 0x92, 0x34, 0x10, 0x02], true, 'key frame, 15-bit picture id'],
    ['vp8', [0x90, 0x80, 0x92, 0x34, 0x11, 0x02], false, 'delta frame'],
    ['vp8', [0x80, 0x80, 0x92, 0x34, 0x10, 0x02], false, 'a later packet of a key frame'],
    ['vp8', [0x91, 0x80, 0x92, 0x34, 0x10, 0x02], false, 'a later partition'],
    ['vp8', [0x90, 0xe0, 0x85, 0x00, 0x07, 0x20, 0x10], true, 'key frame with picture id, TL0PICIDX and TID'],
    ['vp8', [0x90, 0xe0, 0x05, 0x07, 0x20, 0x10], true, 'key frame, 7-bit picture id'],
    ['vp8', [0x10, 0x10], true, 'key frame without the extension'],
    ['vp8', [0x10, 0x11], false, 'delta frame without the extension'],
    ['h264', [0x78, 0x00, 0x02, 0x67, 0x42, 0x00, 0x02, 0x68, 0xce], true, 'STAP-A with SPS and PPS'],
    ['h264', [0x78, 0x00, 0x02, 0x68, 0xce, 0x00, 0x01, 0x65], false, 'STAP-A without SPS'],
    ['h264', [0x67, 0x42, 0xc0, 0x1f], true, 'a lone SPS'],
    ['h264', [0x7c, 0x85, 0x88], false, 'the first fragment of an IDR slice without its SPS'],
    ['h264', [0x7c, 0x87, 0x42], true, 'the first fragment of an SPS'],
    ['h264', [0x7c, 0x05, 0x88], false, 'a later fragment'],
    ['h264', [0x41, 0x9a], false, 'a delta slice'],
    ['vp8', [], false, 'nothing'],
    ['opus', [0x78, 0x00], false, 'audio'],
  ];
  for (const [codec, bytes, want, what] of cases) {
    assert.equal(startsKeyframe(codec, Uint8Array.from(bytes)), want, `${codec}: ${what}`);
  }
});

describe('a screen share whose top layer stops', () => {
  let stack;
  before(async () => {
    stack = await startStack();
  });
  after(async () => {
    await stack?.stop();
  });

  test('still reaches the viewer as pictures, from the lower layer, and the top one comes back', async () => {
    const a = await stack.openPage();
    const b = await stack.openPage();
    const joinA = await stack.voiceJoin('ada');
    const joinB = await stack.voiceJoin('bora');
    await a.evaluate(([url, token]) => window.media.join(url, token), [joinA.url, joinA.token]);
    await b.evaluate(([url, token]) => window.media.join(url, token), [joinB.url, joinB.token]);
    const published = await a.evaluate(() => window.media.shareScreen(1280, 720, { simulcast: true }));
    assert.deepEqual(published, { width: 1280, height: 720 });

    const key = `${joinA.userId}:screen_share`;
    const pictureOfWidth = (width) =>
      waitFor(
        async () => {
          const frame = await b.evaluate((k) => window.media.videoFrame(k), key);
          return frame && frame.width === width && frame.brightness > 10 ? frame : null;
        },
        { timeout: 60000, interval: 250, what: `a picture ${width} wide at B` },
      );
    const decodesOn = async (what) => {
      const before = (await b.evaluate((k) => window.media.decodedFrames(k), key)).decoded;
      await waitFor(async () => (await b.evaluate((k) => window.media.decodedFrames(k), key)).decoded > before + 10, {
        timeout: 30000,
        what,
      });
    };

    await pictureOfWidth(1280);
    const layers = await a.evaluate(() => window.media.setScreenLayerActive('h', false));
    assert.deepEqual(layers, [
      { rid: 'q', active: true },
      { rid: 'h', active: false },
    ]);
    // The lower layer is half the size: seeing it proves the switch, decoding on proves it was clean.
    await pictureOfWidth(640);
    await decodesOn('frames decoded from the lower layer');

    await a.evaluate(() => window.media.setScreenLayerActive('h', true));
    await pictureOfWidth(1280);
    await decodesOn('frames decoded from the top layer again');

    await a.evaluate(() => window.media.leave());
    await b.evaluate(() => window.media.leave());
    await a.context().close();
    await b.context().close();
  });
});
