// What a voice test reads inside a page, installed before the interface loads (a browser
// context's init script, or the host's page through DevTools).

/**
 * Installed before the interface loads: keeps every incoming audio track and every peer
 * connection, and measures a received track's level (dB) at one frequency or over all of it.
 */
export function installProbe() {
  const received = [];
  const warnings = [];
  const warn = console.warn.bind(console);
  console.warn = (...args) => {
    warnings.push(args.map((arg) => (arg instanceof Error ? `${arg.name}: ${arg.message}` : String(arg))).join(' '));
    warn(...args);
  };
  const connections = [];
  const Native = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Native {
    constructor(...args) {
      super(...args);
      connections.push(this);
      this.addEventListener('track', (event) => {
        if (event.track.kind !== 'audio') return;
        const context = new AudioContext();
        const analyser = context.createAnalyser();
        analyser.fftSize = 2048;
        analyser.smoothingTimeConstant = 0;
        context.createMediaStreamSource(new MediaStream([event.track])).connect(analyser);
        received.push({ track: event.track, analyser });
      });
    }
  };
  // The microphone tracks as captured, to tell the captured track going out from a graph's output.
  const captured = [];
  if (navigator.mediaDevices?.getUserMedia) {
    const getUserMedia = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = async (constraints) => {
      const stream = await getUserMedia(constraints);
      for (const track of stream.getAudioTracks()) captured.push(track.id);
      return stream;
    };
  }
  const live = () => received.filter((entry) => entry.track.readyState === 'live');
  const frames = { asked: 0, answered: 0, gaps: [] };
  const NativeNode = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends NativeNode {
    constructor(...args) {
      super(...args);
      let last = 0;
      this.port.addEventListener('message', (event) => {
        if (event.data?.type !== 'process') return;
        frames.asked += 1;
        const now = performance.now();
        if (last) frames.gaps.push(now - last);
        last = now;
      });
      const post = this.port.postMessage.bind(this.port);
      this.port.postMessage = (message, transfer) => {
        if (message?.type === 'processed') frames.answered += 1;
        return post(message, transfer);
      };
    }
  };
  window.voiceProbe = {
    /** What the page warned about ("[voice] …", "[RNNoise] …"). */
    warnings: () => warnings.slice(),
    /** How the interface thread kept up: frames asked and answered, gaps between frames (ms). */
    frames: () => {
      const gaps = frames.gaps.slice().sort((a, b) => a - b);
      return {
        asked: frames.asked,
        answered: frames.answered,
        p50: gaps[gaps.length >> 1],
        p99: gaps[Math.floor(gaps.length * 0.99)],
        over20: gaps.filter((g) => g > 20).length,
      };
    },
    received: () => live().length,
    /** The loudest received track's level at `frequency`, in dB. */
    toneDb(frequency) {
      let best = -Infinity;
      for (const { analyser } of live()) {
        const bins = new Float32Array(analyser.frequencyBinCount);
        analyser.getFloatFrequencyData(bins);
        const at = Math.round((frequency / analyser.context.sampleRate) * analyser.fftSize);
        best = Math.max(best, ...bins.slice(at - 2, at + 3));
      }
      return best;
    },
    /** The loudest received track's mean power over `ms`, in dB of full scale. */
    async rmsDb(ms) {
      const tracks = live();
      const sums = tracks.map(() => ({ power: 0, count: 0 }));
      const end = Date.now() + ms;
      while (Date.now() < end) {
        tracks.forEach(({ analyser }, index) => {
          const samples = new Float32Array(analyser.fftSize);
          analyser.getFloatTimeDomainData(samples);
          for (const sample of samples) sums[index].power += sample * sample;
          sums[index].count += samples.length;
        });
        await new Promise((resolve) => setTimeout(resolve, 40));
      }
      return Math.max(...sums.map(({ power, count }) => 10 * Math.log10(power / Math.max(1, count) + 1e-12)));
    },
    /** The audio tracks this page sends, per connection, to tell a replaced track from a rejoin. */
    sent: () =>
      connections
        .filter((pc) => pc.connectionState !== 'closed')
        .flatMap((pc) => pc.getSenders().filter((sender) => sender.track?.kind === 'audio'))
        .map((sender) => sender.track.id),
    connections: () => connections.filter((pc) => pc.connectionState !== 'closed').length,
    /** The ids of the audio tracks the page captured from its microphone. */
    captured: () => captured.slice(),
  };
}
