import type { LinkPreview } from '../state/records';
import { api } from './http';

export const linkPreviewApi = {
  /** Aborting the signal drops a resolution the composer no longer needs. */
  resolve: (url: string, signal?: AbortSignal) => api.post<LinkPreview>('/link-previews/resolve', { url }, { signal }),
};
