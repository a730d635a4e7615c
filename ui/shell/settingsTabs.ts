export type SettingsTab = 'profile' | 'server' | 'audio' | 'app';

/** The tab shown: "server" needs an active server, and falls back to "profile" without one. */
export function shownSettingsTab(tab: SettingsTab, hasActiveServer: boolean): SettingsTab {
  return tab === 'server' && !hasActiveServer ? 'profile' : tab;
}

/** Release notes line of a remembered update: date and trimmed notes, or the fallback text. */
export function updateSummary(
  update: { pubDate: string | null; notes: string | null },
  formatPublished: (value: string) => string,
  fallback: string,
): string {
  const notes = update.notes?.trim() ?? '';
  const parts = [update.pubDate ? formatPublished(update.pubDate) : '', notes].filter((part) => part !== '');
  return parts.length > 0 ? parts.join(' ') : fallback;
}

/** The picture stand-in: the first letter of the display name, else of the user name. */
export function initialOf(user: { displayName?: string | null; username: string }): string {
  return (user.displayName?.trim() || user.username).slice(0, 1).toUpperCase();
}

// Other parts of the page (the server menu's preferences entry) ask the user panel, which owns the
// settings window, to open it at a tab.
const settingsWindowListeners = new Set<(tab: SettingsTab) => void>();

export function requestSettingsWindow(tab: SettingsTab): void {
  settingsWindowListeners.forEach((listener) => listener(tab));
}

export function onSettingsWindowRequest(listener: (tab: SettingsTab) => void): () => void {
  settingsWindowListeners.add(listener);
  return () => {
    settingsWindowListeners.delete(listener);
  };
}
