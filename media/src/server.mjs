// The HTTP side: the signal WebSocket, its validate endpoint and the room service API.
import dgram from 'node:dgram';
import http from 'node:http';
import { WebSocketServer } from 'ws';
import {
  DisconnectReason,
  ListParticipantsResponse,
  MuteRoomTrackResponse,
  RemoveParticipantResponse,
  SignalRequest,
} from '@livekit/protocol';
import { Rooms, pong } from './rooms.mjs';
import { TokenError, joinGrant, verifyToken } from './token.mjs';

const MAX_SIGNAL_MESSAGE = 1 << 20;
const MAX_API_BODY = 64 * 1024;

class HttpRefusal extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

/**
 * Starts the server; resolves once it listens.
 * @param {{ host?: string, port?: number, apiKey: string, apiSecret: string | Buffer,
 *   maxParticipants?: number, log?: (line: string) => void }} options
 */
export async function startMediaServer(options) {
  const keys = { apiKey: options.apiKey, apiSecret: options.apiSecret };
  if (!keys.apiKey || !keys.apiSecret || keys.apiSecret.length === 0) {
    throw new Error('an API key and secret are required');
  }
  const log = options.log ?? ((line) => console.log(`[media] ${line}`));
  const host = options.host ?? '127.0.0.1';
  const rooms = new Rooms({
    maxParticipants: options.maxParticipants ?? 0,
    iceHosts: [host === '0.0.0.0' ? '127.0.0.1' : host],
    log,
  });

  // Everything a join is refused for, before the socket is upgraded.
  function admit(url) {
    let claims;
    let grant;
    try {
      claims = verifyToken(url.searchParams.get('access_token') ?? '', keys);
      grant = joinGrant(claims);
    } catch (error) {
      if (error instanceof TokenError) throw new HttpRefusal(401, error.message);
      throw error;
    }
    if (rooms.isFull(grant.room) && !rooms.get(grant.room)?.participants.has(claims.identity)) {
      throw new HttpRefusal(403, 'room is full');
    }
    return { claims, grant };
  }

  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_SIGNAL_MESSAGE });
  const server = http.createServer((request, response) => {
    handleHttp(request, response).catch((error) => {
      const status = error instanceof HttpRefusal ? error.status : 500;
      if (status === 500) log(`request failed: ${error?.stack ?? error}`);
      if (!response.headersSent) response.writeHead(status, { 'content-type': 'text/plain' });
      response.end(error instanceof HttpRefusal ? error.message : 'internal error');
    });
  });

  async function handleHttp(request, response) {
    const url = new URL(request.url, 'http://localhost');
    response.setHeader('access-control-allow-origin', '*');
    if (request.method === 'OPTIONS') {
      response.writeHead(204, {
        'access-control-allow-methods': 'GET, POST',
        'access-control-allow-headers': 'authorization, content-type',
      });
      return response.end();
    }
    if (request.method === 'GET' && (url.pathname === '/rtc/validate' || url.pathname === '/rtc/v1/validate')) {
      admit(url);
      // The single-connection path is not served: the client falls back to `/rtc`.
      if (url.pathname === '/rtc/v1/validate') throw new HttpRefusal(404, 'not found');
      response.writeHead(200, { 'content-type': 'text/plain' });
      return response.end('success');
    }
    if (request.method === 'GET' && url.pathname === '/') {
      response.writeHead(200, { 'content-type': 'text/plain' });
      return response.end('OK');
    }
    if (request.method === 'POST' && url.pathname.startsWith('/twirp/livekit.RoomService/')) {
      return roomService(url.pathname.slice('/twirp/livekit.RoomService/'.length), request, response);
    }
    throw new HttpRefusal(404, 'not found');
  }

  async function readBody(request) {
    const chunks = [];
    let size = 0;
    for await (const chunk of request) {
      size += chunk.length;
      if (size > MAX_API_BODY) throw new HttpRefusal(413, 'request too large');
      chunks.push(chunk);
    }
    return Buffer.concat(chunks).toString('utf8');
  }

  function twirpError(response, status, code, msg) {
    response.writeHead(status, { 'content-type': 'application/json' });
    response.end(JSON.stringify({ code, msg }));
  }

  // LiveKit's room service calls that the service makes: Twirp with JSON bodies, authorised by a
  // token of the same key and secret that grants `roomAdmin` for the room.
  async function roomService(method, request, response) {
    const authorization = request.headers.authorization ?? '';
    let admin;
    try {
      admin = verifyToken(authorization.replace(/^Bearer\s+/i, ''), keys).video;
    } catch (error) {
      return twirpError(response, 401, 'unauthenticated', error.message);
    }
    let body;
    try {
      body = JSON.parse((await readBody(request)) || '{}');
    } catch {
      return twirpError(response, 400, 'malformed', 'the body is not JSON');
    }
    const roomName = String(body.room ?? '');
    if (admin.roomAdmin !== true || (admin.room && admin.room !== roomName)) {
      return twirpError(response, 403, 'permission_denied', 'the token does not administer this room');
    }
    const room = rooms.get(roomName);
    const identity = String(body.identity ?? '');
    const reply = (message) => {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(message.toJsonString());
    };
    switch (method) {
      case 'RemoveParticipant': {
        const participant = room?.participants.get(identity);
        if (!participant) return twirpError(response, 404, 'not_found', 'participant not found');
        room.remove(participant, DisconnectReason.PARTICIPANT_REMOVED);
        return reply(new RemoveParticipantResponse());
      }
      case 'MutePublishedTrack': {
        const track = room?.muteTrack(identity, String(body.track_sid ?? body.trackSid ?? ''), body.muted === true);
        if (!track) return twirpError(response, 404, 'not_found', 'track not found');
        return reply(new MuteRoomTrackResponse({ track }));
      }
      case 'ListParticipants':
        return reply(
          new ListParticipantsResponse({ participants: room ? [...room.participants.values()].map((p) => p.info()) : [] }),
        );
      default:
        return twirpError(response, 404, 'bad_route', `no method ${method}`);
    }
  }

  server.on('upgrade', (request, socket, head) => {
    const url = new URL(request.url, 'http://localhost');
    const refuse = (status, message) => {
      socket.end(
        `HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\ncontent-type: text/plain\r\n` +
          `content-length: ${Buffer.byteLength(message)}\r\nconnection: close\r\n\r\n${message}`,
      );
    };
    if (url.pathname !== '/rtc') return refuse(404, 'not found');
    let admitted;
    try {
      admitted = admit(url);
    } catch (error) {
      return refuse(error.status ?? 500, error.message);
    }
    const resuming =
      url.searchParams.get('reconnect') === '1'
        ? rooms.resumable(admitted.claims, admitted.grant, url.searchParams.get('sid') ?? '')
        : null;
    wss.handleUpgrade(request, socket, head, (ws) => serveSignal(ws, admitted, resuming));
  });

  function serveSignal(ws, { claims, grant }, resuming) {
    let participant;
    if (resuming && !resuming.closed) {
      participant = resuming;
      participant.resume(ws);
    } else {
      participant = rooms.join(claims, grant, ws);
    }
    let queue = Promise.resolve();
    const drop = (why) => {
      log(`closing the signal connection of ${participant.identity}: ${why}`);
      ws.close(1007, 'malformed message');
      participant.room.remove(participant, undefined, { tell: false });
    };
    ws.on('message', (data, isBinary) => {
      let request;
      try {
        request = isBinary ? SignalRequest.fromBinary(new Uint8Array(data)) : SignalRequest.fromJsonString(data.toString());
      } catch (error) {
        return drop(error?.message ?? 'undecodable');
      }
      // Handled in order: an answer must not overtake the offer it answers.
      queue = queue.then(() => handleRequest(participant, request)).catch((error) => drop(error?.message ?? String(error)));
    });
    // A dropped socket is not a leave: the client reconnects and resumes within the window.
    ws.on('close', () => participant.signalLost(ws));
    ws.on('error', (error) => log(`signal connection of ${participant.identity}: ${error.message}`));
  }

  async function handleRequest(participant, request) {
    if (participant.closed) return;
    const { case: kind, value } = request.message;
    switch (kind) {
      case 'offer':
        return participant.onOffer(value);
      case 'answer':
        return participant.onAnswer(value);
      case 'trickle':
        return participant.onTrickle(value);
      case 'addTrack':
        return participant.onAddTrack(value);
      case 'mute':
        return participant.onMute(value);
      case 'leave':
        return participant.room.remove(participant, undefined, { tell: false });
      case 'ping':
        return participant.send({ case: 'pong', value: BigInt(Date.now()) });
      case 'pingReq':
        return participant.send(pong(value));
      case undefined:
        throw new Error('empty signal message');
      default:
        // Subscription, layer and quality settings: every subscriber gets every track in full.
        return undefined;
    }
  }

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 7880, host, resolve);
  });
  const { port } = server.address();
  log(`listening on ws://${host}:${port}`);
  return {
    port,
    url: `ws://${host}:${port}`,
    rooms,
    async close() {
      const closing = rooms.closeAll();
      for (const client of wss.clients) client.terminate();
      await new Promise((resolve) => server.close(resolve));
      await closing;
      // Every connection's sockets are closed by now. Should one ever stay bound, it must not
      // hold the process (the tests run this server inside their own process); the count tells.
      let left = 0;
      for (const handle of process._getActiveHandles()) {
        if (!(handle instanceof dgram.Socket)) continue;
        try {
          handle.address();
        } catch {
          continue; // closed already; its handle goes once the close has run its course
        }
        handle.unref();
        left += 1;
      }
      return { socketsLeftOpen: left };
    },
  };
}
