import { useCallback, useEffect, useRef, useState } from 'react';
import { useT } from '../i18n';
import { logFailure } from '../state/failureLog';
import { useSettingsStore, type LocalePreference, type VoiceActivationMode } from '../state/settingsStore';
import { toast } from '../state/toastStore';
import {
  METER_BARS,
  deviceName,
  meterBarColor,
  meterDiscScale,
  meterLevel,
  refreshAudioDeviceLists,
  type AudioDevice,
  type AudioDeviceLists,
  type DeviceSource,
} from './audioDevices';
import { PushToTalkShortcutControl } from './PushToTalkShortcutControl';
import './voiceSettings.css';

/** The lists are read again this long after a microphone test starts (names appear once granted). */
const TEST_RELIST_MS = 900;

function platformDevices(): (DeviceSource & EventTarget) | null {
  const devices = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
  return devices && typeof devices.enumerateDevices === 'function' ? devices : null;
}

/** The microphone and speaker lists, read at once, on every device change, and when asked. */
function useAudioDevices(): { lists: AudioDeviceLists | null; accessPending: boolean; refresh: () => void } {
  const t = useT();
  const [lists, setLists] = useState<AudioDeviceLists | null>(null);
  const [accessPending, setAccessPending] = useState(false);
  const mounted = useRef(true);

  const refresh = useCallback(() => {
    const source = platformDevices();
    if (!source) {
      setLists({ inputs: [], outputs: [] });
      return;
    }
    refreshAudioDeviceLists(source, () => mounted.current && setAccessPending(true)).then(
      (next) => {
        if (!mounted.current) return;
        setAccessPending(false);
        setLists(next);
      },
      (error: unknown) => {
        logFailure('[voice] the audio devices could not be listed')(error);
        if (!mounted.current) return;
        setAccessPending(false);
        setLists((current) => current ?? { inputs: [], outputs: [] });
        toast.error(t('settings.toast.devicesReadFailed'));
      },
    );
  }, [t]);

  useEffect(() => {
    mounted.current = true;
    refresh();
    const source = platformDevices();
    source?.addEventListener('devicechange', refresh);
    return () => {
      mounted.current = false;
      source?.removeEventListener('devicechange', refresh);
    };
  }, [refresh]);

  return { lists, accessPending, refresh };
}

/** The microphone test: the level 0..100 of the chosen microphone while `running`, else 0. */
function useMicrophoneLevel(running: boolean, deviceId: string | null): number {
  const [level, setLevel] = useState(0);
  useEffect(() => {
    if (!running) return;
    let stopped = false;
    let frame = 0;
    let stream: MediaStream | null = null;
    let context: AudioContext | null = null;
    const audio: MediaTrackConstraints | boolean = deviceId ? { deviceId: { exact: deviceId } } : true;
    const devices = platformDevices();
    if (!devices) return;
    devices
      .getUserMedia({ audio })
      .then((opened) => {
        if (stopped) {
          opened.getTracks().forEach((track) => track.stop());
          return;
        }
        stream = opened;
        context = new AudioContext();
        const analyser = context.createAnalyser();
        analyser.fftSize = 256;
        context.createMediaStreamSource(opened).connect(analyser);
        const bins = new Uint8Array(analyser.frequencyBinCount);
        const tick = () => {
          analyser.getByteFrequencyData(bins);
          setLevel(meterLevel(bins));
          frame = requestAnimationFrame(tick);
        };
        frame = requestAnimationFrame(tick);
      })
      // The meter simply stays at 0 when the microphone cannot be opened.
      .catch(logFailure('[voice] the microphone test could not open the microphone'));
    return () => {
      stopped = true;
      cancelAnimationFrame(frame);
      stream?.getTracks().forEach((track) => track.stop());
      if (context) void context.close().catch(logFailure('[voice] closing the microphone test failed'));
      setLevel(0);
    };
  }, [running, deviceId]);
  return level;
}

function LevelMeter({ level }: { level: number }) {
  const shown = Math.round(level);
  return (
    <div className="voice-meter" data-mic-level={shown}>
      <span className="voice-meter__disc" style={{ transform: `scale(${meterDiscScale(level)})` }} aria-hidden="true" />
      <span className="voice-meter__bars" aria-hidden="true">
        {Array.from({ length: METER_BARS }, (_, index) => (
          <span key={index} className="voice-meter__bar" style={{ background: meterBarColor(index, level) }} />
        ))}
      </span>
      <span className="voice-meter__value">{shown}%</span>
    </div>
  );
}

function DevicePicker({
  name,
  label,
  devices,
  value,
  unnamedKey,
  onChange,
}: {
  name: string;
  label: string;
  devices: readonly AudioDevice[];
  value: string | null;
  unnamedKey: string;
  onChange: (deviceId: string | null) => void;
}) {
  const t = useT();
  return (
    <label className="sidebar-form__field">
      <span>{label}</span>
      <select name={name} value={value ?? ''} onChange={(event) => onChange(event.target.value || null)}>
        <option value="">{t('common.default')}</option>
        {devices.map((device) => (
          <option key={device.deviceId} value={device.deviceId}>
            {deviceName(device, (id) => t(unnamedKey, { id }))}
          </option>
        ))}
      </select>
    </label>
  );
}

function Slider({
  name,
  label,
  value,
  max,
  onChange,
}: {
  name: string;
  label: string;
  value: number;
  max: number;
  onChange: (value: number) => void;
}) {
  return (
    <label className="sidebar-form__field voice-settings__slider">
      <span>{label}</span>
      <input
        type="range"
        name={name}
        min={0}
        max={max}
        step={1}
        value={value}
        onChange={(event) => {
          const next = Number(event.target.value);
          if (Number.isFinite(next)) onChange(Math.min(max, Math.max(0, Math.round(next))));
        }}
      />
    </label>
  );
}

const MODES: Array<{ mode: VoiceActivationMode; label: string }> = [
  { mode: 'open-mic', label: 'settings.audio.voiceMode.openMic' },
  { mode: 'push-to-talk', label: 'settings.audio.voiceMode.pushToTalk' },
];

/** The "Voice & video" tab of the settings window. */
export function VoiceSettingsTab() {
  const t = useT();
  const settings = useSettingsStore();
  const { lists, accessPending, refresh } = useAudioDevices();
  const [testing, setTesting] = useState(false);
  const level = useMicrophoneLevel(testing, settings.micDeviceId);

  useEffect(() => {
    if (!testing) return;
    const timer = setTimeout(refresh, TEST_RELIST_MS);
    return () => clearTimeout(timer);
  }, [testing, refresh]);

  // Before access is granted the platform may list a device without an id: nothing to choose.
  const inputs = (lists?.inputs ?? []).filter((device) => device.deviceId !== '');
  const outputs = (lists?.outputs ?? []).filter((device) => device.deviceId !== '');

  return (
    <div data-settings-tab="audio" className="voice-settings">
      <header className="settings-window__header">
        <p className="modal__kicker">{t('settings.audio.kicker')}</p>
        <h3>{t('settings.audio.title')}</h3>
        <p className="modal__body">{t('settings.audio.subtitle')}</p>
      </header>

      <section className="settings-window__section" data-voice-settings="language">
        <strong>{t('settings.audio.localeTitle')}</strong>
        <p className="modal__body">{t('settings.audio.localeSubtitle')}</p>
        <label className="sidebar-form__field">
          <span>{t('settings.audio.localeLabel')}</span>
          <select
            name="language"
            value={settings.localePreference}
            onChange={(event) => settings.setLocalePreference(event.target.value as LocalePreference)}
          >
            <option value="system">{t('settings.audio.locale.system')}</option>
            <option value="tr">{t('settings.audio.locale.tr')}</option>
            <option value="en">{t('settings.audio.locale.en')}</option>
          </select>
        </label>
      </section>

      <section className="settings-window__section" data-voice-settings="mode">
        <strong>{t('settings.audio.voiceModeTitle')}</strong>
        <p className="modal__body">{t('settings.audio.voiceModeSubtitle')}</p>
        <div className="voice-settings__modes" role="radiogroup" aria-label={t('settings.audio.voiceModeTitle')}>
          {MODES.map(({ mode, label }) => (
            <button
              key={mode}
              type="button"
              role="radio"
              aria-checked={settings.voiceActivationMode === mode}
              className={`button ${settings.voiceActivationMode === mode ? 'button--primary' : 'button--secondary'}`}
              data-voice-mode={mode}
              onClick={() => settings.setVoiceActivationMode(mode)}
            >
              {t(label)}
            </button>
          ))}
        </div>
        {settings.voiceActivationMode === 'push-to-talk' && <PushToTalkShortcutControl />}
      </section>

      <section className="settings-window__section" data-voice-settings="input">
        <strong>{t('settings.audio.inputTitle')}</strong>
        <p className="modal__body">{t('settings.audio.inputSubtitle')}</p>
        <button
          type="button"
          className="button button--secondary"
          data-action="test-microphone"
          aria-pressed={testing}
          onClick={() => setTesting((running) => !running)}
        >
          {t(testing ? 'settings.audio.stopMicTest' : 'settings.audio.testMic')}
        </button>
        {accessPending && <p className="modal__body">{t('settings.audio.inputAccessPending')}</p>}
        <DevicePicker
          name="microphone"
          label={t('settings.audio.inputDevice')}
          devices={inputs}
          value={settings.micDeviceId}
          unnamedKey="settings.audio.deviceLabelMic"
          onChange={(deviceId) => {
            setTesting(false);
            settings.setMicDeviceId(deviceId);
          }}
        />
        {lists !== null && inputs.length === 0 && <p className="modal__body">{t('settings.audio.inputMissing')}</p>}
        <LevelMeter level={level} />
        <Slider
          name="inputGain"
          label={t('settings.audio.inputGain', { value: String(settings.inputGain) })}
          value={settings.inputGain}
          max={200}
          onChange={settings.setInputGain}
        />
      </section>

      <section className="settings-window__section" data-voice-settings="output">
        <strong>{t('settings.audio.outputTitle')}</strong>
        <p className="modal__body">{t('settings.audio.outputSubtitle')}</p>
        <DevicePicker
          name="speaker"
          label={t('settings.audio.outputDevice')}
          devices={outputs}
          value={settings.outputDeviceId}
          unnamedKey="settings.audio.deviceLabelSpeaker"
          onChange={settings.setOutputDeviceId}
        />
        <Slider
          name="outputVolume"
          label={t('settings.audio.outputGain', { value: String(settings.outputVolume) })}
          value={settings.outputVolume}
          max={100}
          onChange={settings.setOutputVolume}
        />
      </section>

      <section className="settings-window__row" data-voice-settings="noise">
        <div>
          <strong>{t('settings.audio.noiseSuppressionTitle')}</strong>
          <p className="modal__body">{t('settings.audio.noiseSuppressionSubtitle')}</p>
        </div>
        <button
          type="button"
          role="switch"
          className="settings-switch"
          aria-label={t('settings.audio.noiseSuppressionTitle')}
          aria-checked={settings.noiseSuppressionEnabled}
          data-switch="noise-suppression"
          onClick={() => settings.setNoiseSuppressionEnabled(!settings.noiseSuppressionEnabled)}
        >
          <span className="settings-switch__knob" />
        </button>
      </section>
    </div>
  );
}
