// Where the host's idle memory goes beyond the bare web-engine window's: both programs are
// started (alternating, a fresh profile each), left to settle, and every process of each tree is
// read from /proc/<pid>/smaps — PSS per process role (the program itself with the engine's
// browser and GPU threads, the engine's zygote, the page's renderer) and, per role, the mappings
// whose PSS differs most (a library's pages in use, the allocator's heap, anonymous memory such as
// the JavaScript heap, fonts).
//
//   node bench/host-memory-map.mjs [runs=2] [settle-ms=10000] [rows=12]
//
// Medians over the runs. Linux only. PSS shares a library's pages among every process that maps
// them, so nothing else may run the web engine meanwhile (a test suite, another bench).
import { readFileSync } from 'node:fs';
import { connectPage, firstRenderAt, HOST_BIN, median, processTree, procfs, REFERENCE_BIN, startHost } from './support/host.mjs';

const runs = Number(process.argv[2] ?? 2);
const settleMs = Number(process.argv[3] ?? 10000);
const rowCount = Number(process.argv[4] ?? 12);

// The web engine's processes: its zygote, started by the program, forks the page's renderer (and
// any other renderer); the GPU work runs on a thread of the program itself.
function role(pid, rootPid) {
  if (pid === rootPid) return 'program';
  const parent = procfs.ppid(pid);
  if (parent === rootPid) {
    try {
      return /--type=([a-z-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' '))?.[1] ?? 'other';
    } catch {
      return null;
    }
  }
  return 'renderer';
}

/** PSS (KiB) of one process by mapping: a file's base name, [heap], [stack], or [anon]. */
function mappings(pid) {
  const byName = {};
  let current = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) {
      current = (header[1] || '[anon]').replace(/.*\//, '').replace(/^\[stack:.*\]$/, '[stack]');
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss && current) byName[current] = (byName[current] ?? 0) + Number(pss[1]);
  }
  return byName;
}

async function measure(bin) {
  const started = await startHost([], { bin });
  try {
    const page = await connectPage(started.port);
    await firstRenderAt(page);
    page.close();
    await new Promise((resolve) => setTimeout(resolve, settleMs));
    const roles = {};
    for (const pid of processTree(started.child.pid, procfs)) {
      const name = role(pid, started.child.pid);
      if (!name) continue;
      const target = (roles[name] ??= {});
      for (const [mapping, kib] of Object.entries(mappings(pid))) target[mapping] = (target[mapping] ?? 0) + kib;
    }
    return roles;
  } finally {
    await started.stop();
  }
}

const samples = { reference: [], host: [] };
for (let run = 0; run < runs; run += 1) {
  samples.reference.push(await measure(REFERENCE_BIN));
  samples.host.push(await measure(HOST_BIN));
}

// The median of each (role, mapping) cell over the runs; a cell missing in a run counts as 0.
function medianMap(list) {
  const out = {};
  const roles = new Set(list.flatMap((roles) => Object.keys(roles)));
  for (const name of roles) {
    const keys = new Set(list.flatMap((roles) => Object.keys(roles[name] ?? {})));
    out[name] = {};
    for (const key of keys) out[name][key] = median(list.map((roles) => roles[name]?.[key] ?? 0));
  }
  return out;
}

const reference = medianMap(samples.reference);
const host = medianMap(samples.host);
const mib = (kib) => (kib / 1024).toFixed(1);
const sum = (map) => Object.values(map ?? {}).reduce((total, kib) => total + kib, 0);
const platform = process.env.DISPLAY ? `X display ${process.env.DISPLAY}` : 'offscreen';
console.log(
  `${platform}, idle ${settleMs / 1000} s after the first render, median of ${runs} runs; PSS in MiB: reference, host, difference`,
);
let totalReference = 0;
let totalHost = 0;
for (const name of [...new Set([...Object.keys(reference), ...Object.keys(host)])].sort()) {
  const a = sum(reference[name]);
  const b = sum(host[name]);
  totalReference += a;
  totalHost += b;
  console.log(`${name.padEnd(10)} ${mib(a).padStart(7)} ${mib(b).padStart(7)} ${mib(b - a).padStart(7)}`);
  const keys = [...new Set([...Object.keys(reference[name] ?? {}), ...Object.keys(host[name] ?? {})])];
  const rows = keys
    .map((key) => [key, reference[name]?.[key] ?? 0, host[name]?.[key] ?? 0])
    .sort((x, y) => Math.abs(y[2] - y[1]) - Math.abs(x[2] - x[1]))
    .slice(0, rowCount)
    .filter((row) => Math.abs(row[2] - row[1]) >= 100);
  for (const [key, x, y] of rows)
    console.log(`    ${key.slice(0, 34).padEnd(34)} ${mib(x).padStart(7)} ${mib(y).padStart(7)} ${mib(y - x).padStart(7)}`);
}
console.log(
  `total      ${mib(totalReference).padStart(7)} ${mib(totalHost).padStart(7)} ${mib(totalHost - totalReference).padStart(7)}  (${(totalHost / totalReference).toFixed(2)}×)`,
);
