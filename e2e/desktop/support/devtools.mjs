// A DevTools protocol session over Chromium's remote-debugging WebSocket, with a small
// WebSocket client of its own (text frames, ping/pong, close), so the tests need no package.

import { randomBytes } from 'node:crypto';
import http from 'node:http';

function encodeFrame(opcode, payload) {
  const mask = randomBytes(4);
  let header;
  if (payload.length < 126) {
    header = Buffer.alloc(2);
    header[1] = 0x80 | payload.length;
  } else if (payload.length < 65536) {
    header = Buffer.alloc(4);
    header[1] = 0x80 | 126;
    header.writeUInt16BE(payload.length, 2);
  } else {
    header = Buffer.alloc(10);
    header[1] = 0x80 | 127;
    header.writeBigUInt64BE(BigInt(payload.length), 2);
  }
  header[0] = 0x80 | opcode;
  const masked = Buffer.alloc(payload.length);
  for (let i = 0; i < payload.length; i += 1) masked[i] = payload[i] ^ mask[i % 4];
  return Buffer.concat([header, mask, masked]);
}

/** Connects to a ws:// URL; resolves with { send(text), close(), onMessage, onClose }. */
function connectWebSocket(url) {
  const target = new URL(url);
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: target.hostname,
      port: target.port,
      path: target.pathname + target.search,
      headers: {
        Connection: 'Upgrade',
        Upgrade: 'websocket',
        'Sec-WebSocket-Key': randomBytes(16).toString('base64'),
        'Sec-WebSocket-Version': '13',
      },
    });
    request.on('error', reject);
    request.on('response', (response) => reject(new Error(`no upgrade: HTTP ${response.statusCode}`)));
    request.on('upgrade', (_response, socket, head) => {
      const connection = {
        onMessage: () => {},
        onClose: () => {},
        send(text) {
          socket.write(encodeFrame(0x1, Buffer.from(text, 'utf8')));
        },
        close() {
          if (!socket.destroyed) socket.end(encodeFrame(0x8, Buffer.alloc(0)));
          socket.destroy();
        },
      };
      let buffer = head;
      let fragments = [];
      const parse = () => {
        for (;;) {
          if (buffer.length < 2) return;
          const fin = (buffer[0] & 0x80) !== 0;
          const opcode = buffer[0] & 0x0f;
          let length = buffer[1] & 0x7f;
          let offset = 2;
          if (length === 126) {
            if (buffer.length < 4) return;
            length = buffer.readUInt16BE(2);
            offset = 4;
          } else if (length === 127) {
            if (buffer.length < 10) return;
            length = Number(buffer.readBigUInt64BE(2));
            offset = 10;
          }
          if (buffer.length < offset + length) return;
          const payload = buffer.subarray(offset, offset + length);
          buffer = buffer.subarray(offset + length);
          if (opcode === 0x8) {
            connection.close();
            return;
          }
          if (opcode === 0x9) {
            socket.write(encodeFrame(0xa, payload));
            continue;
          }
          if (opcode === 0x1 || opcode === 0x0) {
            fragments.push(Buffer.from(payload));
            if (fin) {
              const text = Buffer.concat(fragments).toString('utf8');
              fragments = [];
              connection.onMessage(text);
            }
          }
        }
      };
      socket.on('data', (chunk) => {
        buffer = Buffer.concat([buffer, chunk]);
        parse();
      });
      socket.on('close', () => connection.onClose());
      socket.on('error', () => socket.destroy());
      resolve(connection);
      parse();
    });
    request.end();
  });
}

export class DevToolsSession {
  static async connect(webSocketDebuggerUrl) {
    const session = new DevToolsSession(await connectWebSocket(webSocketDebuggerUrl));
    await session.send('Runtime.enable');
    return session;
  }

  constructor(connection) {
    this.connection = connection;
    this.nextId = 1;
    this.pending = new Map();
    this.closed = false;
    connection.onMessage = (text) => {
      const message = JSON.parse(text);
      const call = message.id !== undefined ? this.pending.get(message.id) : undefined;
      if (!call) return;
      this.pending.delete(message.id);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
    };
    connection.onClose = () => {
      this.closed = true;
      for (const call of this.pending.values()) call.reject(new Error(`${call.method}: connection closed`));
      this.pending.clear();
    };
  }

  send(method, params = {}) {
    if (this.closed) return Promise.reject(new Error(`${method}: connection closed`));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.connection.send(JSON.stringify({ id, method, params }));
    });
  }

  /** Evaluates an expression in the page (promises awaited) and returns its value. */
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', {
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (result.exceptionDetails) {
      const description = result.exceptionDetails.exception?.description ?? result.exceptionDetails.text;
      throw new Error(`page script failed: ${description}`);
    }
    return result.result.value;
  }

  close() {
    this.connection.close();
  }
}
