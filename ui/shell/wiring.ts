// Lower layers never import upward: where one must tell a higher one something, it offers a
// registration, and this module connects them once at start-up, before the first render.

// The interface language follows the stored settings through the settings store's own
// subscription; nothing else of the start-up reads that store, so it is loaded here.
import '../state/settingsStore';

export function wireLayers(): void {}
