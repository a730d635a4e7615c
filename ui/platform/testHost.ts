// A stand-in for the host's QWebChannel object, speaking the bridge's wire contract: calls carry
// an id, answers come back on `reply`, named events on `event`, everything as JSON text.
export function installFakeHost(handle: (kind: string, name: string, args: unknown) => { ok: boolean; payload: unknown }) {
  const replyHandlers: Array<(id: number, ok: boolean, json: string) => void> = [];
  const eventHandlers: Array<(name: string, json: string) => void> = [];
  const answer = (kind: string) => (id: number, name: string, argsJson: string) => {
    const { ok, payload } = handle(kind, name, JSON.parse(argsJson));
    queueMicrotask(() => replyHandlers.forEach((h) => h(id, ok, JSON.stringify(payload))));
  };
  const host = {
    invoke: answer('invoke'),
    facility: answer('facility'),
    reply: { connect: (h: (id: number, ok: boolean, json: string) => void) => replyHandlers.push(h) },
    event: { connect: (h: (name: string, json: string) => void) => eventHandlers.push(h) },
  };
  window.qt = { webChannelTransport: {} };
  window.QWebChannel = class {
    constructor(_transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) {
      queueMicrotask(() => ready({ objects: { mirvestHost: host } }));
    }
  };
  return { emit: (name: string, payload: unknown) => eventHandlers.forEach((h) => h(name, JSON.stringify(payload))) };
}
