// The service takes people out of media rooms when it, not their client, ends their place: here
// someone who leaves a group conversation while in its call. Bare signal connections stand in for
// the clients; the service and the media server are the real ones.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { DisconnectReason } from '@livekit/protocol';
import { signalSocket, startStack, waitFor } from './support.mjs';
import { restAs } from '../support/demo.mjs';

let stack;
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.stop();
});

test('leaving a group takes the member out of its call, and only them', async () => {
  // In the demo, ada is friends with bora and deniz.
  const [ada, bora, deniz] = await Promise.all(['ada', 'bora', 'deniz'].map((name) => restAs(stack.service, name)));
  const group = await ada.call('POST', '/conversations/group', { memberUserIds: [bora.user.id, deniz.user.id], name: 'Band' });
  const sockets = {};
  for (const [name, member] of Object.entries({ bora, deniz })) {
    const joined = await member.call('POST', `/conversations/${group.id}/voice/join`, {});
    sockets[name] = await signalSocket(joined.url, joined.token);
    await sockets[name].opened;
  }
  const room = stack.media.rooms.get(group.id);
  assert.deepEqual([...room.participants.keys()].sort(), [bora.user.id, deniz.user.id].sort());

  await bora.call('DELETE', `/conversations/${group.id}/members/me`);
  const leave = await sockets.bora.next('leave', 30000);
  assert.equal(leave.value.reason, DisconnectReason.PARTICIPANT_REMOVED);
  await waitFor(() => !room.participants.has(bora.user.id), { what: 'bora out of the media room' });
  assert.deepEqual([...room.participants.keys()], [deniz.user.id]);
  assert.equal(sockets.deniz.messages.some((m) => m.case === 'leave'), false);
  for (const socket of Object.values(sockets)) socket.close();
});
