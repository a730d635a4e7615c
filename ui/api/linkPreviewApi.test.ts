import { afterEach, expect, it, vi } from 'vitest';
import { ApiError } from './http';
import { linkPreviewApi } from './linkPreviewApi';
import { describeRequests, sentBy } from './testFetch';

describeRequests('linkPreviewApi', [
  {
    name: 'resolve',
    call: () => linkPreviewApi.resolve('https://example.org/a?b=1'),
    method: 'POST',
    path: '/link-previews/resolve',
    body: { url: 'https://example.org/a?b=1' },
  },
]);

afterEach(() => vi.unstubAllGlobals());

it('hands the caller signal to the request, so aborting it cancels the resolution', async () => {
  const controller = new AbortController();
  const request = await sentBy(() => linkPreviewApi.resolve('https://example.org', controller.signal));
  expect(request.signal).toBe(controller.signal);

  vi.stubGlobal(
    'fetch',
    vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise((_resolve, reject) => {
          const abort = () => reject(new DOMException('aborted', 'AbortError'));
          if (init.signal?.aborted) abort();
          else init.signal?.addEventListener('abort', abort);
        }),
    ),
  );
  const pending = linkPreviewApi.resolve('https://example.org', controller.signal);
  controller.abort();
  const failure = await pending.catch((error: unknown) => error);
  expect(failure).toBeInstanceOf(ApiError);
  expect((failure as ApiError).hasResponse).toBe(false);
});
