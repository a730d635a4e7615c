// Starts the real desktop host for measurements: a private HOME and XDG folders, the offscreen
// platform unless a display is given, and Chromium's remote debugging on a free port.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

export const HOST_BIN = process.env.MIRVEST_HOST_BIN ?? fileURLToPath(new URL('../../build/host/mirvest', import.meta.url));

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startHost(args = []) {
  const home = mkdtempSync(join(tmpdir(), 'mirvest-bench-'));
  const port = await freePort();
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
  };
  if (!env.DISPLAY) env.QT_QPA_PLATFORM = 'offscreen';
  const startedAt = performance.timeOrigin + performance.now();
  const child = spawn(HOST_BIN, args, { env, stdio: 'ignore' });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    child,
    port,
    startedAt,
    async stop() {
      child.kill('SIGTERM');
      await Promise.race([exited, sleep(5000)]);
      if (child.exitCode === null) child.kill('SIGKILL');
      rmSync(home, { recursive: true, force: true });
    },
  };
}

/** Connects to the page target over the DevTools protocol. */
export async function connectPage(port, deadlineMs = 20000) {
  const deadline = Date.now() + deadlineMs;
  while (Date.now() < deadline) {
    try {
      const targets = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
      const page = targets.find((target) => target.type === 'page' && target.webSocketDebuggerUrl);
      if (page) {
        const socket = new WebSocket(page.webSocketDebuggerUrl);
        await new Promise((resolve, reject) => {
          socket.once('open', resolve);
          socket.once('error', reject);
        });
        let nextId = 1;
        const waiting = new Map();
        socket.on('message', (data) => {
          const message = JSON.parse(data.toString());
          if (message.id && waiting.has(message.id)) {
            waiting.get(message.id)(message);
            waiting.delete(message.id);
          }
        });
        const send = (method, params = {}) =>
          new Promise((resolve) => {
            const id = nextId++;
            waiting.set(id, resolve);
            socket.send(JSON.stringify({ id, method, params }));
          });
        return {
          async evaluate(expression) {
            const reply = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
            return reply.result?.result?.value;
          },
          close: () => socket.close(),
        };
      }
    } catch {
      // not listening yet
    }
    await sleep(25);
  }
  throw new Error('the host page did not come up');
}

/** Every process of the tree under pid (the host and its web engine processes). */
export function processTree(rootPid, readFile) {
  const children = new Map();
  for (const entry of readFile.list()) {
    const ppid = readFile.ppid(entry);
    if (ppid === null) continue;
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(entry);
  }
  const all = [];
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    all.push(pid);
    stack.push(...(children.get(pid) ?? []));
  }
  return all;
}
