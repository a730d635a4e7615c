// Data messages between participants: the client's publishData, reliable and lossy, reaches the
// others through the server with the sender named by the server, and only the named recipients
// when the sender names some.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startStack, waitFor } from './support.mjs';

let stack;
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.stop();
});

test('reliable and lossy data reach the others, and a message for one person reaches only them', async () => {
  const pages = {};
  const joins = {};
  for (const name of ['ada', 'bora', 'cem']) {
    pages[name] = await stack.openPage();
    joins[name] = await stack.voiceJoin(name);
    await pages[name].evaluate(([url, token]) => window.media.join(url, token), [joins[name].url, joins[name].token]);
  }
  const { ada, bora, cem } = pages;
  const received = (page) => page.evaluate(() => window.media.received());
  const has = async (page, text) => (await received(page)).find((event) => event.text === text);

  await ada.evaluate(() => window.media.publishData('hello, reliably', true, { topic: 'chat' }));
  for (const page of [bora, cem]) {
    const event = await waitFor(() => has(page, 'hello, reliably'), { timeout: 60000, what: 'the reliable message' });
    assert.equal(event.from, joins.ada.userId);
    assert.equal(event.topic, 'chat');
  }

  // Lossy messages may be lost by design; on loopback one of a few gets through.
  await waitFor(
    async () => {
      await ada.evaluate(() => window.media.publishData('hello, lossily', false));
      return (await has(bora, 'hello, lossily')) && (await has(cem, 'hello, lossily'));
    },
    { timeout: 60000, interval: 300, what: 'a lossy message at both' },
  );
  assert.equal((await has(bora, 'hello, lossily')).from, joins.ada.userId);

  // Ordered on the reliable channel: once Bora has the later message, the private one never came.
  await ada.evaluate((cemId) => window.media.publishData('for Cem only', true, { destinationIdentities: [cemId] }), joins.cem.userId);
  await waitFor(() => has(cem, 'for Cem only'), { timeout: 60000, what: 'the private message at Cem' });
  await ada.evaluate(() => window.media.publishData('for everyone again', true));
  await waitFor(() => has(bora, 'for everyone again'), { timeout: 60000, what: 'the later message at Bora' });
  assert.equal(await has(bora, 'for Cem only'), undefined);
  assert.equal(await has(ada, 'hello, reliably'), undefined, 'the sender does not get its own message back');

  for (const page of [ada, bora, cem]) {
    await page.evaluate(() => window.media.leave());
    await page.context().close();
  }
});
