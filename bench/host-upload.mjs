// A file upload through the bridge: how long the interface thread is blocked, and how long the
// whole `upload_presigned_post` takes, for a file sent as the contract's array of byte values
// and as Base64 text (what the interface's wrapper sends).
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

// Runs in the page: a bridge of its own, a heartbeat that records the longest stall of the
// interface thread, and one upload in the given form.
const measure = (form) => `(async () => {
  const host = await (window.__benchHost ??= new Promise((resolve) =>
    new QWebChannel(qt.webChannelTransport, (channel) => resolve(channel.objects.mirvestHost))));
  const bytes = new Uint8Array(${megabytes} * 1024 * 1024).map((_, i) => (i * 31) & 255);
  const toBase64 = (data) => {
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  let last = performance.now();
  let longest = 0;
  const beat = setInterval(() => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 5);
  await new Promise((r) => setTimeout(r, 50));
  const id = 900000 + Math.floor(Math.random() * 1000);
  const start = performance.now();
  const answered = new Promise((resolve) => host.reply.connect((callId, ok, payload) => { if (callId === id) resolve({ ok, payload }); }));
  const fileBytes = ${form === 'array' ? 'Array.from(bytes)' : 'toBase64(bytes)'};
  const args = JSON.stringify({ url: '${url}', fields: { key: 'k' }, fileName: 'big.bin', fileBytes });
  host.invoke(id, 'upload_presigned_post', args);
  const sent = performance.now();
  last = sent;
  const reply = await answered;
  const done = performance.now();
  clearInterval(beat);
  return { reply, blockedMs: sent - start, longestStallAfterMs: longest, totalMs: done - start, argsMB: args.length / 1048576 };
})()`;

const host = await startHost();
try {
  const page = await connectPage(host.port);
  for (const form of ['base64', 'array']) {
    const result = await page.evaluate(measure(form));
    if (!result?.reply?.ok) throw new Error(`${form}: ${JSON.stringify(result)}`);
    console.log(
      `${megabytes} MB as ${form.padEnd(6)}: interface thread blocked ${result.blockedMs.toFixed(0)} ms while sending ` +
        `(${result.argsMB.toFixed(0)} MB of JSON), longest later stall ${result.longestStallAfterMs.toFixed(0)} ms, ` +
        `upload answered after ${result.totalMs.toFixed(0)} ms; the endpoint got ${(received.at(-1) / 1048576).toFixed(1)} MB`,
    );
  }
  page.close();
} finally {
  await host.stop();
  endpoint.close();
}
