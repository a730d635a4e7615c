// Access tokens as the service signs them: HS256 JWTs whose issuer is the API key, whose subject
// is the participant's identity and whose `video` claim grants one room.
import { createHmac, timingSafeEqual } from 'node:crypto';

const LEEWAY_SECONDS = 10;

export class TokenError extends Error {}

function decodePart(text) {
  return JSON.parse(Buffer.from(text, 'base64url').toString('utf8'));
}

/**
 * Checks the signature, issuer, lifetime and grant of a token.
 * @param {string} token
 * @param {{ apiKey: string, apiSecret: string | Buffer }} keys
 * @param {number} [nowSeconds]
 * @returns {{ identity: string, name: string, metadata: string, video: Record<string, any> }}
 */
export function verifyToken(token, keys, nowSeconds = Math.floor(Date.now() / 1000)) {
  if (typeof token !== 'string' || token.length === 0) throw new TokenError('no access token');
  const parts = token.split('.');
  if (parts.length !== 3) throw new TokenError('invalid token: malformed');
  let header;
  let claims;
  try {
    header = decodePart(parts[0]);
    claims = decodePart(parts[1]);
  } catch {
    throw new TokenError('invalid token: malformed');
  }
  if (header?.alg !== 'HS256') throw new TokenError('invalid token: unsupported algorithm');
  const expected = createHmac('sha256', keys.apiSecret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
    throw new TokenError('invalid token: signature');
  }
  if (claims?.iss !== keys.apiKey) throw new TokenError('invalid token: unknown API key');
  if (typeof claims.exp !== 'number' || claims.exp + LEEWAY_SECONDS < nowSeconds) {
    throw new TokenError('invalid token: expired');
  }
  if (typeof claims.nbf === 'number' && claims.nbf - LEEWAY_SECONDS > nowSeconds) {
    throw new TokenError('invalid token: not valid yet');
  }
  const video = claims.video && typeof claims.video === 'object' ? claims.video : {};
  return {
    identity: typeof claims.sub === 'string' ? claims.sub : '',
    name: typeof claims.name === 'string' ? claims.name : '',
    metadata: typeof claims.metadata === 'string' ? claims.metadata : '',
    video,
  };
}

/** The grant a participant needs to enter a room. */
export function joinGrant(claims) {
  const { video } = claims;
  if (!claims.identity) throw new TokenError('permissions denied: the token names no identity');
  if (video.roomJoin !== true || typeof video.room !== 'string' || video.room === '') {
    throw new TokenError('permissions denied: the token grants no room');
  }
  const sources = Array.isArray(video.canPublishSources) ? video.canPublishSources.map(String) : [];
  return {
    room: video.room,
    canPublish: video.canPublish !== false,
    canSubscribe: video.canSubscribe !== false,
    canPublishData: video.canPublishData !== false,
    // Empty means every source, as the grant's absence does.
    canPublishSources: sources,
  };
}

/** Signs a token; used by tests and the benchmarks. */
export function signToken(claims, keys, lifetimeSeconds = 3600, nowSeconds = Math.floor(Date.now() / 1000)) {
  const header = Buffer.from(JSON.stringify({ alg: 'HS256', typ: 'JWT' })).toString('base64url');
  const body = Buffer.from(
    JSON.stringify({ iss: keys.apiKey, nbf: nowSeconds, exp: nowSeconds + lifetimeSeconds, ...claims }),
  ).toString('base64url');
  const signature = createHmac('sha256', keys.apiSecret).update(`${header}.${body}`).digest('base64url');
  return `${header}.${body}.${signature}`;
}
