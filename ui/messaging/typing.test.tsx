import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { useRealtimeStore } from '../state/realtimeStore';
import { useSettingsStore } from '../state/settingsStore';
import { createTypingThrottle, othersTyping, typingText } from './typing';
import { TypingIndicator } from './TypingIndicator';
import { SELF_ID } from './testFixtures';

const entry = (userId: string, displayName: string) => ({ channelId: 'c', userId, username: userId, displayName });

beforeEach(() => useSettingsStore.setState({ localePreference: 'en' }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useRealtimeStore.getState().reset();
  useAuthStore.setState({ user: null });
});

describe('typing notifications', () => {
  it('sends at once, then at most once per 2000 ms however much is typed', () => {
    vi.useFakeTimers();
    const send = vi.fn();
    const throttle = createTypingThrottle(send);
    for (let i = 1; i <= 10; i++) {
      throttle.changed('x'.repeat(i));
      vi.advanceTimersByTime(150);
    }
    expect(send).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(2000 - 1500 - 1);
    throttle.changed('more');
    expect(send).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    throttle.changed('more!');
    expect(send).toHaveBeenCalledTimes(2);
  });

  it('sends nothing for an emptied draft', () => {
    const send = vi.fn();
    createTypingThrottle(send).changed('');
    expect(send).not.toHaveBeenCalled();
  });
});

describe('the typing line', () => {
  it.each([
    [[], ''],
    [[entry('a', 'Ann')], 'Ann is typing...'],
    [[entry('a', 'Ann'), entry('b', 'Bob')], 'Ann and Bob are typing...'],
    [[entry('a', 'Ann'), entry('b', 'Bob'), entry('c', 'Cem')], '3 people are typing...'],
  ])('reads %j as %j', (entries, text) => {
    expect(typingText(entries, translate)).toBe(text);
  });

  it('never lists the user, whose own typing the hub echoes back', () => {
    expect(othersTyping([entry(SELF_ID, 'Me'), entry('a', 'Ann')], SELF_ID).map((e) => e.userId)).toEqual(['a']);
    useAuthStore.setState({ user: { id: SELF_ID } as never });
    const { container } = render(<TypingIndicator scopeId="c" />);
    act(() => useRealtimeStore.getState().setTyping('c', entry(SELF_ID, 'Me')));
    expect(container.textContent).toBe('');
    act(() => useRealtimeStore.getState().setTyping('c', entry('a', 'Ann')));
    expect(container.textContent).toBe('Ann is typing...');
  });
});
