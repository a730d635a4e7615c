// The page side of the desktop end-to-end tests: a QWebChannel of the test's own in the page
// (its call ids far from the interface's), and waiting for the interface to render.

import { waitFor } from './desktop.mjs';

// A second QWebChannel takes the transport's message handler over; the interface's channel is
// chained in front of it so that the interface still hears the host's events and answers (the
// tray's actions, for one) while a test talks to the host.
const INSTALL_BRIDGE = `
  window.__e2eHost ??= new Promise((resolve) => {
    const transport = qt.webChannelTransport;
    const interfaceHandler = transport.onmessage;
    new QWebChannel(transport, (channel) => {
      const host = channel.objects.mirvestHost;
      const pending = new Map();
      const events = [];
      let nextId = 1000000;
      host.reply.connect((id, ok, payload) => {
        const settle = pending.get(id);
        if (!settle) return;
        pending.delete(id);
        settle({ ok, payload: JSON.parse(payload) });
      });
      host.event.connect((name, payload) => events.push({ name, payload: JSON.parse(payload) }));
      resolve({
        events,
        call(kind, name, args) {
          const id = nextId++;
          return new Promise((settle) => {
            pending.set(id, settle);
            host[kind](id, name, JSON.stringify(args ?? {}));
          });
        },
      });
    });
    const testHandler = transport.onmessage;
    if (interfaceHandler) {
      transport.onmessage = (message) => {
        try {
          interfaceHandler(message);
        } catch {
          // an answer meant for the test's channel
        }
        testHandler(message);
      };
    }
  });
`;

/** One call through the bridge: { ok, payload } as the host answered it. */
export function callHost(page, kind, name, args) {
  return callHostTogether(page, [[kind, name, args]]).then(([result]) => result);
}

/** Several calls sent at once, without waiting for one another; their answers in call order. */
export function callHostTogether(page, calls) {
  return page.evaluate(
    `(async () => { ${INSTALL_BRIDGE}; const host = await window.__e2eHost;
       return Promise.all(${JSON.stringify(calls)}.map(([kind, name, args]) => host.call(kind, name, args))); })()`,
  );
}

/** Every host event the test's channel has heard so far (it listens from its first use). */
export async function hostEvents(page) {
  return page.evaluate(`(async () => { ${INSTALL_BRIDGE}; return (await window.__e2eHost).events; })()`);
}

export async function waitForRootView(page) {
  return waitFor('the root view to render', () =>
    page.evaluate(`document.getElementById('root')?.childElementCount > 0`),
  );
}
