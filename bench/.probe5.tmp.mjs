import { connectPage, firstRenderAt, startHost } from './support/host.mjs';
const bins = process.argv.slice(2);
const res = Object.fromEntries(bins.map(b => [b, []]));
for (let i = 0; i < 5; i++) for (const bin of bins) {
  const h = await startHost([], { bin });
  const page = await connectPage(h.port);
  await firstRenderAt(page);
  await new Promise(r => setTimeout(r, 800));
  const o = JSON.parse(await page.evaluate(`JSON.stringify({m: performance.getEntriesByName('mirvest:first-render')[0].startTime, f: performance.getEntriesByName('first-contentful-paint')[0]?.startTime})`));
  res[bin].push([Math.round(o.m), Math.round(o.f)]);
  page.close(); await h.stop();
}
for (const b of bins) console.log(b, JSON.stringify(res[b]));
