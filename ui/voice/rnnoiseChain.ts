// The interface-thread half of the noise-suppression chain: the RNNoise state, the audio graph
// microphone → input gain → worklet → stream destination, and the answer to every frame the
// worklet sends. The gain comes before RNNoise, as a microphone's own level would.
// One chain at a time; a fresh RNNoise instance per chain, released with it.
import type { RnnoiseModule } from '@jitsi/rnnoise-wasm/dist/rnnoise-sync.js';
import workletUrl from '../../assets/worklets/rnnoise-processor.ts?worker&url';
import { logFailure } from '../state/failureLog';
import { rampGain } from './microphoneGain';
import { FRAME_SIZE } from './rnnoiseFraming';

export const CHAIN_SAMPLE_RATE = 48000;
const SAMPLE_SCALE = 32768;
const BYPASS_WARNING = '[RNNoise] AudioWorklet başlatılamadı, bypass:';

type Imports = Record<string, Record<string, (...args: number[]) => unknown>>;

let compiled: Promise<WebAssembly.Module> | null = null;

// The build inlines its WebAssembly (1.5 MB of text): a chunk of its own, fetched only when noise
// suppression is first switched on, so joining with it off never pays for it.
async function loadRnnoiseBuild() {
  return (await import('@jitsi/rnnoise-wasm/dist/rnnoise-sync.js')).default;
}

/**
 * The package's synchronous build carries its WebAssembly inline and compiles it synchronously,
 * which the Chromium of the desktop host refuses on the interface thread above 4 KB. Its bytes
 * are taken at the point where it hands them to the compiler, then compiled asynchronously once.
 */
function compiledRnnoise(): Promise<WebAssembly.Module> {
  compiled ??= (async () => {
    const createRnnoiseModule = await loadRnnoiseBuild();
    let bytes: BufferSource | null = null;
    const wasm = WebAssembly as unknown as { Module: unknown };
    const native = wasm.Module;
    wasm.Module = function takeBytes(source: BufferSource) {
      bytes = source;
      throw new Error('RNNoise bytes taken');
    };
    try {
      createRnnoiseModule({ print: () => undefined, printErr: () => undefined });
    } catch (error) {
      if (!bytes) throw error;
    } finally {
      wasm.Module = native;
    }
    if (!bytes) throw new Error('RNNoise WebAssembly not found');
    return WebAssembly.compile(bytes);
  })();
  compiled.catch(() => {
    compiled = null;
  });
  return compiled;
}

/**
 * A fresh RNNoise module: instantiated asynchronously, then handed to the build's own glue,
 * whose two imports (memory copy and growth) are reached through the glue's own import object.
 */
async function loadRnnoiseModule(): Promise<RnnoiseModule> {
  const code = await compiledRnnoise();
  const createRnnoiseModule = await loadRnnoiseBuild();
  let glue: Imports | null = null;
  const forward =
    (name: string) =>
    (...args: number[]) =>
      glue!.a[name](...args);
  const instance = await WebAssembly.instantiate(code, { a: { a: forward('a'), b: forward('b') } });
  const module = createRnnoiseModule({
    instantiateWasm(imports: Imports, receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void) {
      glue = imports;
      receive(instance, code);
      return instance.exports;
    },
  });
  await module.ready;
  return module;
}

/** One RNNoise state with its input and output frames in the module's memory. */
export class RnnoiseState {
  private constructor(
    private readonly module: RnnoiseModule,
    private state: number,
    private readonly input: number,
    private readonly output: number,
  ) {}

  static async create(): Promise<RnnoiseState> {
    const module = await loadRnnoiseModule();
    const bytes = FRAME_SIZE * Float32Array.BYTES_PER_ELEMENT;
    const state = module._rnnoise_create(0);
    const input = module._malloc(bytes);
    const output = module._malloc(bytes);
    if (!state || !input || !output) {
      if (state) module._rnnoise_destroy(state);
      if (input) module._free(input);
      if (output) module._free(output);
      throw new Error('RNNoise state could not be allocated');
    }
    return new RnnoiseState(module, state, input, output);
  }

  /** Scales to the 16-bit range, suppresses noise in place, scales back; clamped both ways. */
  processFrame(frame: Float32Array): void {
    if (!this.state) throw new Error('RNNoise state was destroyed');
    if (frame.length !== FRAME_SIZE) throw new Error(`RNNoise frame of ${frame.length} samples`);
    // Read the heap view afresh: a memory growth replaces it.
    const heap = this.module.HEAPF32;
    const inAt = this.input >> 2;
    for (let i = 0; i < FRAME_SIZE; i += 1) {
      heap[inAt + i] = Math.min(SAMPLE_SCALE - 1, Math.max(-SAMPLE_SCALE, frame[i] * SAMPLE_SCALE));
    }
    this.module._rnnoise_process_frame(this.state, this.output, this.input);
    const out = this.module.HEAPF32;
    const outAt = this.output >> 2;
    for (let i = 0; i < FRAME_SIZE; i += 1) {
      frame[i] = Math.min(1, Math.max(-1, out[outAt + i] / SAMPLE_SCALE));
    }
  }

  destroy(): void {
    if (!this.state) return;
    this.module._rnnoise_destroy(this.state);
    this.module._free(this.input);
    this.module._free(this.output);
    this.state = 0;
  }
}

interface Chain {
  rnnoise: RnnoiseState | null;
  context: AudioContext | null;
  source: MediaStreamAudioSourceNode | null;
  gain: GainNode | null;
  worklet: AudioWorkletNode | null;
  destination: MediaStreamAudioDestinationNode | null;
}

let chain: Chain | null = null;

function answerFrames(worklet: AudioWorkletNode, owner: Chain): void {
  worklet.port.onmessage = (event: MessageEvent<{ type?: unknown; id?: unknown; buffer?: unknown }>) => {
    const { type, id, buffer } = event.data ?? {};
    if (type !== 'process' || typeof id !== 'number' || !(buffer instanceof Float32Array)) return;
    if (chain !== owner || !owner.rnnoise) return;
    owner.rnnoise.processFrame(buffer);
    worklet.port.postMessage({ type: 'processed', id, buffer }, [buffer.buffer]);
  };
}

/** The microphone at `gain` through RNNoise; on any failure the microphone stream as it came. */
export async function buildNoiseSuppressionChain(input: MediaStream, gain = 1): Promise<MediaStream> {
  teardownNoiseSuppressionChain();
  const built: Chain = { rnnoise: null, context: null, source: null, gain: null, worklet: null, destination: null };
  chain = built;
  try {
    built.rnnoise = await RnnoiseState.create();
    if (chain !== built) throw new Error('a newer chain replaced this one');
    built.context = new AudioContext({ sampleRate: CHAIN_SAMPLE_RATE, latencyHint: 'interactive' });
    await built.context.audioWorklet.addModule(workletUrl);
    if (chain !== built) throw new Error('a newer chain replaced this one');
    built.source = built.context.createMediaStreamSource(input);
    built.gain = built.context.createGain();
    built.gain.gain.value = gain;
    built.worklet = new AudioWorkletNode(built.context, 'rnnoise-processor', {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [1],
    });
    built.destination = built.context.createMediaStreamDestination();
    answerFrames(built.worklet, built);
    built.source.connect(built.gain);
    built.gain.connect(built.worklet);
    built.worklet.connect(built.destination);
    built.worklet.port.postMessage({ type: 'toggle', enabled: true });
    return built.destination.stream;
  } catch (error) {
    console.warn(BYPASS_WARNING, error);
    if (chain === built) teardownNoiseSuppressionChain();
    else release(built);
    return input;
  }
}

function release(target: Chain): void {
  const attempt = (step: () => void) => {
    try {
      step();
    } catch {
      // Tearing down must reach every part; a part already gone is fine.
    }
  };
  attempt(() => target.rnnoise?.destroy());
  attempt(() => target.worklet?.port.close());
  attempt(() => target.source?.disconnect());
  attempt(() => target.gain?.disconnect());
  attempt(() => target.worklet?.disconnect());
  attempt(() => target.destination?.disconnect());
  if (target.context && target.context.state !== 'closed') {
    void target.context.close().catch(logFailure('[voice] closing the noise suppression audio failed'));
  }
}

/** Safe with no chain. */
export function teardownNoiseSuppressionChain(): void {
  const current = chain;
  chain = null;
  if (current) release(current);
}

/** The input gain of a running chain, changed in place. */
export function setNoiseSuppressionChainGain(gain: number): void {
  if (chain?.gain) rampGain(chain.gain, gain);
}

export function hasNoiseSuppressionChain(): boolean {
  return chain !== null;
}
