// The noise-suppression worklet module. It runs in the audio worklet scope, which has none of
// performance, atob, TextDecoder, URL, fetch or self: everything it needs is in the framing.
import { RnnoiseFraming, type ProcessorMessage } from '../../ui/voice/rnnoiseFraming';

declare const AudioWorkletProcessor: {
  prototype: { readonly port: MessagePort };
  new (): { readonly port: MessagePort };
};
declare function registerProcessor(name: string, processor: unknown): void;

class RnnoiseProcessor extends AudioWorkletProcessor {
  private readonly framing: RnnoiseFraming;

  constructor() {
    super();
    this.framing = new RnnoiseFraming(this.port);
    this.port.onmessage = (event: MessageEvent<ProcessorMessage>) => this.framing.onMessage(event.data);
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    this.framing.process(inputs[0]?.[0], outputs[0]?.[0]);
    return true;
  }
}

registerProcessor('rnnoise-processor', RnnoiseProcessor);
