import { create } from 'zustand';

export interface PendingLink {
  title: string | null;
  url: string;
  host: string | null;
}

interface ExternalLinkStore {
  pendingLink: PendingLink | null;
  requestLinkOpen: (link: PendingLink) => void;
  clearPendingLink: () => void;
}

export const useExternalLinkStore = create<ExternalLinkStore>()((set) => ({
  pendingLink: null,
  requestLinkOpen: (pendingLink) => set({ pendingLink }),
  clearPendingLink: () => set({ pendingLink: null }),
}));

export function parseWebUrl(address: string): URL | null {
  try {
    const url = new URL(address);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

/** The only way to leave for an outside address: it asks the user first. */
export function openExternalLink(address: string, title?: string | null): void {
  const url = parseWebUrl(address);
  if (!url) return;
  const trimmedTitle = title?.trim() || null;
  useExternalLinkStore.getState().requestLinkOpen({
    title: trimmedTitle,
    url: address,
    host: url.hostname.replace(/^www\./i, '') || null,
  });
}
