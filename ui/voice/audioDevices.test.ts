import { afterEach, describe, expect, it, vi } from 'vitest';
import { initialSettings, useSettingsStore } from '../state/settingsStore';
import {
  deviceName,
  meterBarColor,
  meterDiscScale,
  meterLevel,
  refreshAudioDeviceLists,
  type DeviceSource,
} from './audioDevices';

type Listed = Array<{ kind: MediaDeviceKind; deviceId: string; label: string }>;

/** A platform whose device list is `before` until the microphone was opened once, then `after`. */
function platform(before: Listed, after: Listed = before, refuse = false) {
  let granted = false;
  const stop = vi.fn();
  const getUserMedia = vi.fn(async () => {
    if (refuse) throw new DOMException('denied', 'NotAllowedError');
    granted = true;
    return { getTracks: () => [{ stop }] } as unknown as MediaStream;
  });
  const source: DeviceSource = { enumerateDevices: async () => (granted ? after : before), getUserMedia };
  return { source, stop, getUserMedia };
}

const mic = (deviceId: string, label = '') => ({ kind: 'audioinput' as const, deviceId, label });
const speaker = (deviceId: string, label = '') => ({ kind: 'audiooutput' as const, deviceId, label });

afterEach(() => useSettingsStore.setState(initialSettings));

describe('audio device lists', () => {
  it.each([
    {
      name: 'named microphones need no request',
      before: [mic('m1', 'Desk mic'), speaker('s1', 'Headset'), { kind: 'videoinput' as const, deviceId: 'c', label: 'Cam' }],
      after: [],
      refuse: false,
      asked: false,
      inputs: ['Desk mic'],
      outputs: ['Headset'],
    },
    {
      name: 'hidden names: one request, stopped at once, then the named list',
      before: [mic('m1'), speaker('s1')],
      after: [mic('m1', 'Desk mic'), speaker('s1', 'Headset')],
      refuse: false,
      asked: true,
      inputs: ['Desk mic'],
      outputs: ['Headset'],
    },
    {
      name: 'no microphone at all: asked, and a refusal keeps the first list',
      before: [speaker('s1', 'Headset')],
      after: [],
      refuse: true,
      asked: true,
      inputs: [],
      outputs: ['Headset'],
    },
  ])('$name', async ({ before, after, refuse, asked, inputs, outputs }) => {
    const { source, stop, getUserMedia } = platform(before, after, refuse);
    const onAccess = vi.fn();
    const lists = await refreshAudioDeviceLists(source, onAccess);
    expect(onAccess).toHaveBeenCalledTimes(asked ? 1 : 0);
    expect(getUserMedia).toHaveBeenCalledTimes(asked ? 1 : 0);
    expect(stop).toHaveBeenCalledTimes(asked && !refuse ? 1 : 0);
    expect(lists.inputs.map((device) => device.label)).toEqual(inputs);
    expect(lists.outputs.map((device) => device.label)).toEqual(outputs);
  });

  it('puts an unplugged microphone or speaker back to the default and keeps one still there', async () => {
    useSettingsStore.setState({ micDeviceId: 'usb-mic', outputDeviceId: 'usb-speaker' });
    await refreshAudioDeviceLists(platform([mic('usb-mic', 'USB'), speaker('usb-speaker', 'USB')]).source, () => {});
    expect(useSettingsStore.getState()).toMatchObject({ micDeviceId: 'usb-mic', outputDeviceId: 'usb-speaker' });

    await refreshAudioDeviceLists(platform([mic('built-in', 'Built-in'), speaker('usb-speaker', 'USB')]).source, () => {});
    expect(useSettingsStore.getState()).toMatchObject({ micDeviceId: null, outputDeviceId: 'usb-speaker' });

    await refreshAudioDeviceLists(platform([mic('built-in', 'Built-in'), speaker('hdmi', 'HDMI')]).source, () => {});
    expect(useSettingsStore.getState()).toMatchObject({ micDeviceId: null, outputDeviceId: null });
  });

  it('passes a failed listing on and leaves the choices alone', async () => {
    useSettingsStore.setState({ micDeviceId: 'usb-mic' });
    const source: DeviceSource = {
      enumerateDevices: () => Promise.reject(new Error('no devices')),
      getUserMedia: () => Promise.reject(new Error('unused')),
    };
    await expect(refreshAudioDeviceLists(source, () => {})).rejects.toThrow('no devices');
    expect(useSettingsStore.getState().micDeviceId).toBe('usb-mic');
  });

  it('names an unnamed device by the first 8 characters of its id', () => {
    const unnamed = (id: string) => `Microphone ${id}`;
    expect(deviceName({ deviceId: '0123456789abcdef', label: '  ' }, unnamed)).toBe('Microphone 01234567');
    expect(deviceName({ deviceId: '0123456789abcdef', label: 'Desk mic' }, unnamed)).toBe('Desk mic');
  });
});

describe('microphone level meter', () => {
  it.each([
    { bins: [], level: 0 },
    { bins: [10, 30], level: 50 },
    { bins: [255, 255], level: 100 },
  ])('mean magnitude of $bins reads as $level', ({ bins, level }) => {
    expect(meterLevel(bins)).toBe(level);
  });

  it('lights bars up to the level in three shades and scales the disc from a quarter', () => {
    const colours = Array.from({ length: 20 }, (_, index) => meterBarColor(index, 90));
    expect(colours.slice(0, 12).every((colour) => colour === '#4b8eff')).toBe(true);
    expect(colours.slice(12, 17).every((colour) => colour === '#8fb7ff')).toBe(true);
    expect(colours.slice(17, 18)).toEqual(['#d5e4ff']);
    expect(colours.slice(18)).toEqual(['#3f4147', '#3f4147']);
    expect(meterBarColor(0, 0)).toBe('#3f4147');
    expect(meterDiscScale(0)).toBe(0.25);
    expect(meterDiscScale(75)).toBe(0.75);
  });
});
