// Where the service lives: build settings, passed in by the build (VITE_API_ORIGIN,
// VITE_WEB_ORIGIN). Without them the client talks to the local service.

function origin(value: string | undefined, fallback: string): string {
  const trimmed = (value ?? '').trim();
  return (trimmed || fallback).replace(/\/+$/, '');
}

export const apiOrigin = origin(import.meta.env.VITE_API_ORIGIN, 'http://127.0.0.1:8787');
export const webOrigin = origin(import.meta.env.VITE_WEB_ORIGIN, apiOrigin);

export const restBaseUrl = `${apiOrigin}/api`;
export const hubUrl = `${apiOrigin}/hubs/chat`;
