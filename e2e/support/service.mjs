// Starts the local Mirvest service for a test: a fresh in-memory database, an ephemeral port,
// the built interface served at "/", and the admin calls enabled with a secret of this run.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { fileURLToPath } from 'node:url';

export const SERVICE_BIN =
  process.env.MIRVEST_SERVICE_BIN ?? fileURLToPath(new URL('../../build/service/mirvest-service', import.meta.url));

export async function startService({ uiDir, accessTokenTtl, seed, port = 0, extraArgs = [] } = {}) {
  const adminSecret = randomBytes(16).toString('hex');
  const args = ['--port', String(port), '--db', ':memory:', '--admin-secret', adminSecret, '--fast-password-hash', ...extraArgs];
  if (uiDir) args.push('--ui-dir', uiDir);
  if (accessTokenTtl) args.push('--access-token-ttl', String(accessTokenTtl));
  if (seed) args.push('--seed', seed);
  const child = spawn(SERVICE_BIN, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not start:\n${log}`)), 15000);
    const onData = (chunk) => {
      log += chunk;
      const match = /listening on (http:\/\/[\d.]+:\d+)/.exec(log);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (chunk) => (log += chunk));
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`service exited with ${code}:\n${log}`));
    });
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));

  async function call(method, path, body, headers = {}) {
    const response = await fetch(origin + path, {
      method,
      headers: { 'Content-Type': 'application/json', ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : undefined };
  }

  return {
    origin,
    call,
    admin: (method, path, body) => call(method, `/api/admin${path}`, body, { 'X-Mirvest-Admin': adminSecret }),
    async stop() {
      child.kill('SIGTERM');
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    },
  };
}
