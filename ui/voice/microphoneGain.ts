import { logFailure } from '../state/failureLog';

// The input gain of the microphone. With noise suppression on it is a node of that chain
// (rnnoiseChain.ts); with it off, a small graph of its own, microphone → gain → stream, that
// exists only while the gain is not 100 %: at 100 % the captured track goes out as it is and no
// audio context is made for the microphone.

const STAGE_SAMPLE_RATE = 48000;
// Short enough to follow a slider, long enough not to click.
const GAIN_RAMP_SECONDS = 0.015;

/** The stored percentage as a factor: 0 to 2, and 1 for anything unreadable. */
export function inputGainFactor(percent: unknown): number {
  if (typeof percent !== 'number' || !Number.isFinite(percent)) return 1;
  return Math.min(200, Math.max(0, Math.round(percent))) / 100;
}

/** Moves a gain node to `factor` without a step in the signal. */
export function rampGain(node: GainNode, factor: number): void {
  node.gain.cancelScheduledValues(node.context.currentTime);
  node.gain.setTargetAtTime(factor, node.context.currentTime, GAIN_RAMP_SECONDS);
}

interface Stage {
  context: AudioContext;
  source: MediaStreamAudioSourceNode | null;
  gain: GainNode | null;
  destination: MediaStreamAudioDestinationNode | null;
}

let stage: Stage | null = null;

/** The microphone at `factor`; on any failure the microphone as it came. */
export function buildGainStage(input: MediaStream, factor: number): MediaStream {
  teardownGainStage();
  try {
    const built: Stage = {
      context: new AudioContext({ sampleRate: STAGE_SAMPLE_RATE, latencyHint: 'interactive' }),
      source: null,
      gain: null,
      destination: null,
    };
    stage = built;
    built.source = built.context.createMediaStreamSource(input);
    built.gain = built.context.createGain();
    built.gain.gain.value = factor;
    built.destination = built.context.createMediaStreamDestination();
    built.source.connect(built.gain);
    built.gain.connect(built.destination);
    return built.destination.stream;
  } catch (error) {
    console.warn('[voice] the input gain cannot be applied; the microphone goes out as captured:', error);
    teardownGainStage();
    return input;
  }
}

export function setGainStageGain(factor: number): void {
  if (stage?.gain) rampGain(stage.gain, factor);
}

/** Safe with no stage. */
export function teardownGainStage(): void {
  const current = stage;
  stage = null;
  if (!current) return;
  current.source?.disconnect();
  current.gain?.disconnect();
  current.destination?.disconnect();
  if (current.context.state !== 'closed') {
    void current.context.close().catch(logFailure('[voice] closing the input gain audio failed'));
  }
}

export function hasGainStage(): boolean {
  return stage !== null;
}
