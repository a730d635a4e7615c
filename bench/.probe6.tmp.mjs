import { connectPage, firstRenderAt, startHost, HOST_BIN, REFERENCE_BIN } from './support/host.mjs';
import WebSocket from 'ws';
for (const bin of [REFERENCE_BIN, HOST_BIN]) {
  const h = await startHost([], { bin });
  const page = await connectPage(h.port);
  await firstRenderAt(page);
  await new Promise(r => setTimeout(r, 8000));
  const targets = await (await fetch(`http://127.0.0.1:${h.port}/json`)).json();
  const ws = new WebSocket(targets.find(t => t.type === 'page').webSocketDebuggerUrl);
  await new Promise(r => ws.once('open', r));
  let id = 0; const send = (method, params = {}) => new Promise(res => { const my = ++id; ws.on('message', d => { const m = JSON.parse(d); if (m.id === my) res(m.result); }); ws.send(JSON.stringify({ id: my, method, params })); });
  console.log(bin.split('/').pop(), 'heap usage', JSON.stringify(await send('Runtime.getHeapUsage')));
  await send('HeapProfiler.collectGarbage');
  console.log('  after gc', JSON.stringify(await send('Runtime.getHeapUsage')));
  const dom = await send('Memory.getDOMCounters');
  console.log('  dom', JSON.stringify(dom));
  ws.close(); page.close(); await h.stop();
}
