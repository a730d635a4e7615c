// RNNoise per 10 ms frame on a page's main thread in headless Chromium: the package's synchronous
// build, the built-in model, 60 s of recorded speech mixed with white noise (e2e/media/fixtures),
// each frame scaled and clamped as the interface does. Prints p50, p99 and the frames that took
// longer than the 20 ms the worklet waits before it plays a frame raw. On a shared, busy machine
// the figures are indicative only.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/support/browser.mjs';

const build = fileURLToPath(new URL('../node_modules/@jitsi/rnnoise-wasm/dist/rnnoise-sync.js', import.meta.url));
const speechFile = fileURLToPath(new URL('../e2e/media/fixtures/speech.wav', import.meta.url));
const SECONDS = 60;

const page = `<!doctype html><script type="module">
import create from '/rnnoise-sync.js';
const wav = new DataView(await (await fetch('/speech.wav')).arrayBuffer());
const rate = wav.getUint32(24, true);
const speech = [];
for (let at = 44; at + 1 < wav.byteLength; at += 2) speech.push(wav.getInt16(at, true) / 32768);
const module = create();
await module.ready;
const state = module._rnnoise_create(0);
const input = module._malloc(480 * 4);
const output = module._malloc(480 * 4);
let seed = 1;
const times = [];
for (let frame = 0; frame < ${SECONDS} * 100; frame += 1) {
  const start = performance.now();
  const heap = module.HEAPF32;
  for (let i = 0; i < 480; i += 1) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const t = ((frame * 480 + i) * rate) / 48000;
    const sample = 3 * speech[Math.floor(t) % speech.length] + (seed / 2147483648 - 0.5) * 0.17;
    heap[(input >> 2) + i] = Math.min(32767, Math.max(-32768, sample * 32768));
  }
  module._rnnoise_process_frame(state, output, input);
  const out = module.HEAPF32;
  let sum = 0;
  for (let i = 0; i < 480; i += 1) sum += Math.min(1, Math.max(-1, out[(output >> 2) + i] / 32768));
  times.push(performance.now() - start);
}
module._rnnoise_destroy(state);
times.sort((a, b) => a - b);
window.result = {
  frames: times.length,
  p50: times[times.length >> 1],
  p99: times[Math.floor(times.length * 0.99)],
  max: times[times.length - 1],
  over20: times.filter((t) => t > 20).length,
};
</script>`;

const server = createServer(async (request, response) => {
  if (request.url === '/') {
    response.setHeader('Content-Type', 'text/html');
    response.end(page);
  } else if (request.url === '/rnnoise-sync.js') {
    response.setHeader('Content-Type', 'text/javascript');
    response.end(await readFile(build));
  } else if (request.url === '/speech.wav') {
    response.end(await readFile(speechFile));
  } else {
    response.statusCode = 404;
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await launchBrowser();
try {
  const tab = await browser.newPage();
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => window.result, null, { timeout: 300000 });
  const result = await tab.evaluate(() => window.result);
  console.log(`RNNoise per 10 ms frame, main thread, ${result.frames} frames (${SECONDS} s):`);
  console.log(`  p50 ${result.p50.toFixed(3)} ms  p99 ${result.p99.toFixed(3)} ms  max ${result.max.toFixed(1)} ms`);
  console.log(`  frames over 20 ms (would play raw): ${result.over20}`);
} finally {
  await browser.close();
  server.close();
}
