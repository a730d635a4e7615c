import { logFailure } from '../state/failureLog';
import { useSettingsStore } from '../state/settingsStore';

// Where the room's voices come out. The room mixes every remote voice in one audio graph (so a
// person's volume can go above 100 %), and the host's engine cannot point an audio graph at a
// chosen speaker. So the graph ends in a stream instead of the default speaker, and one media
// element plays that stream on the chosen speaker (`setSinkId`) at the chosen output level.

type SinkElement = HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };

interface Playback {
  context: AudioContext;
  element: SinkElement;
  stop: () => void;
}

let current: Playback | null = null;

function applySink(element: SinkElement, deviceId: string | null): void {
  if (!element.setSinkId) return;
  element.setSinkId(deviceId ?? '').catch((error: unknown) => {
    logFailure('[voice] the chosen speaker cannot be used; playing on the default one')(error);
    void element.setSinkId?.('').catch(logFailure('[voice] the default speaker cannot be used'));
  });
}

function applyVolume(element: HTMLAudioElement, volume: number): void {
  element.volume = Math.min(1, Math.max(0, (Number.isFinite(volume) ? volume : 100) / 100));
}

/** Starts playback, or waits for the user's next press or key when the page may not play yet. */
function start(element: HTMLAudioElement): () => void {
  let waiting = false;
  const retry = () => {
    window.removeEventListener('pointerdown', retry, true);
    window.removeEventListener('keydown', retry, true);
    waiting = false;
    void element.play().catch(logFailure('[voice] playback could not start'));
  };
  element.play().catch((error: unknown) => {
    if (element.srcObject === null) return;
    logFailure('[voice] playback waits for the next press or key')(error);
    waiting = true;
    window.addEventListener('pointerdown', retry, true);
    window.addEventListener('keydown', retry, true);
  });
  return () => {
    if (!waiting) return;
    window.removeEventListener('pointerdown', retry, true);
    window.removeEventListener('keydown', retry, true);
  };
}

/** The audio graph for a new room; the previous one, if any, is closed. */
export function openPlayback(): AudioContext {
  closePlayback();
  const context = new AudioContext({ latencyHint: 'interactive' });
  const sink = context.createMediaStreamDestination();
  // The room connects every voice to `destination`: hand it the stream's end instead.
  Object.defineProperty(context, 'destination', { configurable: true, get: () => sink });
  const element: SinkElement = new Audio();
  element.dataset.voiceOutput = '';
  element.hidden = true;
  element.srcObject = sink.stream;
  document.body.appendChild(element);
  const settings = useSettingsStore.getState();
  applySink(element, settings.outputDeviceId);
  applyVolume(element, settings.outputVolume);
  const stopStart = start(element);
  const unsubscribe = useSettingsStore.subscribe((state, previous) => {
    if (state.outputDeviceId !== previous.outputDeviceId) applySink(element, state.outputDeviceId);
    if (state.outputVolume !== previous.outputVolume) applyVolume(element, state.outputVolume);
  });
  current = {
    context,
    element,
    stop: () => {
      stopStart();
      unsubscribe();
    },
  };
  return context;
}

/** Ends the current room's playback. */
export function closePlayback(): void {
  const playback = current;
  current = null;
  if (!playback) return;
  playback.stop();
  playback.element.pause();
  playback.element.srcObject = null;
  playback.element.remove();
  void playback.context.close().catch(logFailure('[voice] closing the playback graph failed'));
}
