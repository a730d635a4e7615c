import { restBaseUrl } from './config';

// `api`: the one HTTP client of the REST calls. JSON in and out, no time-out; a status outside
// 2xx fails with the response (status and parsed body), a failure to reach the service fails
// without one. The session layer installs its request and response hooks on it.

export type QueryValue = string | number | boolean | null | undefined;

export interface ApiRequest {
  method: 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';
  path: string;
  query?: Record<string, QueryValue>;
  body?: unknown;
  headers?: Record<string, string>;
  signal?: AbortSignal;
  /** Set once the request was sent again after a token refresh. */
  resent?: boolean;
}

export class ApiError extends Error {
  readonly status: number | null;
  readonly body: unknown;
  readonly request: ApiRequest;

  constructor(request: ApiRequest, status: number | null, body: unknown, message: string) {
    super(message);
    this.name = 'ApiError';
    this.request = request;
    this.status = status;
    this.body = body;
  }

  get hasResponse(): boolean {
    return this.status !== null;
  }
}

export type RequestHook = (request: ApiRequest) => Promise<ApiRequest>;
export type ResponseHook = (error: ApiError, resend: (request: ApiRequest) => Promise<unknown>) => Promise<unknown>;

let requestHook: RequestHook = async (request) => request;
let responseHook: ResponseHook = async (error) => {
  throw error;
};

export function installApiHooks(hooks: { request: RequestHook; response: ResponseHook }): void {
  requestHook = hooks.request;
  responseHook = hooks.response;
}

export function buildUrl(path: string, query?: Record<string, QueryValue>): string {
  const url = `${restBaseUrl}${path}`;
  if (!query) return url;
  // Percent-encoding throughout: URLSearchParams would write a space as "+", which a service
  // that decodes queries by RFC 3986 reads as a plus sign (a search for two words finds nothing).
  const pairs: string[] = [];
  for (const [name, value] of Object.entries(query)) {
    if (value === undefined || value === null) continue;
    pairs.push(`${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  }
  return pairs.length ? `${url}?${pairs.join('&')}` : url;
}

async function parseBody(response: Response): Promise<unknown> {
  const text = await response.text();
  if (!text) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** Sends one request as it stands, without the hooks. */
export async function sendRaw(request: ApiRequest): Promise<unknown> {
  let response: Response;
  try {
    response = await fetch(buildUrl(request.path, request.query), {
      method: request.method,
      headers: { 'Content-Type': 'application/json', ...request.headers },
      body: request.body === undefined ? undefined : JSON.stringify(request.body),
      signal: request.signal,
    });
  } catch (cause) {
    throw new ApiError(request, null, undefined, cause instanceof Error ? cause.message : 'network failure');
  }
  const body = await parseBody(response).catch(() => undefined);
  if (!response.ok) throw new ApiError(request, response.status, body, `request failed with status ${response.status}`);
  return body;
}

async function send(request: ApiRequest): Promise<unknown> {
  const prepared = await requestHook(request);
  try {
    return await sendRaw(prepared);
  } catch (error) {
    if (!(error instanceof ApiError)) throw error;
    return responseHook(error, (again) => sendRaw(again));
  }
}

type Options = Pick<ApiRequest, 'query' | 'signal' | 'headers'>;

export const api = {
  request: <T>(request: ApiRequest) => send(request) as Promise<T>,
  get: <T>(path: string, options: Options = {}) => send({ method: 'GET', path, ...options }) as Promise<T>,
  post: <T>(path: string, body?: unknown, options: Options = {}) =>
    send({ method: 'POST', path, body, ...options }) as Promise<T>,
  put: <T>(path: string, body?: unknown, options: Options = {}) => send({ method: 'PUT', path, body, ...options }) as Promise<T>,
  patch: <T>(path: string, body?: unknown, options: Options = {}) =>
    send({ method: 'PATCH', path, body, ...options }) as Promise<T>,
  delete: <T>(path: string, body?: unknown, options: Options = {}) =>
    send({ method: 'DELETE', path, body, ...options }) as Promise<T>,
};
