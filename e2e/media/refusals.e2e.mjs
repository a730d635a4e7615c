// What the media server refuses: tokens it cannot trust or that do not grant what is asked, and
// signal messages it cannot read (which close that one connection, never the server).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { SignalRequest, AddTrackRequest, TrackType, TrackSource, Ping } from '@livekit/protocol';
import { signToken } from '../../media/src/token.mjs';
import { API_KEY, signalSocket, startStack } from './support.mjs';

let stack;
let keys;
before(async () => {
  stack = await startStack();
  keys = { apiKey: API_KEY, apiSecret: stack.apiSecret };
});
after(async () => {
  await stack?.stop();
});

const grant = (room, extra = {}) => ({ room, roomJoin: true, canPublish: true, canSubscribe: true, ...extra });

test('tokens that are not to be trusted are refused before the socket opens', async (t) => {
  const now = Math.floor(Date.now() / 1000);
  const cases = [
    { name: 'expired', token: () => signToken({ sub: 'x', video: grant('r') }, keys, 60, now - 3600), text: /expired/ },
    {
      name: 'signed with another secret',
      token: () => signToken({ sub: 'x', video: grant('r') }, { ...keys, apiSecret: 'not-the-secret' }),
      text: /signature/,
    },
    { name: 'of another API key', token: () => signToken({ sub: 'x', video: grant('r') }, { ...keys, apiKey: 'k2' }), text: /API key/ },
    { name: 'without a room grant', token: () => signToken({ sub: 'x', video: { room: 'r' } }, keys), text: /grants no room/ },
    { name: 'without an identity', token: () => signToken({ video: grant('r') }, keys), text: /identity/ },
    { name: 'malformed', token: () => 'a.b', text: /malformed/ },
  ];
  for (const { name, token, text } of cases) {
    await t.test(name, async () => {
      const signal = await signalSocket(stack.media.url, token());
      await assert.rejects(signal.opened, (error) => error.status === 401 && text.test(error.message));
      const validate = await fetch(`${stack.media.url.replace('ws', 'http')}/rtc/validate?access_token=${token()}`);
      assert.equal(validate.status, 401);
      assert.match(await validate.text(), text);
    });
  }
});

test('the real client reports an expired token as not allowed', async () => {
  const page = await stack.openPage();
  const expired = signToken({ sub: 'late', video: grant('r') }, keys, 60, Math.floor(Date.now() / 1000) - 3600);
  const error = await page.evaluate(
    ([url, token]) => window.media.join(url, token).then(() => null, (e) => ({ name: e.name, status: e.status, message: e.message })),
    [stack.media.url, expired],
  );
  assert.equal(error?.status, 401, JSON.stringify(error));
  await page.context().close();
});

test('a token for another room joins that room only', async () => {
  const joined = await stack.voiceJoin('ada');
  const inChannel = await signalSocket(stack.media.url, joined.token);
  await inChannel.opened;
  const elsewhere = await signalSocket(stack.media.url, signToken({ sub: 'outsider', video: grant('another-room') }, keys));
  const join = await elsewhere.opened;
  assert.equal(join.room.name, 'another-room');
  assert.deepEqual(join.otherParticipants, []);
  assert.deepEqual([...stack.media.rooms.get(joined.channelId).participants.keys()], [joined.userId]);
  inChannel.close();
  elsewhere.close();
});

test('a subscriber-only token cannot publish', async () => {
  const listener = await signalSocket(
    stack.media.url,
    signToken({ sub: 'listener', video: grant('listen-room', { canPublish: false }) }, keys),
  );
  await listener.opened;
  listener.send(
    new SignalRequest({
      message: {
        case: 'addTrack',
        value: new AddTrackRequest({ cid: 'mic-1', name: 'microphone', type: TrackType.AUDIO, source: TrackSource.MICROPHONE }),
      },
    }),
  );
  const refused = await listener.next('requestResponse');
  assert.equal(refused.value.request.case, 'addTrack');
  assert.ok(!listener.messages.some((m) => m.case === 'trackPublished'));

  // The real client does not even try.
  const page = await stack.openPage();
  const token = signToken({ sub: 'quiet', video: grant('listen-room', { canPublish: false }) }, keys);
  await page.evaluate(([url, t]) => window.media.join(url, t), [stack.media.url, token]);
  await assert.rejects(page.evaluate(() => window.media.publishMicrophone()));
  assert.equal(stack.media.rooms.get('listen-room').participants.get('quiet').publications.size, 0);
  listener.close();
  await page.context().close();
});

test('unreadable signal messages close that connection only', async (t) => {
  const valid = new SignalRequest({
    message: {
      case: 'addTrack',
      value: new AddTrackRequest({ cid: 'c', name: 'microphone', type: TrackType.AUDIO, source: TrackSource.MICROPHONE }),
    },
  }).toBinary();
  const cases = [
    { name: 'random bytes', bytes: Uint8Array.from({ length: 64 }, (_, i) => (i * 97 + 13) % 256) },
    { name: 'a truncated message', bytes: valid.slice(0, valid.length - 5) },
    { name: 'an empty message', bytes: new SignalRequest().toBinary() },
    { name: 'text that is not JSON', text: '{"offer":' },
  ];
  const bystander = await signalSocket(stack.media.url, signToken({ sub: 'bystander', video: grant('noisy') }, keys));
  await bystander.opened;
  for (const { name, bytes, text } of cases) {
    await t.test(name, async () => {
      const culprit = await signalSocket(stack.media.url, signToken({ sub: 'culprit', video: grant('noisy') }, keys));
      await culprit.opened;
      culprit.socket.send(text ?? bytes);
      assert.equal(await culprit.closed, 1007);
      const left = await waitForLeave(bystander, 'culprit');
      assert.ok(left);
      bystander.send(new SignalRequest({ message: { case: 'pingReq', value: new Ping({ timestamp: 42n }) } }));
      const pong = await bystander.next('pongResp');
      assert.equal(pong.value.lastPingTimestamp, 42n);
      bystander.messages.length = 0;
    });
  }
  bystander.close();
});

async function waitForLeave(signal, identity) {
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const gone = signal.messages.some(
      (m) => m.case === 'update' && m.value.participants.some((p) => p.identity === identity && p.state === 3),
    );
    if (gone) return true;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return false;
}

test('a room at its participant cap refuses newcomers, not a returning identity', async () => {
  const { startMediaServer } = await import('../../media/src/server.mjs');
  const capped = await startMediaServer({ port: 0, ...keys, maxParticipants: 1, log: () => {} });
  try {
    const first = await signalSocket(capped.url, signToken({ sub: 'first', video: grant('small') }, keys));
    await first.opened;
    const second = await signalSocket(capped.url, signToken({ sub: 'second', video: grant('small') }, keys));
    await assert.rejects(second.opened, (error) => error.status === 403 && /full/.test(error.message));
    const again = await signalSocket(capped.url, signToken({ sub: 'first', video: grant('small') }, keys));
    await again.opened;
    assert.equal(await first.closed, 1000); // the older connection of the same identity is replaced
  } finally {
    await capped.close();
  }
});
