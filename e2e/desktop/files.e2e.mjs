// The file commands of the real host against a local HTTP endpoint: an attachment saved where
// the save dialog says (answered through the MIRVEST_TEST_SAVE_DIR test hook), and files
// posted with a presigned form, as an array of byte values and as the interface sends them.

import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { callHost, callHostTogether, waitForRootView } from './support/bridge.mjs';
import { makeUserFolders, startHost, startXvfb } from './support/desktop.mjs';

const TEST_TIMEOUT = 90000;
const FILE = Buffer.from(Array.from({ length: 70000 }, (_, i) => (i * 7) % 256));

/** Splits a multipart/form-data body into its parts: { name, filename, type, body }. */
function parseMultipart(contentType, body) {
  const boundary = /boundary=(.+)$/.exec(contentType)[1];
  const delimiter = Buffer.from(`--${boundary}`);
  const parts = [];
  let start = body.indexOf(delimiter) + delimiter.length + 2;
  for (;;) {
    const end = body.indexOf(delimiter, start);
    if (end < 0) break;
    const part = body.subarray(start, end - 2);
    const split = part.indexOf('\r\n\r\n');
    const head = part.subarray(0, split).toString('utf8');
    parts.push({
      name: /name="([^"]*)"/.exec(head)?.[1],
      filename: /filename="([^"]*)"/.exec(head)?.[1],
      type: /Content-Type: (.+)/i.exec(head)?.[1]?.trim() ?? null,
      body: part.subarray(split + 4),
    });
    start = end + delimiter.length + 2;
  }
  return parts;
}

/** The storage endpoint and a file server: records every request. */
async function startEndpoint() {
  const requests = [];
  const server = http.createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const url = new URL(request.url, 'http://x');
      const body = Buffer.concat(chunks);
      requests.push({ method: request.method, path: url.pathname, headers: request.headers, body });
      if (url.pathname === '/files/report.pdf') {
        response.setHeader('Content-Type', 'application/pdf');
        response.end(FILE);
      } else if (url.pathname === '/upload') {
        response.statusCode = Number(url.searchParams.get('status') ?? 204);
        response.end();
      } else {
        response.statusCode = 404;
        response.end('missing');
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

let x;
let folders;
let host;
let page;
let endpoint;
let saveDir;
before(async () => {
  x = await startXvfb();
  folders = await makeUserFolders();
  saveDir = path.join(folders.root, 'saved');
  await mkdir(saveDir);
  await mkdir(path.join(saveDir, 'blocked.pdf'));
  endpoint = await startEndpoint();
  host = await startHost({ x, folders, env: { MIRVEST_TEST_SAVE_DIR: saveDir } });
  page = await host.page();
  await waitForRootView(page);
});
after(async () => {
  page?.close();
  await host?.stop();
  await endpoint?.close();
  await folders?.remove();
  await x?.stop();
});

describe('download_attachment_to_path', () => {
  test('saves the whole body under the cleaned suggested name', { timeout: TEST_TIMEOUT }, async () => {
    const result = await callHost(page, 'invoke', 'download_attachment_to_path', {
      url: `${endpoint.origin}/files/report.pdf`,
      fileName: '  report:v2?.pdf  ',
    });
    assert.deepEqual(result, { ok: true, payload: path.join(saveDir, 'report_v2_.pdf') });
    assert.ok((await readFile(result.payload)).equals(FILE));
  });

  test('fails with the fixed texts and writes nothing', { timeout: TEST_TIMEOUT }, async () => {
    const cases = [
      [{ url: `${endpoint.origin}/files/gone.pdf`, fileName: 'gone.pdf' }, 'Dosya indirilemedi.'],
      [{ url: 'http://127.0.0.1:1/unreachable', fileName: 'unreachable.pdf' }, 'Dosya indirilemedi.'],
      [{ url: 'ftp://example.org/a.pdf', fileName: 'ftp.pdf' }, 'Yalnızca http veya https dosyaları indirilebilir.'],
      [{ url: 'not a url', fileName: 'bad.pdf' }, 'Geçersiz dosya bağlantısı.'],
      // A folder stands where the file would go.
      [{ url: `${endpoint.origin}/files/report.pdf`, fileName: 'blocked.pdf' }, 'Dosya diske yazılamadı.'],
    ];
    for (const [args, text] of cases) {
      assert.deepEqual(await callHost(page, 'invoke', 'download_attachment_to_path', args), { ok: false, payload: text }, args.url);
    }
    for (const name of ['gone.pdf', 'unreachable.pdf', 'ftp.pdf', 'bad.pdf']) assert.equal(existsSync(path.join(saveDir, name)), false);
  });

  test('a cancelled dialog answers null and requests nothing', { timeout: TEST_TIMEOUT }, async () => {
    const before = endpoint.requests.length;
    const result = await callHost(page, 'invoke', 'download_attachment_to_path', {
      url: `${endpoint.origin}/files/report.pdf`,
      fileName: 'cancel.pdf',
    });
    assert.deepEqual(result, { ok: true, payload: null });
    assert.equal(endpoint.requests.length, before);
  });
});

describe('upload_presigned_post', () => {
  const fields = { key: 'uploads/u1/a.png', policy: 'cG9saWN5', 'content-type': 'image/png' };

  test('posts every field, then the file part with its type, in every byte form', { timeout: TEST_TIMEOUT }, async () => {
    const small = FILE.subarray(0, 3000);
    // Staged on the host's loopback endpoint by the page, as the interface does.
    const stagingUrl = (await callHost(page, 'facility', 'files.stagingUrl')).payload;
    assert.match(stagingUrl, /^http:\/\/127\.0\.0\.1:\d+\/stage\/[\w-]{20,}$/);
    const staged = await page.evaluate(`fetch(${JSON.stringify(stagingUrl)}, { method: 'POST',
      body: new Blob([new Uint8Array(${JSON.stringify(Array.from(small))})]) }).then((r) => r.text())`);
    const forms = [Array.from(small), small.toString('base64'), { staged }];
    for (const fileBytes of forms) {
      const before = endpoint.requests.length;
      const result = await callHost(page, 'invoke', 'upload_presigned_post', {
        url: `${endpoint.origin}/upload`,
        fields,
        fileName: 'şekil 1.png',
        fileBytes,
      });
      assert.deepEqual(result, { ok: true, payload: null });
      const request = endpoint.requests[before];
      assert.equal(request.method, 'POST');
      const parts = parseMultipart(request.headers['content-type'], request.body);
      assert.deepEqual(parts.map((p) => p.name).sort(), ['content-type', 'file', 'key', 'policy']);
      const file = parts.at(-1);
      assert.equal(file.name, 'file');
      assert.equal(file.filename, 'şekil 1.png');
      assert.equal(file.type, 'image/png');
      assert.ok(file.body.equals(small));
      assert.equal(parts.find((p) => p.name === 'key').body.toString(), 'uploads/u1/a.png');
    }
    // Staged bytes are taken once.
    const again = await callHost(page, 'invoke', 'upload_presigned_post', { url: `${endpoint.origin}/upload`, fields: {}, fileName: 'a', fileBytes: { staged } });
    assert.deepEqual(again, { ok: false, payload: 'Dosya yüklenemedi (400).' });
    // The endpoint takes nothing from another path or method.
    const wrong = await fetch(stagingUrl.replace(/\/stage\/.*/, '/stage/guess'), { method: 'POST', body: 'x' });
    assert.equal(wrong.status, 404);
  });

  test('maps the storage answers and refuses a bad type before sending', { timeout: TEST_TIMEOUT }, async () => {
    const upload = (extra) => ({ url: `${endpoint.origin}/upload`, fields: {}, fileName: 'a.bin', fileBytes: [1, 2, 3], ...extra });
    const cases = [
      [upload({ url: `${endpoint.origin}/upload?status=403` }), 'Dosya yüklenemedi (403).'],
      [upload({ url: `${endpoint.origin}/upload?status=413` }), 'Dosya boyutu izin verilen sınırı aşıyor.'],
      [upload({ url: `${endpoint.origin}/upload?status=404` }), 'Dosya depolama alanı hazır değil.'],
      [upload({ url: 'http://127.0.0.1:1/upload' }), 'Dosya depolama servisine güvenli bağlantı kurulamadı.'],
      [upload({ url: 'file:///tmp/x' }), 'Yalnızca http veya https yükleme bağlantıları desteklenir.'],
      [upload({ url: '::' }), 'Geçersiz yükleme bağlantısı.'],
    ];
    for (const [args, text] of cases) {
      assert.deepEqual(await callHost(page, 'invoke', 'upload_presigned_post', args), { ok: false, payload: text }, args.url);
    }
    const before = endpoint.requests.length;
    const badType = await callHost(page, 'invoke', 'upload_presigned_post', upload({ fields: { 'Content-Type': 'not a type' } }));
    assert.deepEqual(badType, { ok: false, payload: 'Dosya türü yükleme isteğine eklenemedi.' });
    assert.equal(endpoint.requests.length, before);
  });

  test('several transfers run at once', { timeout: TEST_TIMEOUT }, async () => {
    const results = await callHostTogether(page, [
      ['invoke', 'upload_presigned_post', { url: `${endpoint.origin}/upload`, fields: {}, fileName: 'a', fileBytes: 'AAE=' }],
      ['invoke', 'download_attachment_to_path', { url: `${endpoint.origin}/files/report.pdf`, fileName: 'one.pdf' }],
      ['invoke', 'download_attachment_to_path', { url: `${endpoint.origin}/files/report.pdf`, fileName: 'two.pdf' }],
      ['invoke', 'upload_presigned_post', { url: `${endpoint.origin}/upload?status=201`, fields: {}, fileName: 'b', fileBytes: [0] }],
    ]);
    assert.deepEqual(results, [
      { ok: true, payload: null },
      { ok: true, payload: path.join(saveDir, 'one.pdf') },
      { ok: true, payload: path.join(saveDir, 'two.pdf') },
      { ok: true, payload: null },
    ]);
  });
});
