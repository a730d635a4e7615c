#!/usr/bin/env node
// Runs the media server in the foreground until SIGINT or SIGTERM.
import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { startMediaServer } from './server.mjs';

const usage = `usage: media [--port N] [--host ADDRESS] [--api-key KEY] [--api-secret-file PATH]
             [--max-participants N]
The key and secret default to MIRVEST_LIVEKIT_API_KEY and MIRVEST_LIVEKIT_API_SECRET.`;

function fail(message) {
  console.error(`[media] ${message}\n${usage}`);
  process.exit(2);
}

let values;
try {
  ({ values } = parseArgs({
    options: {
      port: { type: 'string', default: '7880' },
      host: { type: 'string', default: '127.0.0.1' },
      'api-key': { type: 'string' },
      'api-secret-file': { type: 'string' },
      'max-participants': { type: 'string', default: '0' },
      help: { type: 'boolean' },
    },
  }));
} catch (error) {
  fail(error.message);
}
if (values.help) {
  console.log(usage);
  process.exit(0);
}

const port = Number(values.port);
const maxParticipants = Number(values['max-participants']);
if (!Number.isInteger(port) || port < 0 || port > 65535) fail('--port needs a port number');
if (!Number.isInteger(maxParticipants) || maxParticipants < 0) fail('--max-participants needs a count (0: no cap)');
const apiKey = values['api-key'] ?? process.env.MIRVEST_LIVEKIT_API_KEY ?? 'mirvest';
let apiSecret;
if (values['api-secret-file']) {
  try {
    apiSecret = readFileSync(values['api-secret-file'], 'utf8').trim();
  } catch (error) {
    fail(`cannot read --api-secret-file: ${error.message}`);
  }
} else {
  apiSecret = process.env.MIRVEST_LIVEKIT_API_SECRET ?? '';
}
// Tokens are only as safe as this secret: there is none built in.
if (!apiSecret) fail('no API secret: give --api-secret-file or MIRVEST_LIVEKIT_API_SECRET');

const server = await startMediaServer({ host: values.host, port, apiKey, apiSecret, maxParticipants }).catch(
  (error) => fail(`cannot start: ${error.message}`),
);
const stop = async () => {
  await server.close();
  process.exit(0);
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
