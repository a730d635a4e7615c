import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { messageApi } from '../api/messageApi';
import { useAuthStore } from '../state/authStore';
import { useMessageStore } from '../state/messageStore';
import { useReadStateStore } from '../state/readStateStore';
import { useSettingsStore } from '../state/settingsStore';
import { Timeline } from './Timeline';
import { SELF_ID, SERVER_ID, message } from './testFixtures';

// Without layout every list here fits its viewport, so the reader is always at the bottom.

const C = 'chan-1';
let hidden = false;

beforeEach(() => {
  hidden = false;
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => (hidden ? 'hidden' : 'visible'));
  useSettingsStore.setState({ localePreference: 'en' });
  useAuthStore.setState({ user: { id: SELF_ID } as never });
  useReadStateStore.getState().setServerSnapshots(
    [C],
    [
      {
        channelId: C,
        unreadCount: 4,
        firstUnreadAt: null,
        firstUnreadMessageId: null,
        lastReadAt: null,
        lastReadMessageId: null,
      },
    ],
  );
});
afterEach(() => {
  cleanup();
  useMessageStore.getState().reset();
  useReadStateStore.getState().reset();
});

const newest = [message({ id: 'n1' }), message({ id: 'n2' })];
const answer = (id: string) => ({
  channelId: C,
  unreadCount: 0,
  firstUnreadAt: null,
  firstUnreadMessageId: null,
  lastReadAt: null,
  lastReadMessageId: id,
});

describe('the timeline and the read state', () => {
  it('clears the count on open, loads the newest page, and acknowledges its last message at the bottom', async () => {
    vi.spyOn(messageApi, 'getMessages').mockResolvedValue({ messages: newest, hasMore: false, oldestId: 'n1' });
    const update = vi.spyOn(messageApi, 'updateReadState').mockImplementation(async (_c, id) => answer(id));
    render(<Timeline serverId={SERVER_ID} channelId={C} />);
    expect(useReadStateStore.getState().counts[C]).toBe(0);
    await act(async () => {});
    expect(update).toHaveBeenCalledTimes(1);
    expect(update).toHaveBeenCalledWith(C, 'n2');
    expect(useReadStateStore.getState()).toMatchObject({ viewportChannelId: C, viewportAtBottom: true });
  });

  it('while the window is hidden it is no viewport and acknowledges nothing, until it shows again', async () => {
    hidden = true;
    vi.spyOn(messageApi, 'getMessages').mockResolvedValue({ messages: newest, hasMore: false, oldestId: 'n1' });
    const update = vi.spyOn(messageApi, 'updateReadState').mockImplementation(async (_c, id) => answer(id));
    render(<Timeline serverId={SERVER_ID} channelId={C} />);
    await act(async () => {});
    expect(update).not.toHaveBeenCalled();
    expect(useReadStateStore.getState().viewportAtBottom).toBe(false);
    hidden = false;
    await act(async () => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    expect(update).toHaveBeenCalledWith(C, 'n2');
    expect(useReadStateStore.getState().viewportAtBottom).toBe(true);
  });

  it('at the end of a jump window that stops short of the newest message it acknowledges nothing', async () => {
    const window = [
      ...Array.from({ length: 25 }, (_, i) => message({ id: `b${i}` })),
      message({ id: 'target' }),
      ...Array.from({ length: 25 }, (_, i) => message({ id: `a${i}` })),
    ];
    vi.spyOn(messageApi, 'getMessageContext').mockResolvedValue({ messages: window, hasOlder: true, messageId: 'target' });
    const update = vi.spyOn(messageApi, 'updateReadState').mockImplementation(async (_c, id) => answer(id));
    useMessageStore
      .getState()
      .queueJumpTarget({ serverId: SERVER_ID, channelId: C, messageId: 'target', source: 'notification' });
    render(<Timeline serverId={SERVER_ID} channelId={C} />);
    await act(async () => {});
    expect(useMessageStore.getState().highlightedMessageId).toBe('target');
    expect(update).not.toHaveBeenCalled();
    expect(useReadStateStore.getState().viewportAtBottom).toBe(false);
    expect(screen.getByText('Jump to the newest messages')).toBeTruthy();
  });

  it('shows the empty state when the channel has no messages', async () => {
    vi.spyOn(messageApi, 'getMessages').mockResolvedValue({ messages: [], hasMore: false, oldestId: null });
    render(<Timeline serverId={SERVER_ID} channelId={C} />);
    await act(async () => {});
    expect(screen.getByText('There is no trace in this channel yet')).toBeTruthy();
    expect(useReadStateStore.getState().viewportAtBottom).toBe(true);
  });
});
