// Interoperability: the public client library of the hub protocol connects to the real service,
// completes invocations and receives a failing one as a rejected promise.
// Usage: node hub_signalr_interop.mjs path/to/mirvest-service
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import assert from 'node:assert/strict';
import * as signalR from '@microsoft/signalr';

const binary = process.argv[2];
const child = spawn(binary, ['--port', '0', '--db', ':memory:', '--fast-password-hash'], {
  stdio: ['ignore', 'pipe', 'inherit'],
});
const guard = setTimeout(() => fail(new Error('timed out')), 30000);

function fail(error) {
  console.error(error);
  child.kill('SIGTERM');
  process.exit(1);
}

const origin = await new Promise((resolve, reject) => {
  let seen = '';
  child.stdout.on('data', (chunk) => {
    seen += chunk;
    const found = /listening on (http:\/\/\S+)/.exec(seen);
    if (found) resolve(found[1]);
  });
  child.on('exit', (code) => reject(new Error(`service exited with ${code}`)));
}).catch(fail);

async function call(method, path, body, token) {
  const response = await fetch(origin + path, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json().catch(() => null) };
}

try {
  const catalog = await call('GET', '/api/legal/catalog');
  const accepted = catalog.body.documents
    .filter((document) => document.requiredForRegistration)
    .map(({ slug, version }) => ({ slug, version }));
  const registered = await call('POST', '/api/auth/register', {
    username: 'interop',
    email: 'interop@mirvest.test',
    password: 'password-1',
    acceptedLegalDocuments: accepted,
  });
  assert.equal(registered.status, 201, JSON.stringify(registered.body));
  const token = registered.body.accessToken;
  const server = await call('POST', '/api/servers', { name: 'Interop' }, token);
  assert.equal(server.status, 201);

  const refused = new signalR.HubConnectionBuilder()
    .withUrl(`${origin}/hubs/chat`, { accessTokenFactory: () => '' })
    .configureLogging(signalR.LogLevel.None)
    .build();
  await assert.rejects(refused.start(), /401|Unauthorized/);

  const connection = new signalR.HubConnectionBuilder()
    .withUrl(`${origin}/hubs/chat`, { accessTokenFactory: () => token })
    .configureLogging(signalR.LogLevel.None)
    .build();
  await connection.start();
  assert.equal(connection.state, signalR.HubConnectionState.Connected);
  await connection.invoke('Ping');
  await connection.invoke('JoinServer', server.body.id);
  await assert.rejects(connection.invoke('JoinServer', randomUUID()));
  await assert.rejects(connection.invoke('NoSuchMethod'));
  await connection.invoke('Ping');
  await connection.stop();
  console.log('signalr interop: ok');
} catch (error) {
  fail(error);
}
clearTimeout(guard);
child.kill('SIGTERM');
