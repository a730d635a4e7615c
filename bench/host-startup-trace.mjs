// Where the page's start-up time goes, by CPU time rather than wall-clock (which a loaded machine
// stretches): starts the host, waits for the first render,
// then traces a reload of the page through the DevTools port, V8's in-memory compilation cache
// off so every script is compiled again as on a cold start. Prints, per run, the interface
// thread's CPU from the reload to the first-render mark, split into module compile, module
// evaluation, other script, style and layout, and why the scripts were not compiled off the
// thread; then the medians.
//   node bench/host-startup-trace.mjs [runs=5]
import WebSocket from 'ws';
import { connectPage, firstRenderAt, median, startHost } from './support/host.mjs';

const runs = Number(process.argv[2] ?? 5);
const categories = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'v8',
  'v8.execute',
  'blink.user_timing',
  'loading',
  'toplevel',
];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function browserSession(port) {
  const { webSocketDebuggerUrl } = await (await fetch(`http://127.0.0.1:${port}/json/version`)).json();
  const socket = new WebSocket(webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  });
  let nextId = 1;
  const waiting = new Map();
  const events = [];
  let finished;
  const complete = new Promise((resolve) => (finished = resolve));
  socket.on('message', (data) => {
    const message = JSON.parse(data.toString());
    if (message.id && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    } else if (message.method === 'Tracing.dataCollected') events.push(...message.params.value);
    else if (message.method === 'Tracing.tracingComplete') finished();
  });
  const send = (method, params = {}) =>
    new Promise((resolve) => {
      const id = nextId++;
      waiting.set(id, resolve);
      socket.send(JSON.stringify({ id, method, params }));
    });
  return { events, complete, send, close: () => socket.close() };
}

// The interface thread's slices from the reload's navigation to the mark, CPU time (tdur) in ms.
function summarize(events) {
  const mark = events.filter((event) => event.name === 'mirvest:first-render').pop();
  if (!mark) throw new Error('the trace holds no first-render mark');
  const thread = events.filter((event) => event.pid === mark.pid && event.tid === mark.tid);
  const navigation = thread.filter((event) => event.name === 'navigationStart' && event.ts < mark.ts).map((event) => event.ts);
  const from = navigation.length ? Math.min(...navigation) : 0;
  const slices = thread.filter((event) => event.ph === 'X' && event.ts >= from && event.ts <= mark.ts);
  const cpu = (name) =>
    slices.filter((event) => event.name === name).reduce((sum, event) => sum + (event.tdur ?? event.dur), 0) / 1000;
  const compile = cpu('v8.compileModule') + cpu('v8.compile');
  const evaluate = cpu('v8.evaluateModule');
  const tasks = cpu('ThreadControllerImpl::RunTask');
  const style = cpu('UpdateLayoutTree') + cpu('Layout') + cpu('ParseAuthorStyleSheet') + cpu('Paint') + cpu('PrePaint');
  const reasons = new Set(
    slices
      .filter((event) => event.name === 'v8.compileModule' && event.args?.data?.notStreamedReason)
      .map((event) => event.args.data.notStreamedReason),
  );
  return {
    wall: (mark.ts - from) / 1000,
    tasks,
    compile,
    evaluate,
    // Event handlers, the bridge, React's render: script run outside module evaluation. Module
    // compiles can nest inside a parse task, so this is the rest of the tasks' time.
    other: Math.max(0, tasks - compile - evaluate - style),
    style,
    reasons: [...reasons],
  };
}

const rows = [];
for (let i = 0; i < runs; i += 1) {
  const started = await startHost([], { extraEnv: { QTWEBENGINE_CHROMIUM_FLAGS: '--js-flags=--no-compilation-cache' } });
  try {
    const page = await connectPage(started.port);
    await firstRenderAt(page);
    const before = await page.evaluate('performance.timeOrigin');
    await sleep(1000);
    const session = await browserSession(started.port);
    await session.send('Tracing.start', {
      traceConfig: { includedCategories: categories, recordMode: 'recordAsMuchAsPossible' },
      transferMode: 'ReportEvents',
    });
    await page.evaluate('setTimeout(() => location.reload(), 0), true');
    page.close();
    const reloaded = await connectPage(started.port);
    const deadline = Date.now() + 20000;
    const rendered = `performance.timeOrigin !== ${before} && performance.getEntriesByName('mirvest:first-render').length > 0`;
    while (Date.now() < deadline && !(await reloaded.evaluate(rendered))) {
      await sleep(20);
    }
    reloaded.close();
    await sleep(200);
    await session.send('Tracing.end');
    await session.complete;
    session.close();
    const row = summarize(session.events);
    rows.push(row);
    console.log(
      `run ${i + 1}: reload → first render ${row.wall.toFixed(0)} ms wall; interface thread CPU ${row.tasks.toFixed(1)} ms: module compile ${row.compile.toFixed(1)}, module evaluation ${row.evaluate.toFixed(1)}, other script ${row.other.toFixed(1)}, style/layout/paint ${row.style.toFixed(1)}`,
    );
    if (row.reasons.length) console.log(`  compiled on the interface thread because: ${row.reasons.join('; ')}`);
  } finally {
    await started.stop();
  }
}
const pick = (key) => median(rows.map((row) => row[key])).toFixed(1);
console.log(
  `median of ${rows.length}: wall ${pick('wall')} ms; CPU ${pick('tasks')} ms (compile ${pick('compile')}, evaluation ${pick('evaluate')}, other script ${pick('other')}, style/layout/paint ${pick('style')})`,
);
