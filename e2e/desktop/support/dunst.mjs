// A real notification server for the desktop tests and benchmarks: dunst with -print on a
// given session bus, and dunstctl to act on what it shows.
import { spawn } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

import { waitFor } from './desktop.mjs';

// Notifications stay until acted on, so that a loaded machine cannot lose one to a timeout.
// Markup on, as most desktops have it: the host must then escape what a message says.
const DUNST_CONFIG = `[global]
idle_threshold = 0
markup = full
[urgency_low]
timeout = 0
[urgency_normal]
timeout = 0
[urgency_critical]
timeout = 0
`;

/** dunst with -print on the given bus; `shown()` lists what it printed: { appname, summary, body, id }. */
export async function startDunst({ x, folders, bus }) {
  const config = path.join(folders.root, 'dunstrc');
  await writeFile(config, DUNST_CONFIG);
  const env = { PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: x.display, HOME: folders.HOME, DBUS_SESSION_BUS_ADDRESS: bus };
  const child = spawn('dunst', ['-config', config, '-print'], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let out = '';
  child.stdout.on('data', (chunk) => {
    out += chunk;
  });
  child.stderr.on('data', (chunk) => {
    out += chunk;
  });
  const control = (...args) =>
    new Promise((resolve) => {
      const ctl = spawn('dunstctl', args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
      let text = '';
      ctl.stdout.on('data', (chunk) => (text += chunk));
      ctl.on('exit', (code) => resolve({ code, text }));
    });
  await waitFor('dunst on the bus', async () => (await control('is-paused')).code === 0, { timeoutMs: 20000 });
  const field = (block, name) => block.match(new RegExp(`^\\s*${name}: '([\\s\\S]*?)'$`, 'm'))?.[1] ?? null;
  return {
    control,
    shown: () =>
      out
        .split(/^\{$/m)
        .slice(1)
        .map((block) => ({
          appname: field(block, 'appname'),
          summary: field(block, 'summary'),
          body: field(block, 'body'),
          id: Number(block.match(/^\s*id: (\d+)$/m)?.[1]),
        })),
    stop: () => {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    },
  };
}
