import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createDragTracker } from './dragTracker';
import { openExternalLink, useExternalLinkStore } from '../state/externalLinkStore';
import { isSuppressedShortcut, type KeyLike } from './inputPolicy';

const key = (k: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe('input policy', () => {
  it.each([
    [key('r', { ctrlKey: true }), true],
    [key('R', { ctrlKey: true, shiftKey: true }), true],
    [key('r', { metaKey: true }), true],
    [key('F5'), true],
    [key('F12'), true],
    [key('I', { ctrlKey: true, shiftKey: true }), true],
    [key('J', { ctrlKey: true, shiftKey: true }), true],
    [key('ˆ', { metaKey: true, altKey: true, code: 'KeyI' }), true],
    [key('u', { ctrlKey: true }), true],
    [key('U', { metaKey: true }), true],
    [key('r'), false],
    [key('i', { ctrlKey: true }), false],
    [key('c', { ctrlKey: true }), false],
    [key('v', { ctrlKey: true }), false],
    [key('F6'), false],
  ])('%o suppressed: %s', (event, expected) => {
    expect(isSuppressedShortcut(event)).toBe(expected);
  });
});

describe('title bar drag', () => {
  it('starts the window drag only after 4 pixels with the primary button held', () => {
    const start = vi.fn();
    const tracker = createDragTracker(start);
    tracker.down(100, 100, 0);
    tracker.move(103, 97, 1);
    expect(start).not.toHaveBeenCalled();
    tracker.move(100, 104, 1);
    expect(start).toHaveBeenCalledTimes(1);
    tracker.move(120, 120, 1);
    expect(start).toHaveBeenCalledTimes(1);

    tracker.down(0, 0, 2);
    tracker.move(50, 0, 2);
    tracker.down(0, 0, 0);
    tracker.move(10, 0, 0);
    tracker.move(20, 0, 1);
    tracker.down(0, 0, 0);
    tracker.reset();
    tracker.move(10, 0, 1);
    expect(start).toHaveBeenCalledTimes(1);
  });
});

describe('external links', () => {
  beforeEach(() => useExternalLinkStore.getState().clearPendingLink());

  it.each([
    ['https://www.Example.org/a?b=1', '  Docs ', { title: 'Docs', host: 'example.org' }],
    ['http://WWW.example.org', '   ', { title: null, host: 'example.org' }],
    ['https://wwwx.example.org', undefined, { title: null, host: 'wwwx.example.org' }],
  ])('%s asks first', (url, title, expected) => {
    openExternalLink(url, title);
    expect(useExternalLinkStore.getState().pendingLink).toEqual({ url, ...expected });
  });

  it.each(['mailto:a@b.c', 'javascript:alert(1)', 'file:///etc/passwd', 'not a url'])('%s is ignored', (url) => {
    openExternalLink(url);
    expect(useExternalLinkStore.getState().pendingLink).toBeNull();
  });
});
