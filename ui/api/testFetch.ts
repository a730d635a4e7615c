// Test support: a global fetch that records each request as the service would see it and
// answers with whatever the test says.

import { afterEach, describe, expect, it, vi } from 'vitest';
import { restBaseUrl } from './config';

export interface SeenRequest {
  method: string;
  /** Path below the REST base, still URL-encoded. */
  path: string;
  query: Record<string, string>;
  /** Parsed JSON body, or undefined when none was sent. */
  body: unknown;
  signal: AbortSignal | null | undefined;
}

export type Answer = { status?: number; body?: unknown };

export function stubFetch(answer: (request: SeenRequest) => Answer = () => ({})): SeenRequest[] {
  const seen: SeenRequest[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string, init: RequestInit = {}) => {
      if (!input.startsWith(restBaseUrl + '/')) throw new Error(`request outside the REST base: ${input}`);
      const url = new URL(input);
      const rest = input.slice(restBaseUrl.length);
      const request: SeenRequest = {
        method: init.method ?? 'GET',
        path: rest.split('?')[0],
        query: Object.fromEntries(url.searchParams.entries()),
        body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
        signal: init.signal,
      };
      seen.push(request);
      const { status = 200, body } = answer(request);
      return new Response(body === undefined ? null : JSON.stringify(body), { status });
    }),
  );
  return seen;
}

export interface WireCase {
  name: string;
  call: () => Promise<unknown>;
  method: string;
  path: string;
  query?: Record<string, string>;
  body?: unknown;
}

/** Runs one call against the stub and returns the single request it sent. */
export async function sentBy(call: () => Promise<unknown>, answer?: (request: SeenRequest) => Answer): Promise<SeenRequest> {
  const seen = stubFetch(answer);
  await call();
  if (seen.length !== 1) throw new Error(`expected one request, saw ${seen.length}`);
  return seen[0];
}

/** The request part of a wire case, in the shape `sentBy` reports. */
export function expected(wire: WireCase): Pick<SeenRequest, 'method' | 'path' | 'query' | 'body'> {
  return { method: wire.method, path: wire.path, query: wire.query ?? {}, body: wire.body };
}

/** One table test of a group: each call sends exactly the method, path, query and body of its case. */
export function describeRequests(group: string, cases: WireCase[]): void {
  describe(`${group} requests`, () => {
    afterEach(() => vi.unstubAllGlobals());
    it.each(cases)('$name', async (wire) => {
      const { method, path, query, body } = await sentBy(wire.call);
      expect({ method, path, query, body }).toEqual(expected(wire));
    });
  });
}
