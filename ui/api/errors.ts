import { translate, hasTranslation } from '../i18n';
import type { TranslationParams } from '../i18n/template';
import { ApiError } from './http';

function metadataParams(metadata: unknown): TranslationParams | undefined {
  if (!metadata || typeof metadata !== 'object') return undefined;
  const params: TranslationParams = {};
  for (const [name, value] of Object.entries(metadata as Record<string, unknown>)) {
    // A structured value reads as its JSON text, never as "[object Object]".
    params[name] =
      typeof value === 'number'
        ? value
        : value === null || value === undefined
          ? ''
          : typeof value === 'string'
            ? value
            : JSON.stringify(value);
  }
  return params;
}

/** The text a failed call shows: the service's code, else "no connection", else the caller's fallback. */
export function describeApiError(
  error: unknown,
  fallbackKey = 'errors.common.unexpected',
  fallbackParams?: TranslationParams,
): string {
  const body = error instanceof ApiError && error.hasResponse ? error.body : undefined;
  if (body && typeof body === 'object') {
    const code = (body as { code?: unknown }).code;
    if (typeof code === 'string' && code !== '') {
      const key = `errors.api.${code}`;
      if (hasTranslation(key)) return translate(key, metadataParams((body as { metadata?: unknown }).metadata));
    }
  }
  if (error instanceof ApiError && !error.hasResponse) return translate('errors.common.network');
  return translate(fallbackKey, fallbackParams);
}
