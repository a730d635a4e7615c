// Idle memory: RSS and PSS summed over the host and its web engine processes, 10 s after start.
import { readdirSync, readFileSync } from 'node:fs';
import { connectPage, processTree, startHost } from './support/host.mjs';

const settleMs = Number(process.argv[2] ?? 10000);
const procfs = {
  list: () => readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number),
  ppid: (pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      return null;
    }
  },
};

function rollup(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return { rss: field('Rss'), pss: field('Pss'), name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim() };
  } catch {
    return null;
  }
}

const host = await startHost();
try {
  const page = await connectPage(host.port);
  page.close();
  await new Promise((resolve) => setTimeout(resolve, settleMs));
  const rows = processTree(host.child.pid, procfs).map((pid) => ({ pid, ...rollup(pid) })).filter((row) => row.name);
  let rss = 0;
  let pss = 0;
  for (const row of rows) {
    rss += row.rss;
    pss += row.pss;
    console.log(`  ${String(row.pid).padStart(7)} ${row.name.padEnd(20)} RSS ${(row.rss / 1024).toFixed(1).padStart(7)} MiB  PSS ${(row.pss / 1024).toFixed(1).padStart(7)} MiB`);
  }
  console.log(`idle after ${settleMs / 1000} s, ${rows.length} processes: RSS ${(rss / 1024).toFixed(1)} MiB, PSS ${(pss / 1024).toFixed(1)} MiB`);
} finally {
  await host.stop();
}
