// Where the service lives: build settings (VITE_API_ORIGIN, VITE_WEB_ORIGIN); without them the
// client talks to the local service. A service that serves the interface itself names its own
// origin in a <meta name="mirvest-api-origin"> of the page, which then wins, so the page works
// same-origin on whatever port that service listens.

function origin(value: string | null | undefined, fallback: string): string {
  const trimmed = (value ?? '').trim();
  return (trimmed || fallback).replace(/\/+$/, '');
}

function servedOrigin(): string | null {
  if (typeof document === 'undefined') return null;
  return document.querySelector<HTMLMetaElement>('meta[name="mirvest-api-origin"]')?.content ?? null;
}

const served = servedOrigin();
export const apiOrigin = origin(served, origin(import.meta.env.VITE_API_ORIGIN, 'http://127.0.0.1:8787'));
export const webOrigin = origin(served, origin(import.meta.env.VITE_WEB_ORIGIN, apiOrigin));

export const restBaseUrl = `${apiOrigin}/api`;
export const hubUrl = `${apiOrigin}/hubs/chat`;
