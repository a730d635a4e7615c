import { useSettingsStore } from '../state/settingsStore';

// The microphone and speaker lists of the audio settings: read from the platform, with one
// microphone request when the names are hidden, and a chosen device that went away falls back
// to the default.

export interface AudioDevice {
  deviceId: string;
  label: string;
}

export interface AudioDeviceLists {
  inputs: AudioDevice[];
  outputs: AudioDevice[];
}

/** What the lists need of the platform's media devices. */
export interface DeviceSource {
  enumerateDevices(): Promise<Array<Pick<MediaDeviceInfo, 'kind' | 'deviceId' | 'label'>>>;
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
}

function split(list: Array<Pick<MediaDeviceInfo, 'kind' | 'deviceId' | 'label'>>): AudioDeviceLists {
  const pick = (kind: MediaDeviceKind) =>
    list.filter((device) => device.kind === kind).map((device) => ({ deviceId: device.deviceId, label: device.label }));
  return { inputs: pick('audioinput'), outputs: pick('audiooutput') };
}

/** No microphone, or none with a name: the platform hides names until the microphone was granted. */
export function needsMicrophoneAccess(inputs: readonly AudioDevice[]): boolean {
  return inputs.length === 0 || inputs.every((device) => device.label.trim() === '');
}

/**
 * Lists the devices; when the names are hidden, opens the microphone once (and stops it at once)
 * and lists again. `onAccessRequest` is told before that request. A refused microphone keeps the
 * first list; a failed listing rejects.
 */
export async function readAudioDevices(source: DeviceSource, onAccessRequest: () => void): Promise<AudioDeviceLists> {
  const first = split(await source.enumerateDevices());
  if (!needsMicrophoneAccess(first.inputs)) return first;
  onAccessRequest();
  let stream: MediaStream;
  try {
    stream = await source.getUserMedia({ audio: true });
  } catch {
    // Refused or no microphone at all: the list stays as the platform gave it.
    return first;
  }
  stream.getTracks().forEach((track) => track.stop());
  return split(await source.enumerateDevices());
}

/** The choice to keep: null (the default) when the chosen device is no longer listed. */
export function keptChoice(chosen: string | null, devices: readonly AudioDevice[]): string | null {
  if (chosen === null) return null;
  return devices.some((device) => device.deviceId === chosen) ? chosen : null;
}

/** A device's name, or the kind's numbered text with the first 8 characters of its id. */
export function deviceName(device: AudioDevice, unnamed: (id: string) => string): string {
  return device.label.trim() || unnamed(device.deviceId.slice(0, 8));
}

// ---- the level meter ----

export const METER_BARS = 20;

/** The level 0..100 of one analyser frame: the mean magnitude (0..255) times 2.5. */
export function meterLevel(magnitudes: ArrayLike<number>): number {
  if (magnitudes.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < magnitudes.length; i += 1) sum += magnitudes[i];
  return Math.min(100, (sum / magnitudes.length) * 2.5);
}

export function meterDiscScale(level: number): number {
  return Math.max(0.25, 0.25 + level / 150);
}

/** Bar `index` (from 0) of 20: lit above its share of the level, brighter towards the top. */
export function meterBarColor(index: number, level: number): string {
  if (level <= (index / METER_BARS) * 100) return '#3f4147';
  if (index < 12) return '#4b8eff';
  if (index < 17) return '#8fb7ff';
  return '#d5e4ff';
}

// ---- the stored choices ----

/** Reads the lists and puts a chosen microphone or speaker that is gone back to the default. */
export async function refreshAudioDeviceLists(source: DeviceSource, onAccessRequest: () => void): Promise<AudioDeviceLists> {
  const lists = await readAudioDevices(source, onAccessRequest);
  const settings = useSettingsStore.getState();
  const mic = keptChoice(settings.micDeviceId, lists.inputs);
  if (mic !== settings.micDeviceId) settings.setMicDeviceId(mic);
  const speaker = keptChoice(settings.outputDeviceId, lists.outputs);
  if (speaker !== settings.outputDeviceId) settings.setOutputDeviceId(speaker);
  return lists;
}
