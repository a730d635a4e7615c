// The one module that knows how the page talks to the native host. The host puts Qt's
// QWebChannel script and transport into the page before any of our code runs; one object,
// "mirvestHost", carries commands, facility calls and named events as JSON text.

type Json = unknown;

interface HostObject {
  invoke(callId: number, command: string, argsJson: string): void;
  facility(callId: number, name: string, argsJson: string): void;
  reply: { connect(handler: (callId: number, ok: boolean, payloadJson: string) => void): void };
  event: { connect(handler: (name: string, payloadJson: string) => void): void };
}

interface QWebChannelConstructor {
  new (transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void): unknown;
}

declare global {
  interface Window {
    QWebChannel?: QWebChannelConstructor;
    qt?: { webChannelTransport?: unknown };
  }
}

/** A failure answered by the host: its message is the host's own sentence. */
export class HostCommandError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'HostCommandError';
  }
}

export type HostEventHandler<T = Json> = (payload: T) => void;
export type Unlisten = () => void;

/** "The host bridge is present": the page runs inside the desktop host. */
export function isHostBridgePresent(): boolean {
  return typeof window !== 'undefined' && typeof window.QWebChannel === 'function' && !!window.qt?.webChannelTransport;
}

interface Pending {
  resolve: (value: Json) => void;
  reject: (error: Error) => void;
}

let hostObject: Promise<HostObject> | null = null;
let nextCallId = 1;
const pending = new Map<number, Pending>();
const listeners = new Map<string, Set<HostEventHandler>>();

function parse(json: string): Json {
  if (json === '' || json === undefined) return null;
  try {
    return JSON.parse(json);
  } catch {
    return null;
  }
}

function connect(): Promise<HostObject> {
  if (hostObject) return hostObject;
  hostObject = new Promise<HostObject>((resolve, reject) => {
    if (!isHostBridgePresent()) {
      reject(new HostCommandError('host bridge is not present'));
      return;
    }
    const QWebChannel = window.QWebChannel!;
    new QWebChannel(window.qt!.webChannelTransport, (channel) => {
      const host = channel.objects.mirvestHost as HostObject | undefined;
      if (!host) {
        reject(new HostCommandError('host bridge object is missing'));
        return;
      }
      host.reply.connect((callId, ok, payloadJson) => {
        const call = pending.get(callId);
        if (!call) return;
        pending.delete(callId);
        const payload = parse(payloadJson);
        if (ok) call.resolve(payload);
        else call.reject(new HostCommandError(typeof payload === 'string' ? payload : String(payloadJson)));
      });
      host.event.connect((name, payloadJson) => {
        const handlers = listeners.get(name);
        if (!handlers || handlers.size === 0) return;
        const payload = parse(payloadJson);
        for (const handler of Array.from(handlers)) {
          try {
            handler(payload);
          } catch (error) {
            console.error(`[host] listener of ${name} failed`, error);
          }
        }
      });
      resolve(host);
    });
  });
  return hostObject;
}

async function call(kind: 'invoke' | 'facility', name: string, args: Record<string, Json> | undefined): Promise<Json> {
  const host = await connect();
  const callId = nextCallId++;
  return new Promise<Json>((resolve, reject) => {
    pending.set(callId, { resolve, reject });
    host[kind](callId, name, JSON.stringify(args ?? {}));
  });
}

/** Runs one of the host's application commands; rejects with the host's failure sentence. */
export function invokeHostCommand<T = Json>(command: string, args?: Record<string, Json>): Promise<T> {
  return call('invoke', command, args) as Promise<T>;
}

/** Calls one of the host's facilities (window, launch at login, deep links, events). */
export function callHostFacility<T = Json>(name: string, args?: Record<string, Json>): Promise<T> {
  return call('facility', name, args) as Promise<T>;
}

/** Listens to a named host event; resolves once the bridge is connected. */
export async function listenHostEvent<T = Json>(name: string, handler: HostEventHandler<T>): Promise<Unlisten> {
  await connect();
  let handlers = listeners.get(name);
  if (!handlers) {
    handlers = new Set();
    listeners.set(name, handlers);
  }
  const entry = handler as HostEventHandler;
  handlers.add(entry);
  return () => {
    listeners.get(name)?.delete(entry);
  };
}

export function emitHostEvent(name: string, payload: Json): Promise<void> {
  return callHostFacility<void>('event.emit', { event: name, payload });
}
