import { beforeEach, describe, expect, it } from 'vitest';
import { useRealtimeStore } from './realtimeStore';
import { expectNoNotification } from './testSupport';

const store = useRealtimeStore;
const entry = (userId: string, displayName = userId) => ({ channelId: 'c1', userId, username: userId, displayName });
const typers = (scopeId = 'c1') => store.getState().typing[scopeId]?.map((e) => e.displayName);

beforeEach(() => store.getState().reset());

describe('realtime store', () => {
  it('keeps one typing entry per user, the latest last', () => {
    store.getState().setTyping('c1', entry('a'));
    store.getState().setTyping('c1', entry('b'));
    store.getState().setTyping('c1', entry('a', 'A again'));
    expect(typers()).toEqual(['b', 'A again']);
    store.getState().clearTyping('c1', 'b');
    store.getState().clearTyping('c1', 'a');
    expect(store.getState().typing).toEqual({});
  });

  it.each([
    ['clearing a user who is not typing', () => store.getState().clearTyping('c1', 'zz')],
    ['clearing in a scope nobody types in', () => store.getState().clearTyping('c9', 'a')],
    ['setting the status it has', () => store.getState().setStatus('connected')],
    ['setting the latency it has', () => store.getState().setLatency(42)],
  ])('%s changes nothing', (_, action) => {
    store.getState().setTyping('c1', entry('a'));
    store.getState().setStatus('connected');
    store.getState().setLatency(42);
    expectNoNotification(store, action);
  });

  it('resets to disconnected with no latency and no typing', () => {
    store.getState().setStatus('connected');
    store.getState().setTyping('c1', entry('a'));
    store.getState().reset();
    expect(store.getState()).toMatchObject({ status: 'disconnected', latencyMs: null, typing: {} });
  });
});
