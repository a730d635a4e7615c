// A file upload from the page: the longest stall of the interface thread and the time until
// `upload_presigned_post` answers, for the bytes staged on the host's loopback endpoint (what
// the interface's wrapper does), as Base64 text and as the contract's array of byte values.
import http from 'node:http';
import { connectPage, startHost } from './support/host.mjs';

const megabytes = Number(process.argv[2] ?? 25);

const received = [];
const endpoint = http.createServer((request, response) => {
  let size = 0;
  request.on('data', (chunk) => (size += chunk.length));
  request.on('end', () => {
    received.push(size);
    response.statusCode = 204;
    response.end();
  });
});
await new Promise((resolve) => endpoint.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${endpoint.address().port}/upload`;

// Runs in the page: a bridge of its own, a heartbeat every 5 ms that records the longest stall
// of the interface thread, and one upload in the given form.
const measure = (form) => `(async () => {
  const host = await (window.__benchHost ??= new Promise((resolve) =>
    new QWebChannel(qt.webChannelTransport, (channel) => resolve(channel.objects.mirvestHost))));
  let nextId = window.__benchNextId ?? 900000;
  const call = (kind, name, args) => new Promise((resolve) => {
    const id = nextId++;
    window.__benchNextId = nextId;
    host.reply.connect((callId, ok, payload) => { if (callId === id) resolve({ ok, payload: JSON.parse(payload) }); });
    host[kind](id, name, typeof args === 'string' ? args : JSON.stringify(args));
  });
  const bytes = new Uint8Array(${megabytes} * 1024 * 1024).map((_, i) => (i * 31) & 255);
  const toBase64 = (data) => {
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  await new Promise((r) => setTimeout(r, 50));
  let last = performance.now();
  let longest = 0;
  const beat = setInterval(() => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 5);
  const start = performance.now();
  let fileBytes;
  if (${JSON.stringify(form)} === 'staged') {
    const url = (await call('facility', 'files.stagingUrl', {})).payload;
    const response = await fetch(url, { method: 'POST', body: new Blob([bytes]) });
    fileBytes = { staged: await response.text() };
  } else {
    fileBytes = ${JSON.stringify(form)} === 'array' ? Array.from(bytes) : toBase64(bytes);
  }
  const reply = await call('invoke', 'upload_presigned_post', JSON.stringify({ url: '${url}', fields: { key: 'k' }, fileName: 'big.bin', fileBytes }));
  const done = performance.now();
  clearInterval(beat);
  longest = Math.max(longest, done - last);
  return { reply, longestStallMs: longest, totalMs: done - start };
})()`;

const host = await startHost();
try {
  const page = await connectPage(host.port);
  while (!(await page.evaluate(`typeof QWebChannel === 'function' && !!document.getElementById('root')?.childElementCount`))) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  for (const form of ['staged', 'base64', 'array']) {
      const result = await page.evaluate(measure(form));
    if (!result?.reply?.ok) throw new Error(`${form}: ${JSON.stringify(result)}`);
    console.log(
      `${megabytes} MB ${form.padEnd(6)}: longest stall of the interface thread ${result.longestStallMs.toFixed(0)} ms, ` +
        `upload answered after ${result.totalMs.toFixed(0)} ms; the endpoint got ${(received.at(-1) / 1048576).toFixed(1)} MB`,
    );
  }
  page.close();
} finally {
  await host.stop();
  endpoint.close();
}
