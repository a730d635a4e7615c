// The service binary the benchmarks run, started on a free port with an in-memory database (or
// a database file a bench names).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';

/** The binary named on the command line, else MIRVEST_SERVICE_BIN, else the build's own. */
export const serviceBinary = (argument) =>
  argument ?? process.env.MIRVEST_SERVICE_BIN ?? fileURLToPath(new URL('../../build/service/mirvest-service', import.meta.url));

/**
 * Starts `binary` with `args` after the port and database settings and waits for its "listening on"
 * line. `seedMs` is the time from the start to that line (seeding included). `db` is a database
 * file to keep between starts; by default the database lives in memory.
 */
export async function startBenchService(binary, args, timeoutMs, { db = ':memory:' } = {}) {
  const started = performance.now();
  const child = spawn(binary, ['--port', '0', '--db', db, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${binary} did not start in time`)), timeoutMs);
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`${binary} ended early (${code})`)));
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /^listening on (http:\/\/\S+)$/m.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
  });
  child.removeAllListeners('exit');
  return {
    origin,
    pid: child.pid,
    seedMs: performance.now() - started,
    async stop() {
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}

/** One REST call with an optional bearer token and JSON body; a status of 300 or more throws. */
export async function call(origin, method, path, token, body) {
  const response = await fetch(origin + path, {
    method,
    headers: {
      ...(body ? { 'Content-Type': 'application/json' } : {}),
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await response.text();
  if (response.status >= 300) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

/** `step` over `items`, `size` at a time, results in order. */
export async function inBatches(items, size, step) {
  const results = [];
  for (let i = 0; i < items.length; i += size) {
    results.push(...(await Promise.all(items.slice(i, i + size).map(step))));
  }
  return results;
}
