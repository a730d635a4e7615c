// Store operations at sizes a large community reaches. Each figure should stay well under one
// 16 ms frame; appending to a long timeline should cost the same at 100,000 messages as at 1,000.
import { bench, describe } from 'vitest';
import { useMessageStore } from '../ui/state/messageStore';
import type { Channel, Message, Role, ServerMember } from '../ui/state/records';
import { useServerStore } from '../ui/state/serverStore';

const SERVER = 'server-0';

function member(server: number, index: number): ServerMember {
  return {
    userId: `user-${index}`,
    username: `user${index}`,
    displayName: `User ${index}`,
    nickname: null,
    avatarUrl: null,
    status: 'online',
    roleIds: [`role-${server}-${index % 20}`],
    isMuted: false,
    isTextMuted: false,
    timedOutUntil: null,
    mentionsEnabled: true,
    joinedAt: '2026-01-01T00:00:00Z',
    isBot: false,
  };
}

function message(channelId: string, index: number): Message {
  return {
    id: `m-${index}`,
    channelId,
    authorId: `user-${index % 50}`,
    authorUsername: 'user',
    authorDisplayName: 'User',
    authorAvatarUrl: null,
    content: `message ${index}`,
    createdAt: new Date(1_700_000_000_000 + index * 1000).toISOString(),
    editedAt: null,
    isDeleted: false,
    replyTo: null,
    attachments: [],
    reactions: [],
    pinnedAt: null,
    linkPreviews: [],
  } as unknown as Message;
}

const members = Array.from({ length: 1000 }, (_, i) => member(0, i));
const channels: Channel[] = Array.from({ length: 200 }, (_, i) => ({
  id: `channel-${i}`,
  serverId: SERVER,
  categoryId: null,
  name: `channel-${i}`,
  type: i % 5 === 0 ? 'voice' : 'text',
  topic: null,
  position: i,
}) as unknown as Channel);
const roles: Role[] = Array.from({ length: 500 }, (_, i) => ({
  id: `role-${i}`,
  name: `Role ${i}`,
  colorHex: null,
  permissions: ['ViewChannel'],
  position: i,
  isSystemDefault: i === 0,
  displaySeparately: false,
  mentionable: false,
}) as unknown as Role);

describe('server snapshot', () => {
  bench('apply 1,000 members, 200 channels and 500 roles', () => {
    const store = useServerStore.getState();
    store.setChannels(SERVER, channels);
    store.setMembers(SERVER, members);
    store.setRoles(SERVER, roles);
  });
});

function timelineOf(length: number): void {
  useMessageStore.getState().reset();
  useMessageStore.getState().setMessages('c', Array.from({ length }, (_, i) => message('c', i)), true, 'm-0');
}

describe('appendMessage', () => {
  for (const length of [1_000, 100_000]) {
    let next = length;
    bench(
      `into a timeline of ${length.toLocaleString('en-US')} messages`,
      () => {
        useMessageStore.getState().appendMessage(message('c', next++));
      },
      { setup: () => timelineOf(length) },
    );
  }
});

describe('updateMemberStatus', () => {
  bench(
    'across 50 servers of 1,000 members',
    () => {
      const store = useServerStore.getState();
      store.updateMemberStatus('user-500', 'idle');
      store.updateMemberStatus('user-500', 'online');
    },
    {
      setup: () => {
        const store = useServerStore.getState();
        store.reset();
        for (let s = 0; s < 50; s += 1) store.setMembers(`server-${s}`, Array.from({ length: 1000 }, (_, i) => member(s, i)));
      },
    },
  );
});
