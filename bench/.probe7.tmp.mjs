import { readFileSync } from 'node:fs';
import { connectPage, firstRenderAt, startHost } from './support/host.mjs';
function heap(pid) {
  let cur = null; const by = {};
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const m = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (m) { cur = m[1] || '[anon]'; if (!cur.startsWith('[')) cur = 'files'; continue; }
    const p = /^Pss:\s+(\d+)/.exec(line); if (p && cur) by[cur] = (by[cur] || 0) + Number(p[1]);
  }
  return Object.entries(by).map(([k, v]) => `${k} ${(v/1024).toFixed(1)}`).join(', ');
}
for (const bin of process.argv.slice(2)) {
  const h = await startHost([], { bin });
  const page = await connectPage(h.port);
  await firstRenderAt(page);
  for (const t of [500, 2500, 4000, 10000]) { await new Promise(r => setTimeout(r, t)); console.log(bin.split('/').pop(), t, heap(h.child.pid)); }
  page.close(); await h.stop();
}
