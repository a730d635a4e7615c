// The synchronous RNNoise build (WebAssembly inlined) is imported by its deep path, since the
// package index pulls in the asynchronous build too; it ships no types.
declare module '@jitsi/rnnoise-wasm/dist/rnnoise-sync.js' {
  export interface RnnoiseModule {
    ready: Promise<RnnoiseModule>;
    HEAPF32: Float32Array;
    _malloc(bytes: number): number;
    _free(pointer: number): void;
    _rnnoise_create(model: number): number;
    _rnnoise_destroy(state: number): void;
    _rnnoise_process_frame(state: number, output: number, input: number): number;
  }
  const createRNNWasmModuleSync: (overrides?: object) => RnnoiseModule;
  export default createRNNWasmModuleSync;
}
