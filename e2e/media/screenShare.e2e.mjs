// A screen share from a fake capture reaches the other participant as real frames at the size it
// was published with, in each video codec the client may offer.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startStack, waitFor } from './support.mjs';

let stack;
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.stop();
});

for (const videoCodec of ['vp8', 'h264']) {
  test(`a ${videoCodec} screen share arrives with non-black frames at the published size`, async () => {
    const a = await stack.openPage();
    const b = await stack.openPage();
    const joinA = await stack.voiceJoin('ada');
    const joinB = await stack.voiceJoin('bora');
    await a.evaluate(([url, token]) => window.media.join(url, token), [joinA.url, joinA.token]);
    await b.evaluate(([url, token]) => window.media.join(url, token), [joinB.url, joinB.token]);
    const published = await a.evaluate((codec) => window.media.shareScreen(1280, 720, { videoCodec: codec }), videoCodec);
    assert.ok(published.width > 0 && published.height > 0);

    const key = `${joinA.userId}:screen_share`;
    const frame = await waitFor(
      async () => {
        const seen = await b.evaluate((k) => window.media.videoFrame(k), key);
        return seen && seen.width === published.width && seen.height === published.height && seen.brightness > 10
          ? seen
          : null;
      },
      { timeout: 45000, interval: 250, what: `a ${published.width}x${published.height} frame at B` },
    );
    assert.ok(frame.brightness > 10);
    assert.equal((await b.evaluate((k) => window.media.receivedCodec(k), key))?.toLowerCase(), `video/${videoCodec}`);
    await a.evaluate(() => window.media.leave());
    await b.evaluate(() => window.media.leave());
    await a.context().close();
    await b.context().close();
  });
}
