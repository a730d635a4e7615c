// linkPreviewApi against the local service, which reads a page this test serves on loopback.
import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { liveErrors, liveTable, startLive, type Live } from './live';

const PAGE = `<!doctype html><html><head>
<title>Plain title</title>
<meta property="og:title" content="Lab &amp; Bench">
<meta property="og:description" content="Tools   for
  makers">
<meta property="og:site_name" content="Bench">
<meta property="og:image" content="/cover.png">
</head><body>hello</body></html>`;

let live: Live;
let pages: Server;
let site = '';

beforeAll(async () => {
  pages = createServer((request, response) => {
    if (request.url === '/lab') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(PAGE);
    } else {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('missing');
    }
  });
  await new Promise<void>((resolve) => pages.listen(0, '127.0.0.1', resolve));
  site = `http://127.0.0.1:${(pages.address() as { port: number }).port}`;
  live = await startLive(['--link-previews-allow-loopback']);
});
afterAll(async () => {
  await live?.stop();
  await new Promise((resolve) => pages?.close(resolve));
});

describe('linkPreviewApi', () => {
  liveTable('resolve', () => live, [
    {
      name: 'resolve reads the page head',
      as: 'cem',
      call: (c) => c.linkPreviewApi.resolve(`${site}/lab`, new AbortController().signal),
      sends: () => ({ method: 'POST', path: '/link-previews/resolve', body: { url: `${site}/lab` } }),
      reads: (preview) =>
        expect(preview).toEqual({
          url: `${site}/lab`,
          title: 'Lab & Bench',
          description: 'Tools for makers',
          siteName: 'Bench',
          imageUrl: `${site}/cover.png`,
        }),
    },
  ]);

  it('a cancelled resolution fails without a response', async () => {
    live.as('cem');
    const controller = new AbortController();
    controller.abort();
    const { error } = await live.record(() => live.client.linkPreviewApi.resolve(`${site}/lab`, controller.signal));
    expect(error).toBeInstanceOf(live.client.ApiError);
    expect((error as { status: unknown }).status).toBeNull();
    expect(live.client.describeApiError(error, 'errors.common.unexpected')).toBe(
      'The server could not be reached. Check your connection and try again.',
    );
  });

  liveErrors('failures', () => live, [
    {
      name: 'a page that cannot be read',
      as: 'cem',
      call: (c) => c.linkPreviewApi.resolve(`${site}/gone`),
      status: 422,
      text: 'An unexpected error occurred.',
    },
    {
      name: 'an address that is not http(s)',
      as: 'cem',
      call: (c) => c.linkPreviewApi.resolve('ftp://example.org/file'),
      status: 400,
      text: 'An unexpected error occurred.',
    },
  ]);
});
