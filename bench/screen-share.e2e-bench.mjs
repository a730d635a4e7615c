// A screen share in the real interface through the local service and media server: Ada shares
// Chromium's fake display capture at a preset (default 1080p at 30 fps) and Bora watches it in his
// share view, each in a Chromium of their own. Over S seconds (default 20) it prints the frames
// Bora decodes per second and their size, and the CPU of Ada's browser (all its processes) and
// of this process, which runs the media server.
// Usage: node bench/screen-share.e2e-bench.mjs [seconds=20] [resolution=1080p] [fps=30]. Needs a build.
// Loopback on one machine: on a busy machine indicative only.
import { readFileSync, readdirSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from '../e2e/media/support.mjs';
import { restAs } from '../e2e/support/demo.mjs';
import { installScreenProbe } from '../e2e/support/screenProbe.mjs';
import { joinVoiceChannel, launchWithFakeMedia, signInAs, startVoiceStack } from '../e2e/support/voiceStack.mjs';
import { loadavg } from 'node:os';

// The machine is shared: every figure carries the load average (1, 5, 15 min) it was taken under.
const load = () => `load ${loadavg().map((v) => v.toFixed(2)).join(' ')}`;

const seconds = Number(process.argv[2] ?? 20);
const resolution = process.argv[3] ?? '1080p';
const fps = Number(process.argv[4] ?? 30);
const dist = process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));
const TICKS = 100; // USER_HZ on Linux

/** CPU seconds of `pid` and every process below it. */
function treeCpuSeconds(pid) {
  const children = new Map();
  const cpu = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const fields = readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
      cpu.set(Number(name), (Number(fields[11]) + Number(fields[12])) / TICKS);
    } catch {
      // The process ended while the table was read.
    }
  }
  let total = 0;
  const stack = [pid];
  while (stack.length > 0) {
    const next = stack.pop();
    total += cpu.get(next) ?? 0;
    stack.push(...(children.get(next) ?? []));
  }
  return total;
}

const dir = await mkdtemp(join(tmpdir(), 'mirvest-screen-bench-'));
const stack = await startVoiceStack(dir, dist);
// A flag Chromium ignores, to find the sharer's browser process among the others.
const MARK = `--mirvest-bench-sharer=${process.pid}`;
const sharerBrowser = await launchWithFakeMedia([MARK]);
const viewerBrowser = await launchWithFakeMedia();
try {
  const ada = await restAs(stack.service, 'ada');
  const sharer = await signInAs(sharerBrowser, stack.service.origin, 'ada', { initScript: installScreenProbe });
  const viewer = await signInAs(viewerBrowser, stack.service.origin, 'bora', { initScript: installScreenProbe });
  await joinVoiceChannel(viewer.page, 'Gaming');
  await joinVoiceChannel(sharer.page, 'Gaming');
  await sharer.page.click('[data-voice-action="screen-share"]');
  await sharer.page.click(`[data-broadcast-resolution="${resolution}"]`);
  await sharer.page.click(`[data-broadcast-frame-rate="${fps}"]`);
  await sharer.page.click('[data-broadcast-action="start"]');
  await viewer.page.click(`[data-voice-live="${ada.user.id}"]`);
  const [width, height] = { '720p': [1280, 720], '900p': [1600, 900], '1080p': [1920, 1080] }[resolution];
  const ramp = Date.now();
  await waitFor(
    async () => {
      const frame = await viewer.page.evaluate(() => window.screenProbe.frame());
      return frame && frame.width === width && frame.height === height;
    },
    { timeout: 120000, interval: 250, what: `${width}x${height} frames at the viewer` },
  );
  console.log(
    `${resolution} at ${fps} fps: full size reached the viewer ${((Date.now() - ramp) / 1000).toFixed(1)} s after the start [${load()}]`,
  );

  const decoded = async () =>
    (await viewer.page.evaluate(() => window.screenProbe.receivedVideo())).reduce((sum, s) => sum + s.framesDecoded, 0);
  const sharerPid = readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .find((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').includes(MARK);
      } catch {
        return false;
      }
    });
  const encoded = () => sharer.page.evaluate(() => window.screenProbe.sentStats());
  const startEncoded = await encoded();
  const startFrames = await decoded();
  const startCpu = treeCpuSeconds(sharerPid);
  const startOwn = process.cpuUsage();
  const startAt = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const elapsed = (Date.now() - startAt) / 1000;
  const frames = (await decoded()) - startFrames;
  const endEncoded = await encoded();
  const sharerCpu = (treeCpuSeconds(sharerPid) - startCpu) / elapsed;
  const own = process.cpuUsage(startOwn);
  const last = (await viewer.page.evaluate(() => window.screenProbe.receivedVideo())).find((s) => s.width);
  const sent = await sharer.page.evaluate(() => window.screenProbe.sentVideo());

  console.log(
    `viewer: ${(frames / elapsed).toFixed(1)} frames decoded per second over ${elapsed.toFixed(0)} s, last frame ${last?.width}x${last?.height} [${load()}]`,
  );
  console.log(`sharer's browser (every process): ${(sharerCpu * 100).toFixed(0)} % of one core`);
  console.log(
    `media server and service clients (this process): ${(((own.user + own.system) / 1e6 / elapsed) * 100).toFixed(0)} % of one core`,
  );
  for (const layer of endEncoded) {
    const before = startEncoded.find((entry) => entry.rid === layer.rid)?.framesEncoded ?? 0;
    console.log(
      `sharer encodes layer ${layer.rid ?? '-'}: ${((layer.framesEncoded - before) / elapsed).toFixed(1)} frames per second at ${layer.width}x${layer.height}, limited by ${layer.limitedBy}`,
    );
  }
  console.log(`sent: hint ${sent[0]?.contentHint}, layers ${JSON.stringify(sent[0]?.encodings)}`);
  await sharer.context.close();
  await viewer.context.close();
} finally {
  await sharerBrowser.close();
  await viewerBrowser.close();
  await stack.stop();
  await rm(dir, { recursive: true, force: true });
}
