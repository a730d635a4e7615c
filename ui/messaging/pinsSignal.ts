// A pin changed in a channel: its open pins panel loads the list again.
type Listener = (channelId: string) => void;
const listeners = new Set<Listener>();

export function onPinsChanged(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function notifyPinsChanged(channelId: string) {
  for (const listener of listeners) listener(channelId);
}
