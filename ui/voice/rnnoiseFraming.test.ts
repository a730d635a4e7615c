import { describe, expect, it } from 'vitest';
import { FRAME_SIZE, MAX_PENDING_FRAMES, RnnoiseFraming } from './rnnoiseFraming';

interface Sent {
  id: number;
  buffer: Float32Array;
}

/** A framing whose port records what it posts; frames carry their index as every sample. */
function harness() {
  const sent: Sent[] = [];
  const framing = new RnnoiseFraming({
    postMessage: (message) => sent.push(message as Sent),
  });
  let fed = 0;
  /** Feeds whole frames (frame n is all n + 1, so raw frames are told apart) and returns what played. */
  const feed = (frames: number): Float32Array => {
    const input = new Float32Array(frames * FRAME_SIZE);
    for (let f = 0; f < frames; f += 1) input.fill(fed + f + 1, f * FRAME_SIZE, (f + 1) * FRAME_SIZE);
    fed += frames;
    const output = new Float32Array(input.length);
    // Render quanta of 128 samples, as the audio thread calls it.
    for (let at = 0; at < input.length; at += 128) {
      framing.process(input.subarray(at, at + 128), output.subarray(at, at + 128));
    }
    return output;
  };
  const answer = (id: number, value: number) =>
    framing.onMessage({ type: 'processed', id, buffer: new Float32Array(FRAME_SIZE).fill(value) });
  return { framing, sent, feed, answer };
}

/** Each played frame-sized slice as one value (its first sample), checking the slice is uniform. */
function slices(output: Float32Array, offset = 0): number[] {
  const values: number[] = [];
  for (let at = offset; at + FRAME_SIZE <= output.length; at += FRAME_SIZE) {
    const slice = output.subarray(at, at + FRAME_SIZE);
    expect(slice.every((sample) => sample === slice[0])).toBe(true);
    values.push(slice[0]);
  }
  return values;
}

describe('noise suppression framing', () => {
  it('sends each completed frame once, with its id, and keeps a raw copy it does not share', () => {
    const { sent, feed } = harness();
    feed(3);
    expect(sent.map((message) => message.id)).toEqual([0, 1, 2]);
    expect(sent.every((message) => message.buffer.length === FRAME_SIZE)).toBe(true);
    expect(sent[1].buffer[0]).toBe(2);
  });

  it.each([
    // [answers given before each fed frame (frame id → value), frames fed, what plays per frame slot]
    ['nothing answered: silence until three frames are queued, then raw frames in order', {}, 6, [0, 0, 0, 1, 2, 3]],
    ['answers in time: processed frames, never raw', { 0: -1, 1: -2, 2: -3, 3: -4, 4: -5 }, 6, [0, -1, -2, -3, -4, -5]],
    [
      'one answer missing: that frame waits its two frames, then plays raw, then processed ones follow',
      { 0: -1, 2: -3, 3: -4, 4: -5 },
      7,
      [0, -1, 0, 0, 2, -3, -4],
    ],
  ])('%s', (_name, answers: Record<number, number>, frames, played) => {
    const { feed, answer } = harness();
    const output = new Float32Array(frames * FRAME_SIZE);
    for (let f = 0; f < frames; f += 1) {
      // The answer to frame f - 1 comes back while frame f is being filled.
      if (answers[f - 1] !== undefined) answer(f - 1, answers[f - 1]);
      output.set(feed(1), f * FRAME_SIZE);
    }
    expect(slices(output)).toEqual(played);
  });

  it('a late answer for a frame already played raw is dropped and later frames keep their places', () => {
    const { framing, feed, answer } = harness();
    feed(4); // frame 0 played raw from the slot of frame 3 on
    answer(0, -1); // too late
    answer(1, -2);
    answer(2, -3);
    answer(3, -4);
    const output = feed(3);
    expect(slices(output)).toEqual([-2, -3, -4]);
    expect(framing.pendingFrames).toBe(3);
  });

  it.each([
    ['an id that is not a number', 'x'],
    ['an id already played', 0],
  ])('an answer with %s only lowers the pending count, never below zero', (_name, id) => {
    const { framing, feed } = harness();
    feed(4);
    const before = framing.pendingFrames;
    framing.onMessage({ type: 'processed', id, buffer: new Float32Array(FRAME_SIZE).fill(9) });
    expect(framing.pendingFrames).toBe(before - 1);
    for (let i = 0; i < 10; i += 1) framing.onMessage({ type: 'processed', id, buffer: new Float32Array(FRAME_SIZE) });
    expect(framing.pendingFrames).toBe(0);
    expect(Array.from(feed(2)).includes(9)).toBe(false);
  });

  it(`with ${MAX_PENDING_FRAMES} frames unanswered, new frames bypass processing and nothing grows`, () => {
    const { framing, sent, feed } = harness();
    const output = feed(20);
    expect(sent).toHaveLength(MAX_PENDING_FRAMES);
    expect(framing.pendingFrames).toBe(MAX_PENDING_FRAMES);
    // Raw frames in order after the start-up delay: bypassed frames are played as they came.
    expect(slices(output)).toEqual([0, 0, 0, ...Array.from({ length: 17 }, (_, i) => i + 1)]);
  });

  it('toggled off, frames bypass processing; toggled on, they are sent again', () => {
    const { framing, sent, feed } = harness();
    framing.onMessage({ type: 'toggle', enabled: false });
    feed(3);
    expect(sent).toHaveLength(0);
    framing.onMessage({ type: 'toggle', enabled: true });
    feed(1);
    expect(sent.map((message) => message.id)).toEqual([3]);
  });

  it('plays exact silence when nothing is available and never pauses framing of the input', () => {
    const { sent, feed } = harness();
    const first = feed(2);
    expect(first.every((sample) => sample === 0)).toBe(true);
    // Odd-sized quanta still cut frames on exact 480-sample boundaries.
    const { framing, sent: oddSent } = harness();
    const input = new Float32Array(FRAME_SIZE * 2 + 7).map((_, i) => i);
    framing.process(input, new Float32Array(input.length));
    expect(oddSent.map((message) => [message.id, message.buffer[0], message.buffer[FRAME_SIZE - 1]])).toEqual([
      [0, 0, FRAME_SIZE - 1],
      [1, FRAME_SIZE, 2 * FRAME_SIZE - 1],
    ]);
    expect(sent).toHaveLength(2);
  });

  it('a render call without an input or output channel does nothing', () => {
    const { framing, sent } = harness();
    framing.process(undefined, new Float32Array(128));
    framing.process(new Float32Array(FRAME_SIZE), undefined);
    expect(sent).toHaveLength(0);
  });
});
