import { readFileSync } from 'node:fs';
import { connectPage, firstRenderAt, startHost, HOST_BIN, REFERENCE_BIN, treeMemory } from './support/host.mjs';
function smaps(pid) {
  const by = {};
  let cur = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const m = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (m) { cur = m[1] || '[anon]'; cur = cur.replace(/.*\//, ''); continue; }
    const p = /^Pss:\s+(\d+)/.exec(line);
    if (p && cur) by[cur] = (by[cur] || 0) + Number(p[1]);
  }
  return by;
}
const res = {};
for (const bin of [REFERENCE_BIN, HOST_BIN]) {
  const h = await startHost([], { bin });
  const page = await connectPage(h.port);
  await firstRenderAt(page);
  await new Promise(r => setTimeout(r, 10000));
  const m = treeMemory(h.child.pid);
  const renderer = m.rows.filter(r => r.name.startsWith('QtWebEngine')).sort((a,b)=>b.pss-a.pss)[0];
  res[bin.includes('reference') ? 'ref' : 'host'] = { main: smaps(h.child.pid), rend: smaps(renderer.pid) };
  page.close(); await h.stop();
}
for (const k of ['main', 'rend']) {
  const a = res.ref[k], b = res.host[k];
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  const rows = [...keys].map(x => [x, (a[x]||0), (b[x]||0)]).filter(r => Math.abs(r[2]-r[1]) > 200).sort((x,y)=>Math.abs(y[2]-y[1])-Math.abs(x[2]-x[1]));
  console.log(k); for (const r of rows.slice(0, 25)) console.log('  ', r[0].padEnd(40), (r[1]/1024).toFixed(1), (r[2]/1024).toFixed(1), ((r[2]-r[1])/1024).toFixed(1));
}
