// Idle memory: RSS and PSS summed over the host and its web engine processes, 10 s after start.
import { connectPage, startHost, treeMemory } from './support/host.mjs';

const settleMs = Number(process.argv[2] ?? 10000);

const host = await startHost();
try {
  const page = await connectPage(host.port);
  page.close();
  await new Promise((resolve) => setTimeout(resolve, settleMs));
  const { rows, rss, pss } = treeMemory(host.child.pid);
  for (const row of rows) {
    console.log(`  ${String(row.pid).padStart(7)} ${row.name.padEnd(20)} RSS ${(row.rss / 1024).toFixed(1).padStart(7)} MiB  PSS ${(row.pss / 1024).toFixed(1).padStart(7)} MiB`);
  }
  console.log(`idle after ${settleMs / 1000} s, ${rows.length} processes: RSS ${(rss / 1024).toFixed(1)} MiB, PSS ${(pss / 1024).toFixed(1)} MiB`);
} finally {
  await host.stop();
}
