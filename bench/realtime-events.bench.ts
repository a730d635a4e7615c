// Hub events into the stores, as the connection hands them over: each figure (hz) is events per
// second. A NewMessage has to cost the same with 100,000 loaded messages as with 1,000, and a busy
// channel delivers a few dozen events a second, so anything above some thousands leaves room.
import { bench, describe } from 'vitest';
import { handleHubEvent } from '../ui/realtime/hubEvents';
import { useAuthStore, withUserDefaults } from '../ui/state/authStore';
import { useMessageStore } from '../ui/state/messageStore';
import { useReadStateStore } from '../ui/state/readStateStore';
import type { Message } from '../ui/state/records';
import { useServerStore } from '../ui/state/serverStore';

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
    linkPreview: null,
    pinnedAt: null,
  };
}

/** A wire payload: what the connection hands over, parsed from JSON, before the reader checks it. */
const payload = (channelId: string, index: number) => JSON.parse(JSON.stringify(message(channelId, index))) as unknown;

function loadTimeline(length: number, onScreen: boolean): void {
  useAuthStore.setState({ user: withUserDefaults({ id: 'me' }), isAuthenticated: true });
  useMessageStore.getState().reset();
  useReadStateStore.getState().reset();
  useServerStore.getState().reset();
  useMessageStore.getState().setMessages('c', Array.from({ length }, (_, i) => message('c', i)), true, 'm-0');
  if (!onScreen) return;
  useServerStore.getState().setActiveChannel('c');
  useReadStateStore.getState().setViewportState('c', true);
}

describe('NewMessage', () => {
  for (const length of [1_000, 100_000]) {
    for (const onScreen of [true, false]) {
      let next = length;
      bench(
        `into ${length.toLocaleString('en-US')} messages, ${onScreen ? 'on screen at the bottom' : 'not on screen (counted unread)'}`,
        () => handleHubEvent('NewMessage', payload('c', next++)),
        { setup: () => loadTimeline(length, onScreen) },
      );
    }
  }

  let echo = 0;
  bench(
    'a repeat of a loaded message, in 100,000 messages',
    () => handleHubEvent('NewMessage', payload('c', (echo = (echo + 7919) % 100_000))),
    { setup: () => loadTimeline(100_000, false) },
  );
});

describe('other message events in 100,000 messages', () => {
  let index = 0;
  bench(
    'MessageUpdated',
    () => {
      index = (index + 7919) % 100_000;
      handleHubEvent('MessageUpdated', { ...(payload('c', index) as object), content: `edited ${index}` });
    },
    { setup: () => loadTimeline(100_000, true) },
  );
  bench(
    'MessageReactionUpdated',
    () => {
      index = (index + 7919) % 100_000;
      handleHubEvent('MessageReactionUpdated', {
        channelId: 'c',
        messageId: `m-${index}`,
        reactions: [{ kind: 'unicode', unicodeEmoji: '👍', count: index, reactedByCurrentUser: false }],
      });
    },
    { setup: () => loadTimeline(100_000, true) },
  );
});
