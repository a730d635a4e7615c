import { afterEach, describe, expect, it, vi } from 'vitest';
import { messageApi } from '../api/messageApi';
import { useMessageStore } from '../state/messageStore';
import { loadChannelTimeline, loadOlderMessages } from './timelineLoader';
import { message } from './testFixtures';

const C = 'chan-1';
const page = (count: number, prefix: string) => Array.from({ length: count }, (_, i) => message({ id: `${prefix}${i}` }));

afterEach(() => useMessageStore.getState().reset());

describe('loading a channel timeline', () => {
  it('loads the newest page', async () => {
    const newest = page(3, 'n');
    vi.spyOn(messageApi, 'getMessages').mockResolvedValue({ messages: newest, hasMore: true, oldestId: 'n0' });
    expect(await loadChannelTimeline(C)).toEqual({ jumped: false, reachesNewest: true });
    const state = useMessageStore.getState();
    expect(state.messages[C]?.toArray()).toEqual(newest);
    expect([state.hasMore[C], state.oldestId[C], state.loading[C], state.jumpLoading]).toEqual([true, 'n0', false, false]);
  });

  it.each([
    ['with fewer than 25 after the target it reaches the newest', 10, true],
    ['with a full 25 after the target it may not', 25, false],
  ])('a jump shows the window around the target and highlights it; %s', async (_name, after, reaches) => {
    const window = [...page(25, 'b'), message({ id: 'target' }), ...page(after, 'a')];
    vi.spyOn(messageApi, 'getMessageContext').mockResolvedValue({ messages: window, hasOlder: true, messageId: 'target' });
    const newest = vi.spyOn(messageApi, 'getMessages');
    useMessageStore.getState().queueJumpTarget({ serverId: 's', channelId: C, messageId: 'target', source: 'reply' });
    expect(await loadChannelTimeline(C)).toEqual({ jumped: true, reachesNewest: reaches });
    const state = useMessageStore.getState();
    expect(messageApi.getMessageContext).toHaveBeenCalledWith(C, 'target', { before: 25, after: 25 });
    expect(newest).not.toHaveBeenCalled();
    expect([state.messages[C]?.length, state.oldestId[C], state.highlightedMessageId, state.pendingJumpTarget]).toEqual([
      window.length,
      'b0',
      'target',
      null,
    ]);
  });

  it('falls back to the newest page when the context cannot be loaded', async () => {
    vi.spyOn(messageApi, 'getMessageContext').mockRejectedValue(new Error('gone'));
    vi.spyOn(messageApi, 'getMessages').mockResolvedValue({ messages: page(2, 'n'), hasMore: false, oldestId: 'n0' });
    useMessageStore.getState().setHighlightedMessageId('old');
    useMessageStore.getState().queueJumpTarget({ serverId: 's', channelId: C, messageId: 'target', source: 'notification' });
    expect(await loadChannelTimeline(C)).toEqual({ jumped: false, reachesNewest: true });
    const state = useMessageStore.getState();
    expect([state.messages[C]?.length, state.highlightedMessageId, state.pendingJumpTarget]).toEqual([2, null, null]);
  });

  it('keeps what it had when the newest page fails', async () => {
    useMessageStore.getState().setMessages(C, page(1, 'k'), false, 'k0');
    vi.spyOn(messageApi, 'getMessages').mockRejectedValue(new Error('offline'));
    await loadChannelTimeline(C);
    expect(useMessageStore.getState().messages[C]?.length).toBe(1);
    expect(useMessageStore.getState().loading[C]).toBe(false);
  });
});

describe('paging backwards', () => {
  it('asks for the page before the oldest id and adds only the messages not loaded yet', async () => {
    const loaded = page(2, 'x');
    useMessageStore.getState().setMessages(C, loaded, true, 'x0');
    const older = [message({ id: 'o1' }), loaded[0]];
    const get = vi.spyOn(messageApi, 'getMessages').mockResolvedValue({ messages: older, hasMore: false, oldestId: 'o1' });
    expect(await loadOlderMessages(C)).toBe(true);
    expect(get).toHaveBeenCalledWith(C, { before: 'x0', limit: 50 });
    expect(
      useMessageStore
        .getState()
        .messages[C]?.toArray()
        .map((m) => m.id),
    ).toEqual(['o1', 'x0', 'x1']);
    expect(await loadOlderMessages(C)).toBe(false);
    expect(get).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['while loading', { loading: true, hasMore: true, oldestId: 'x0' }],
    ['without older messages', { loading: false, hasMore: false, oldestId: 'x0' }],
    ['without an oldest id', { loading: false, hasMore: true, oldestId: null }],
  ])('asks nothing %s', async (_name, flags) => {
    useMessageStore.getState().setMessages(C, page(1, 'x'), flags.hasMore, flags.oldestId);
    useMessageStore.getState().setLoading(C, flags.loading);
    const get = vi.spyOn(messageApi, 'getMessages');
    expect(await loadOlderMessages(C)).toBe(false);
    expect(get).not.toHaveBeenCalled();
  });
});
