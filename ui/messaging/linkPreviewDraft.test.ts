import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LinkPreview } from '../state/records';
import { createLinkPreviewTracker, firstLink, LINK_PREVIEW_DELAY_MS } from './linkPreviewDraft';

const A = 'https://a.example/page';
const B = 'https://b.example/other';

function previewOf(url: string): LinkPreview {
  return { url, siteName: 'Site', title: `Title of ${url}`, description: null, imageUrl: null };
}

/** A resolver whose answers the test gives out by hand, one pending request per call. */
function manualResolver() {
  const calls: { url: string; signal: AbortSignal; answer: (p: LinkPreview) => void; fail: (e: unknown) => void }[] = [];
  const resolve = vi.fn(
    (url: string, signal: AbortSignal) =>
      new Promise<LinkPreview>((answer, fail) => {
        calls.push({ url, signal, answer, fail });
      }),
  );
  return { resolve, calls };
}

async function settle() {
  await Promise.resolve();
  await Promise.resolve();
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('firstLink', () => {
  it.each([
    ['no link here', null],
    ['see https://a.example/x, and http://b.example', 'https://a.example/x'],
    ['(look at https://a.example/wiki/A_(b)).', 'https://a.example/wiki/A_(b)'],
    ['<@3f1c2a4e-1111-4222-8333-944445555666> https://a.example', 'https://a.example'],
    ['not a link: ftp://a.example https://', null],
  ])('%s', (text, link) => expect(firstLink(text)).toBe(link));
});

describe('link preview while composing', () => {
  it('resolves once the link has stayed the same for the delay, loading first', async () => {
    const { resolve, calls } = manualResolver();
    const tracker = createLinkPreviewTracker(resolve);
    tracker.update('https://a.ex', false);
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS - 1);
    tracker.update(A, false);
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS - 1);
    expect(resolve).not.toHaveBeenCalled();
    expect(tracker.current()).toEqual({ status: 'none' });
    // The same link again (other text typed around it) does not restart the wait.
    tracker.update(A, false);
    vi.advanceTimersByTime(1);
    expect(resolve).toHaveBeenCalledTimes(1);
    expect(calls[0].url).toBe(A);
    expect(tracker.current()).toEqual({ status: 'loading', url: A });
    expect(tracker.sendFields()).toEqual({});

    calls[0].answer(previewOf('https://a.example/page/'));
    await settle();
    expect(tracker.current()).toEqual({ status: 'ready', url: A, preview: previewOf('https://a.example/page/') });
    // Sent under the address of the text, which is what the service looks its own fetch up by.
    expect(tracker.sendFields()).toEqual({ linkPreview: { ...previewOf('https://a.example/page/'), url: A } });
  });

  it('a newer link aborts the running request and the old answer is dropped', async () => {
    const { resolve, calls } = manualResolver();
    const tracker = createLinkPreviewTracker(resolve);
    tracker.update(A, false);
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS);
    tracker.update(B, false);
    expect(calls[0].signal.aborted).toBe(true);
    expect(tracker.current()).toEqual({ status: 'none' });
    calls[0].answer(previewOf(A));
    await settle();
    expect(tracker.current()).toEqual({ status: 'none' });
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS);
    calls[1].answer(previewOf(B));
    await settle();
    expect(tracker.current()).toMatchObject({ status: 'ready', url: B });
    expect(tracker.sendFields()).toEqual({ linkPreview: previewOf(B) });
  });

  it('a failed resolution shows nothing and sends nothing', async () => {
    const { resolve, calls } = manualResolver();
    const tracker = createLinkPreviewTracker(resolve);
    tracker.update(A, false);
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS);
    calls[0].fail(new Error('unreadable'));
    await settle();
    expect(tracker.current()).toEqual({ status: 'none' });
    expect(tracker.sendFields()).toEqual({});
  });

  it('command mode shows nothing and cancels; leaving it resolves again', async () => {
    const { resolve, calls } = manualResolver();
    const tracker = createLinkPreviewTracker(resolve);
    tracker.update(A, false);
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS);
    tracker.update(A, true);
    expect(calls[0].signal.aborted).toBe(true);
    expect(tracker.current()).toEqual({ status: 'none' });
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS * 3);
    expect(resolve).toHaveBeenCalledTimes(1);
    expect(tracker.sendFields()).toEqual({});
    tracker.update(A, false);
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS);
    expect(resolve).toHaveBeenCalledTimes(2);
  });

  it('a dismissed link is suppressed while it stays first, across other links, until the text has none', async () => {
    const { resolve, calls } = manualResolver();
    const tracker = createLinkPreviewTracker(resolve);
    const steps: [string, () => void, object, object][] = [
      [
        'resolved',
        () => (tracker.update(A, false), vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS), calls[0].answer(previewOf(A))),
        { status: 'ready' },
        { linkPreview: previewOf(A) },
      ],
      ['dismissed', () => tracker.dismiss(), { status: 'none' }, { suppressLinkPreview: true }],
      [
        'another link is previewed',
        () => (tracker.update(B, false), vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS)),
        { status: 'loading', url: B },
        {},
      ],
      [
        'back to the dismissed one',
        () => (tracker.update(A, false), vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS)),
        { status: 'none' },
        { suppressLinkPreview: true },
      ],
      ['text without a link', () => tracker.update(null, false), { status: 'none' }, {}],
      [
        'the same link again is previewed',
        () => (tracker.update(A, false), vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS)),
        { status: 'loading', url: A },
        {},
      ],
    ];
    for (const [name, act, shown, sent] of steps) {
      act();
      await settle();
      expect({ name, shown: tracker.current() }).toMatchObject({ name, shown });
      expect({ name, sent: tracker.sendFields() }).toEqual({ name, sent });
    }
    // A request for B was aborted when A came back; A's was never asked for while dismissed.
    expect(calls.map((call) => [call.url, call.signal.aborted])).toEqual([
      [A, false],
      [B, true],
      [A, false],
    ]);
  });

  it('a dismissal put back with a failed send holds for its link once the text returns', () => {
    const { resolve } = manualResolver();
    const tracker = createLinkPreviewTracker(resolve);
    tracker.update(null, false);
    tracker.dismiss(A);
    tracker.update(A, false);
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS);
    expect(resolve).not.toHaveBeenCalled();
    expect(tracker.sendFields()).toEqual({ suppressLinkPreview: true });
  });

  it('a disposed tracker drops its request and starts over when used again', async () => {
    const { resolve, calls } = manualResolver();
    const tracker = createLinkPreviewTracker(resolve);
    const seen = vi.fn();
    tracker.subscribe(seen);
    tracker.update(A, false);
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS);
    tracker.dispose();
    expect(calls[0].signal.aborted).toBe(true);
    calls[0].answer(previewOf(A));
    await settle();
    expect(tracker.current()).toEqual({ status: 'none' });
    tracker.update(A, false);
    vi.advanceTimersByTime(LINK_PREVIEW_DELAY_MS);
    expect(resolve).toHaveBeenCalledTimes(2);
  });
});
