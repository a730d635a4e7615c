// Voice through the local media server with the real livekit-client in headless Chromium:
//   join: signal socket open → first remote audio packet at the new participant (p50 of N joins);
//   mouth to ear: a click made in A's microphone track → its onset in B's analyser (loopback).
// Usage: node bench/media-voice.mjs [--joins N] [--clicks N]. Needs a built service (scripts/build).
// Figures from a shared, loaded machine are indicative only.
import { parseArgs } from 'node:util';
import { startStack } from '../e2e/media/support.mjs';
import { loadavg } from 'node:os';

// The machine is shared: every figure carries the load average (1, 5, 15 min) it was taken under.
const load = () => `load ${loadavg().map((v) => v.toFixed(2)).join(' ')}`;

const { values } = parseArgs({ options: { joins: { type: 'string', default: '10' }, clicks: { type: 'string', default: '10' } } });
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const fmt = (list) => `p50 ${median(list).toFixed(0)} ms, min ${Math.min(...list).toFixed(0)}, max ${Math.max(...list).toFixed(0)}`;

const stack = await startStack();
try {
  const a = await stack.openPage();
  const joinA = await stack.voiceJoin('ada');
  await a.evaluate(([url, token]) => window.media.join(url, token), [joinA.url, joinA.token]);
  await a.evaluate(() => window.media.publishMicrophone());
  const key = `${joinA.userId}:microphone`;

  const joins = [];
  const connects = [];
  for (let i = 0; i < Number(values.joins); i += 1) {
    const b = await stack.openPage();
    const joinB = await stack.voiceJoin('bora');
    const started = await b.evaluate(() => performance.timeOrigin + performance.now());
    await b.evaluate(([url, token]) => window.media.join(url, token), [joinB.url, joinB.token]);
    const connected = await b.evaluate(() => performance.timeOrigin + performance.now());
    const first = await b.evaluate((k) => window.media.firstPacket(k), key);
    const opened = await b.evaluate(() => window.media.socketOpenedAt());
    if (first && opened) joins.push(first - opened);
    connects.push(connected - started);
    await b.evaluate(() => window.media.leave());
    await b.context().close();
  }
  console.log(`join, socket open → first remote audio packet: ${fmt(joins)} (${joins.length} joins) [${load()}]`);
  console.log(`join, connect() call → connected (includes the /rtc/v1 → /rtc fallback): ${fmt(connects)} [${load()}]`);
  await a.evaluate(() => window.media.leave());
  await a.context().close();

  // Mouth to ear with a gated oscillator as A's microphone.
  const speaker = await stack.openPage();
  const listener = await stack.openPage();
  const s = await stack.voiceJoin('cem');
  const l = await stack.voiceJoin('deniz');
  await speaker.evaluate(([url, token]) => window.media.join(url, token), [s.url, s.token]);
  await listener.evaluate(([url, token]) => window.media.join(url, token), [l.url, l.token]);
  await speaker.evaluate(() => window.media.publishClickTrack());
  const clickKey = `${s.userId}:microphone`;
  await listener.waitForFunction((k) => !!window.media && window.media.firstPacket && true, clickKey);
  await listener.evaluate((k) => window.media.firstPacket(k), clickKey);
  const delays = [];
  for (let i = 0; i < Number(values.clicks); i += 1) {
    await new Promise((resolve) => setTimeout(resolve, 700));
    const onset = listener.evaluate((k) => window.media.onset(k), clickKey);
    await new Promise((resolve) => setTimeout(resolve, 50));
    const clicked = await speaker.evaluate(() => window.media.click());
    const heard = await onset;
    if (heard && heard > clicked) delays.push(heard - clicked);
  }
  console.log(`mouth to ear, click in A's track → onset at B: ${delays.length ? fmt(delays) : 'no click heard'} (${delays.length} clicks) [${load()}]`);
} finally {
  await stack.stop();
}
