// Two pages with the real livekit-client talk through the media server with tokens from the
// service: the tone arrives, a mute silences it and is seen, a leave is seen.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { TONE_HZ, startStack, waitFor } from './support.mjs';

let stack;
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.stop();
});

test('a microphone reaches the other participant, and its mute and leave are seen', async () => {
  const a = await stack.openPage();
  const b = await stack.openPage();
  const joinA = await stack.voiceJoin('ada');
  const joinB = await stack.voiceJoin('bora');
  assert.equal(joinA.url, stack.media.url);
  await a.evaluate(([url, token]) => window.media.join(url, token), [joinA.url, joinA.token]);
  const seenByB = await b.evaluate(([url, token]) => window.media.join(url, token), [joinB.url, joinB.token]);
  assert.deepEqual(seenByB.others, [joinA.userId]);
  await a.evaluate(() => window.media.publishMicrophone());

  const key = `${joinA.userId}:microphone`;
  const level = (page) => page.evaluate(([k, f]) => window.media.toneLevel(k, f), [key, TONE_HZ]);
  await waitFor(async () => (await level(b)) > -50, { what: 'the tone at B' });
  await waitFor(
    () => b.evaluate((id) => window.media.events().some((e) => e.type === 'speakers' && e.identities.includes(id)), joinA.userId),
    { what: 'A speaking at B' },
  );

  await a.evaluate(() => window.media.setMicrophone(false));
  await waitFor(
    () => b.evaluate((id) => window.media.events().some((e) => e.type === 'trackMuted' && e.identity === id), joinA.userId),
    { what: 'the mute at B' },
  );
  await waitFor(async () => (await level(b)) < -90, { what: 'silence at B' });

  await a.evaluate(() => window.media.leave());
  await waitFor(
    () =>
      b.evaluate(
        (id) => window.media.events().some((e) => e.type === 'participantDisconnected' && e.identity === id),
        joinA.userId,
      ),
    { what: 'the leave at B' },
  );
  await b.evaluate(() => window.media.leave());
  await waitFor(() => stack.media.rooms.get(joinA.channelId) === undefined, { what: 'the empty room gone' });
});

test('a dropped signal connection is resumed: the participant stays, and so does the sound', async () => {
  const a = await stack.openPage();
  const b = await stack.openPage();
  const joinA = await stack.voiceJoin('ada');
  const joinB = await stack.voiceJoin('bora');
  await a.evaluate(([url, token]) => window.media.join(url, token), [joinA.url, joinA.token]);
  await b.evaluate(([url, token]) => window.media.join(url, token), [joinB.url, joinB.token]);
  await a.evaluate(() => window.media.publishMicrophone());
  const key = `${joinA.userId}:microphone`;
  const level = () => b.evaluate(([k, f]) => window.media.toneLevel(k, f), [key, TONE_HZ]);
  await waitFor(async () => (await level()) > -50, { what: 'the tone at B' });

  // The server side of A's signal socket goes away, as a network blip would take it.
  const room = stack.media.rooms.get(joinA.channelId);
  const before = room.participants.get(joinA.userId);
  before.socket.terminate();
  await waitFor(() => a.evaluate(() => window.media.events().some((e) => e.type === 'reconnected')), {
    timeout: 60000,
    what: 'A reconnected',
  });
  const events = await a.evaluate(() => window.media.events().map((e) => e.type));
  assert.ok(events.includes('signalReconnecting'), events.join(' '));
  assert.ok(!events.includes('disconnected'), events.join(' '));
  assert.equal(stack.media.rooms.get(joinA.channelId).participants.get(joinA.userId), before);

  // B never saw A leave, and the tone goes on; A can still mute, over the new socket.
  await waitFor(async () => (await level()) > -50, { what: 'the tone at B after the resume' });
  await a.evaluate(() => window.media.setMicrophone(false));
  await waitFor(
    () => b.evaluate((id) => window.media.events().some((e) => e.type === 'trackMuted' && e.identity === id), joinA.userId),
    { what: 'the mute sent over the resumed socket at B' },
  );
  const seenByB = await b.evaluate(() => window.media.events().map((e) => e.type));
  assert.ok(!seenByB.includes('participantDisconnected'), seenByB.join(' '));
  await a.evaluate(() => window.media.leave());
  await b.evaluate(() => window.media.leave());
  await a.context().close();
  await b.context().close();
});
