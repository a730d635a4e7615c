// Processes for the desktop end-to-end tests: a private X server, the real host executable
// under temporary HOME and XDG folders, a private session bus with an unlocked keyring, an XEmbed
// system tray (trayer), xdotool and xwininfo, and polling with deadlines.

import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, rm } from 'node:fs/promises';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { DevToolsSession } from './devtools.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const hostBinary = process.env.MIRVEST_HOST_BIN ?? path.join(repoRoot, 'build/host/mirvest');
export const closeRequestTool =
  process.env.MIRVEST_X11_CLOSE_TOOL ?? path.join(repoRoot, 'build/host/tests/mirvest_x11_close_request');

const running = new Set();
// Whatever happens to the test run, no host or X server outlives it.
process.on('exit', () => {
  for (const child of running) killGroup(child, 'SIGKILL');
});

function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

/** Polls `check` until it returns a truthy value, which it returns; throws after the deadline. */
export async function waitFor(what, check, { timeoutMs = 30000, intervalMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await delay(intervalMs);
  }
}

function run(command, args, env) {
  return new Promise((resolve) => {
    execFile(command, args, { env, timeout: 15000 }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr });
    });
  });
}

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/** Starts Xvfb on a display it picks itself (-displayfd). */
export async function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    detached: true,
  });
  running.add(child);
  let errors = '';
  child.stderr.on('data', (chunk) => {
    errors += chunk;
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    child.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}: ${errors}`)));
    child.on('error', reject);
  });
  const display = `:${number}`;
  return {
    display,
    xdotool: (...args) => run('xdotool', args.map(String), { PATH: process.env.PATH, DISPLAY: display }),
    xwininfo: (...args) => run('xwininfo', args.map(String), { PATH: process.env.PATH, DISPLAY: display }),
    async stop() {
      killGroup(child, 'SIGTERM');
      running.delete(child);
    },
  };
}

/** Temporary HOME and XDG folders; two processes given the same folders are the same user. */
export async function makeUserFolders() {
  const root = await mkdtemp(path.join(tmpdir(), 'mirvest-e2e-'));
  const folders = {
    root,
    HOME: path.join(root, 'home'),
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
    XDG_RUNTIME_DIR: path.join(root, 'runtime'),
  };
  for (const [name, folder] of Object.entries(folders)) if (name !== 'root') await mkdir(folder);
  await chmod(folders.XDG_RUNTIME_DIR, 0o700);
  return {
    ...folders,
    remove: () => rm(root, { recursive: true, force: true }),
  };
}

/**
 * Starts build/host/mirvest (or `binary`) on the X server with remote debugging on a free port.
 * Returns { child, port, output(), exited, alive(), exit(), page(), stop() }.
 */
export async function startHost({ x, folders, args = [], env: extraEnv = {}, debugging = true, binary = hostBinary }) {
  if (!existsSync(binary)) throw new Error(`${binary} is missing; build the host first`);
  const port = debugging ? await freePort() : undefined;
  const env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    DISPLAY: x.display,
    QT_QPA_PLATFORM: 'xcb',
    HOME: folders.HOME,
    XDG_DATA_HOME: folders.XDG_DATA_HOME,
    XDG_CONFIG_HOME: folders.XDG_CONFIG_HOME,
    XDG_CACHE_HOME: folders.XDG_CACHE_HOME,
    XDG_RUNTIME_DIR: folders.XDG_RUNTIME_DIR,
    // No session bus unless a test brings one (startKeyringSession): without this the host would
    // autolaunch a bus on the X display that outlives the test, and could reach a real keyring.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(folders.root, 'no-session-bus')}`,
    ...(debugging ? { QTWEBENGINE_REMOTE_DEBUGGING: String(port) } : {}),
    ...extraEnv,
  };
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  running.add(child);
  let log = '';
  child.stdout.on('data', (chunk) => {
    log += chunk;
  });
  child.stderr.on('data', (chunk) => {
    log += chunk;
  });
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      running.delete(child);
      resolve({ code, signal });
    });
  });
  let status;
  exited.then((result) => {
    status = result;
  });

  const host = {
    child,
    port,
    exited,
    output: () => log,
    alive: () => status === undefined,
    /** The interface's page, once Chromium lists it. */
    async page() {
      const target = await waitFor('the page target of the host', async () => {
        if (status) throw new Error(`host ended (${JSON.stringify(status)}): ${log}`);
        const response = await fetch(`http://127.0.0.1:${port}/json`);
        const targets = await response.json();
        return targets.find((t) => t.type === 'page' && t.webSocketDebuggerUrl);
      });
      return DevToolsSession.connect(target.webSocketDebuggerUrl);
    },
    /** Waits for the exit, giving up after the deadline. */
    async exit(timeoutMs = 20000) {
      return waitFor('the host to exit', () => status, { timeoutMs });
    },
    async stop() {
      if (status === undefined) {
        child.kill('SIGTERM');
        try {
          await host.exit(10000);
        } catch {
          // stuck: take it down by force below
        }
      }
      killGroup(child, 'SIGKILL');
      running.delete(child);
    },
  };
  return host;
}

// Runs inside dbus-run-session: unlocks (creating it on first use) the login keyring of the
// user folders, waits until the secret service owns its name on the bus, prints the bus address
// and then lives as long as its standard input stays open; when it ends, dbus-run-session takes
// the bus down and the keyring daemon leaves with it.
const KEYRING_SESSION_SCRIPT = `
  echo e2e-keyring-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && { echo "the secret service never appeared on the bus" >&2; exit 1; }
    sleep 0.1
  done
  echo "$DBUS_SESSION_BUS_ADDRESS"
  exec cat >/dev/null
`;

/**
 * A private session bus with gnome-keyring's secret service, unlocked, for the user folders.
 * Hosts started with { DBUS_SESSION_BUS_ADDRESS: session.address } share it, so it outlives any
 * one of them. Returns { address, stop() }.
 */
export async function startKeyringSession(folders) {
  const env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: folders.HOME,
    XDG_DATA_HOME: folders.XDG_DATA_HOME,
    XDG_CONFIG_HOME: folders.XDG_CONFIG_HOME,
    XDG_CACHE_HOME: folders.XDG_CACHE_HOME,
    XDG_RUNTIME_DIR: folders.XDG_RUNTIME_DIR,
  };
  const child = spawn('dbus-run-session', ['--', 'sh', '-c', KEYRING_SESSION_SCRIPT], {
    env,
    stdio: ['pipe', 'pipe', 'pipe'],
    detached: true,
  });
  running.add(child);
  let errors = '';
  child.stderr.on('data', (chunk) => {
    errors += chunk;
  });
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      running.delete(child);
      resolve({ code, signal });
    });
  });
  const stop = async () => {
    child.stdin.end();
    await Promise.race([exited, delay(10000, undefined, { ref: false })]);
    // The bus and the keyring daemon share its process group, whatever became of it.
    killGroup(child, 'SIGKILL');
    running.delete(child);
  };
  try {
    const address = await new Promise((resolve, reject) => {
      let text = '';
      child.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.split('\n')[0].trim());
      });
      child.on('error', reject);
      exited.then((status) => reject(new Error(`the keyring session ended (${JSON.stringify(status)}): ${errors}`)));
      delay(30000, undefined, { ref: false }).then(() => reject(new Error(`no keyring session after 30 s: ${errors}`)));
    });
    return { address, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** Ids of the visible top-level windows titled "Mirvest" of one process. */
export async function visibleMainWindows(x, pid) {
  const result = await x.xdotool('search', '--all', '--onlyvisible', '--pid', pid, '--name', '^Mirvest$');
  return result.stdout.split('\n').filter(Boolean);
}

export async function windowGeometry(x, id) {
  const result = await x.xdotool('getwindowgeometry', '--shell', id);
  const value = (key) => Number(result.stdout.match(new RegExp(`^${key}=(\\d+)`, 'm'))?.[1]);
  return { width: value('WIDTH'), height: value('HEIGHT') };
}

export function hasCloseRequestTool() {
  return existsSync(closeRequestTool);
}

/** The close request a window manager sends (WM_DELETE_WINDOW). */
export async function sendCloseRequest(x, id) {
  const result = await run(closeRequestTool, [String(id)], { PATH: process.env.PATH, DISPLAY: x.display });
  if (result.code !== 0) throw new Error(`close request failed: ${result.stderr}`);
}

/** Whether a program is on the PATH. */
export function hasProgram(name) {
  return (process.env.PATH ?? '').split(path.delimiter).some((dir) => dir && existsSync(path.join(dir, name)));
}

// trayer's panel window: WM_CLASS ("panel", "trayer").
const TRAYER_PANEL = /^\s*(0x[0-9a-f]+) "panel": \("panel" "trayer"\)/m;

/**
 * Starts trayer, an XEmbed system tray (it owns the _NET_SYSTEM_TRAY_S0 selection), on the X
 * server, and waits for its panel. Returns { stop() }, which waits until it is gone.
 */
export async function startTrayer(x) {
  const child = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'], {
    env: { PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: x.display },
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  running.add(child);
  let errors = '';
  child.stderr.on('data', (chunk) => {
    errors += chunk;
  });
  let status;
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      running.delete(child);
      status = { code, signal };
      resolve(status);
    });
  });
  await waitFor('the tray panel', async () => {
    if (status) throw new Error(`trayer ended (${JSON.stringify(status)}): ${errors}`);
    return TRAYER_PANEL.test((await x.xwininfo('-root', '-tree')).stdout);
  });
  return {
    async stop() {
      killGroup(child, 'SIGTERM');
      await Promise.race([exited, delay(10000, undefined, { ref: false })]);
      killGroup(child, 'SIGKILL');
      running.delete(child);
    },
  };
}

/** Ids (decimal, as xdotool gives them) of the windows of process `pid` embedded in trayer's panel. */
export async function trayIconsOf(x, pid) {
  const panel = (await x.xwininfo('-root', '-tree')).stdout.match(TRAYER_PANEL)?.[1];
  if (!panel) return [];
  const inPanel = new Set(
    [...(await x.xwininfo('-tree', '-id', panel)).stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => Number(m[1])),
  );
  const ofProcess = (await x.xdotool('search', '--all', '--pid', pid)).stdout.split('\n').filter(Boolean);
  return ofProcess.filter((id) => inPanel.has(Number(id)));
}

/** A primary (left) click in the middle of window `id`. */
export async function clickWindow(x, id) {
  const { width, height } = await windowGeometry(x, id);
  const result = await x.xdotool('mousemove', '--window', id, Math.floor(width / 2), Math.floor(height / 2), 'click', '1');
  if (result.code !== 0) throw new Error(`click failed: ${result.stderr}`);
}
