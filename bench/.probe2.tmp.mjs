import { connectPage, firstRenderAt, startHost, HOST_BIN, REFERENCE_BIN, treeMemory } from './support/host.mjs';
for (const bin of [REFERENCE_BIN, HOST_BIN]) {
  const h = await startHost([], { bin });
  const page = await connectPage(h.port);
  await firstRenderAt(page);
  await new Promise(r => setTimeout(r, 10000));
  const heap = await page.evaluate('JSON.stringify([performance.memory.usedJSHeapSize, performance.memory.totalJSHeapSize])');
  const m = treeMemory(h.child.pid);
  console.log(bin.split('/').pop(), 'heap', heap);
  for (const r of m.rows) console.log('  ', r.name.padEnd(20), (r.pss/1024).toFixed(1), (r.rss/1024).toFixed(1));
  page.close(); await h.stop();
}
