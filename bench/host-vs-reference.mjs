// The host against the bare web-engine window (bench/reference-window) in one run: alternating
// cold starts (a fresh profile each), process start → first render (the page's mark), median of
// each and their ratio; then idle memory (PSS of the process tree after settling), alternating,
// median of each and their ratio. MIRVEST_BENCH_HOST_FLAGS adds web-engine flags to the host only
// (to try one), MIRVEST_BENCH_HOST_ENV environment settings (`NAME=value NAME2=value`) likewise;
// MIRVEST_BENCH_WARM=1 reuses one profile per program (later starts, caches warm).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { connectPage, firstRenderAt, HOST_BIN, median, REFERENCE_BIN, startHost, treeMemory } from './support/host.mjs';

const runs = Number(process.argv[2] ?? 7);
const memoryRuns = Number(process.argv[3] ?? 3);
const settleMs = Number(process.argv[4] ?? 10000);
const hostFlags = process.env.MIRVEST_BENCH_HOST_FLAGS ?? '';
const hostEnv = Object.fromEntries(
  (process.env.MIRVEST_BENCH_HOST_ENV ?? '')
    .split(' ')
    .filter((item) => item.includes('='))
    .map((item) => [item.slice(0, item.indexOf('=')), item.slice(item.indexOf('=') + 1)]),
);
const warm = process.env.MIRVEST_BENCH_WARM === '1';

const programs = [
  { name: 'reference', bin: REFERENCE_BIN, extraEnv: {} },
  {
    name: 'host',
    bin: HOST_BIN,
    extraEnv: {
      ...hostEnv,
      ...(hostFlags ? { QTWEBENGINE_CHROMIUM_FLAGS: `${process.env.QTWEBENGINE_CHROMIUM_FLAGS ?? ''} ${hostFlags}`.trim() } : {}),
    },
  },
];
for (const program of programs) {
  program.home = warm ? mkdtempSync(join(tmpdir(), `mirvest-bench-${program.name}-`)) : null;
  program.times = [];
  program.origins = [];
  program.documentReady = [];
  program.pss = [];
  program.rss = [];
}

async function startOnce(program, measure) {
  const started = await startHost([], { bin: program.bin, home: program.home, extraEnv: program.extraEnv });
  try {
    const page = await connectPage(started.port);
    try {
      await measure(started, page);
    } finally {
      page.close();
    }
  } finally {
    await started.stop();
  }
}

// A first start of each, unmeasured: the binaries and libraries are in the page cache for all.
for (const program of programs) await startOnce(program, async (started, page) => void (await firstRenderAt(page)));

for (let i = 0; i < runs; i += 1) {
  for (const program of i % 2 ? [...programs].reverse() : programs) {
    await startOnce(program, async (started, page) => {
      const renderedAt = await firstRenderAt(page);
      program.times.push(renderedAt - started.startedAt);
      // Where the page's own clock starts: the engine, the profile and the navigation before it.
      const origin = await page.evaluate('performance.timeOrigin');
      program.origins.push(origin - started.startedAt);
      // The document parsed (DOM interactive): everything up to here is the engine's work on a
      // document of any size; the reference sets its mark right there.
      const interactive = await page.evaluate("performance.getEntriesByType('navigation')[0]?.domInteractive ?? null");
      program.documentReady.push(interactive === null ? NaN : interactive);
    });
  }
}
for (let i = 0; i < memoryRuns; i += 1) {
  for (const program of i % 2 ? [...programs].reverse() : programs) {
    await startOnce(program, async (started, page) => {
      await firstRenderAt(page);
      await new Promise((resolve) => setTimeout(resolve, settleMs));
      const { pss, rss } = treeMemory(started.child.pid);
      program.pss.push(pss / 1024);
      program.rss.push(rss / 1024);
    });
  }
}
for (const program of programs) if (program.home) rmSync(program.home, { recursive: true, force: true });

const [reference, host] = programs;
const platform = process.env.DISPLAY ? `X display ${process.env.DISPLAY}` : 'offscreen';
console.log(
  `${platform}, ${warm ? 'profile kept between starts' : 'fresh profile each start'}${hostFlags ? `, host flags: ${hostFlags}` : ''}${Object.keys(hostEnv).length ? `, host environment: ${JSON.stringify(hostEnv)}` : ''}`,
);
for (const program of programs) {
  console.log(
    `  ${program.name.padEnd(10)} start → first render (ms): ${program.times.map((t) => t.toFixed(0)).join(' ')}; median ${median(program.times).toFixed(0)}`,
  );
  const inPage = program.times.map((time, index) => time - program.origins[index]);
  console.log(
    `  ${''.padEnd(10)} of which before the page's time origin: median ${median(program.origins).toFixed(0)} ms; in the page: median ${median(inPage).toFixed(0)} ms`,
  );
  const afterDocument = inPage.map((time, index) => time - program.documentReady[index]);
  console.log(
    `  ${''.padEnd(10)} in the page, document parsed at: median ${median(program.documentReady).toFixed(0)} ms; from there to the first render: median ${median(afterDocument).toFixed(0)} ms`,
  );
  console.log(
    `  ${''.padEnd(10)} idle after ${settleMs / 1000} s (MiB): PSS ${program.pss.map((v) => v.toFixed(1)).join(' ')}; median ${median(program.pss).toFixed(1)} (RSS median ${median(program.rss).toFixed(1)})`,
  );
}
console.log(
  `ratio host / reference: start-up ${(median(host.times) / median(reference.times)).toFixed(2)}×, idle PSS ${(median(host.pss) / median(reference.pss)).toFixed(2)}×`,
);
