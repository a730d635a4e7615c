// The audio-thread half of the noise-suppression chain: it cuts the microphone into RNNoise frames,
// hands each one to the interface thread, and plays frames back in order. The audio thread never
// waits: a processed frame that is not back in time is replaced by its raw copy, and when answers
// stop coming new frames skip processing altogether, so a busy interface thread costs quality,
// never continuity. Kept free of worklet globals so it runs the same under test.

export const FRAME_SIZE = 480;
/** A frame plays raw once more than this many frames have been queued from it on. */
export const TARGET_DELAY_FRAMES = 2;
/** Beyond this many unanswered frames, new frames bypass processing. */
export const MAX_PENDING_FRAMES = 6;

export interface FramePort {
  postMessage(message: unknown, transfer: Transferable[]): void;
}

export type ProcessorMessage =
  | { type: 'processed'; id: unknown; buffer: Float32Array }
  | { type: 'toggle'; enabled: boolean }
  | { type: string; [field: string]: unknown };

export class RnnoiseFraming {
  private inputBuffer = new Float32Array(FRAME_SIZE);
  private inputIndex = 0;
  private current: Float32Array | null = null;
  private currentIndex = 0;
  private enabled = true;
  private pending = 0;
  private nextFrameId = 0;
  private nextOutputFrameId = 0;
  private readonly fallbackFrames = new Map<number, Float32Array>();
  private readonly readyFrames = new Map<number, Float32Array>();

  constructor(private readonly port: FramePort) {}

  get pendingFrames(): number {
    return this.pending;
  }

  /** One render quantum: each output sample is written before its input sample is framed. */
  process(input: Float32Array | undefined, output: Float32Array | undefined): void {
    if (!input || !output) return;
    const count = Math.min(input.length, output.length);
    for (let i = 0; i < count; i += 1) {
      this.loadNextFrame();
      if (this.current) {
        output[i] = this.current[this.currentIndex];
        this.currentIndex += 1;
      } else {
        output[i] = 0;
      }
      this.inputBuffer[this.inputIndex] = input[i];
      this.inputIndex += 1;
      if (this.inputIndex === FRAME_SIZE) {
        this.queueFrame(this.inputBuffer.slice());
        this.inputIndex = 0;
      }
    }
  }

  onMessage(data: ProcessorMessage): void {
    if (data.type === 'processed') {
      const { id, buffer } = data as { id: unknown; buffer: Float32Array };
      this.pending = Math.max(0, this.pending - 1);
      // A frame already played raw keeps its place; its late answer must not shift later ones.
      if (typeof id !== 'number' || id < this.nextOutputFrameId) return;
      this.readyFrames.set(id, buffer);
      this.fallbackFrames.delete(id);
    } else if (data.type === 'toggle') {
      this.enabled = (data as { enabled: unknown }).enabled === true;
    }
  }

  private queueFrame(frame: Float32Array): void {
    const id = this.nextFrameId;
    this.nextFrameId += 1;
    if (!this.enabled || this.pending >= MAX_PENDING_FRAMES) {
      this.readyFrames.set(id, frame);
      return;
    }
    this.fallbackFrames.set(id, frame);
    const copy = frame.slice();
    this.port.postMessage({ type: 'process', id, buffer: copy }, [copy.buffer]);
    this.pending += 1;
  }

  private loadNextFrame(): void {
    if (this.current && this.currentIndex < this.current.length) return;
    const id = this.nextOutputFrameId;
    let frame = this.readyFrames.get(id);
    if (!frame && this.nextFrameId - id > TARGET_DELAY_FRAMES) frame = this.fallbackFrames.get(id);
    if (!frame) {
      this.current = null;
      return;
    }
    this.readyFrames.delete(id);
    this.fallbackFrames.delete(id);
    this.current = frame;
    this.currentIndex = 0;
    this.nextOutputFrameId += 1;
  }
}
