// Starts the real desktop host for measurements: a private HOME and XDG folders, the offscreen
// platform unless a display is given, and Chromium's remote debugging on a free port.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

export const HOST_BIN = process.env.MIRVEST_HOST_BIN ?? fileURLToPath(new URL('../../build/host/mirvest', import.meta.url));
/** The bare web-engine window of bench/reference-window, the floor the host is compared with. */
export const REFERENCE_BIN =
  process.env.MIRVEST_REFERENCE_BIN ??
  fileURLToPath(new URL('../../build/bench/reference-window/mirvest_reference_window', import.meta.url));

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

/** The middle value (the mean of the two middle ones for an even count). */
export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Starts a program (the host unless `bin` names another) under a private HOME; `home` reuses a
 * folder from an earlier start (its web profile and caches), which `stop` then leaves in place.
 */
export async function startHost(args = [], { bin = HOST_BIN, home: keptHome = null, extraEnv = {} } = {}) {
  const home = keptHome ?? mkdtempSync(join(tmpdir(), 'mirvest-bench-'));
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
    ...extraEnv,
  };
  if (!env.DISPLAY) env.QT_QPA_PLATFORM = 'offscreen';
  const startedAt = performance.timeOrigin + performance.now();
  const child = spawn(bin, args, { env, stdio: 'ignore' });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    child,
    port,
    startedAt,
    async stop() {
      child.kill('SIGTERM');
      await Promise.race([exited, sleep(5000)]);
      if (child.exitCode === null) child.kill('SIGKILL');
      if (!keptHome) rmSync(home, { recursive: true, force: true });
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

/** Waits for the page's first-render mark; its time on the clock of `performance.timeOrigin`. */
export async function firstRenderAt(page, deadlineMs = 20000) {
  const deadline = Date.now() + deadlineMs;
  while (Date.now() < deadline) {
    const at = await page.evaluate(
      "(() => { const m = performance.getEntriesByName('mirvest:first-render')[0]; return m ? performance.timeOrigin + m.startTime : null; })()",
    );
    if (at !== null && at !== undefined) return at;
    await sleep(20);
  }
  throw new Error('no first render');
}

/** The process table read from /proc, as `processTree` wants it. */
export const procfs = {
  list: () =>
    readdirSync('/proc')
      .filter((name) => /^\d+$/.test(name))
      .map(Number),
  ppid: (pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      return null;
    }
  },
};

function rollup(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return { rss: field('Rss'), pss: field('Pss'), name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim() };
  } catch {
    return null;
  }
}

/** RSS and PSS (KiB) of every process of the tree under pid, and their sums. */
export function treeMemory(rootPid) {
  const rows = processTree(rootPid, procfs)
    .map((pid) => ({ pid, ...rollup(pid) }))
    .filter((row) => row.name);
  return {
    rows,
    rss: rows.reduce((sum, row) => sum + row.rss, 0),
    pss: rows.reduce((sum, row) => sum + row.pss, 0),
  };
}
