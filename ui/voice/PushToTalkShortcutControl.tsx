import { useEffect, useRef, useState } from 'react';
import { useT } from '../i18n';
import { isHostBridgePresent } from '../platform/hostBridge';
import { useSettingsStore } from '../state/settingsStore';
import { DEFAULT_PUSH_TO_TALK_SHORTCUT, captureShortcut, displayShortcut, runPushToTalkRegistration } from './pushToTalkShortcut';

/** The shortcut button of push-to-talk: click, then press the combination; Escape alone cancels. */
export function PushToTalkShortcutControl() {
  const t = useT();
  const shortcut = useSettingsStore((state) => state.pushToTalkShortcut);
  const status = useSettingsStore((state) => state.pushToTalkRegistrationStatus);
  const registrationMessage = useSettingsStore((state) => state.pushToTalkRegistrationError);
  const [capturing, setCapturing] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!capturing) return;
    button.current?.focus();
    // Every key goes to the capture while it runs, before the page's own shortcuts see it.
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const result = captureShortcut(event);
      if (result.kind === 'shortcut') {
        useSettingsStore.getState().setPushToTalkShortcut(result.shortcut);
        setCapturing(false);
      } else {
        setMessage(result.message);
        if (result.kind === 'cancelled') setCapturing(false);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [capturing]);

  const note =
    message ??
    (status === 'registered'
      ? t('settings.audio.pushToTalkRegistered')
      : status === 'unsupported' || status === 'error'
        ? registrationMessage
        : null);

  return (
    <div className="voice-settings__shortcut" data-push-to-talk={status}>
      <div className="voice-settings__shortcut-row">
        <button
          ref={button}
          type="button"
          className={`button button--secondary voice-settings__capture${capturing ? ' voice-settings__capture--active' : ''}`}
          data-action="capture-shortcut"
          aria-label={t('settings.audio.pushToTalkLabel')}
          aria-pressed={capturing}
          onClick={() => {
            setMessage(null);
            setCapturing(true);
          }}
          onBlur={() => setCapturing(false)}
        >
          <span className="voice-settings__capture-label">{t('settings.audio.pushToTalkLabel')}</span>
          <strong data-shortcut-display="">
            {capturing ? t('settings.audio.pushToTalkCapture') : displayShortcut(shortcut)}
          </strong>
        </button>
        <button
          type="button"
          className="button button--ghost"
          data-action="default-shortcut"
          onClick={() => {
            useSettingsStore.getState().setPushToTalkShortcut(DEFAULT_PUSH_TO_TALK_SHORTCUT);
            if (isHostBridgePresent()) void runPushToTalkRegistration();
          }}
        >
          {t('settings.audio.pushToTalkReset')}
        </button>
      </div>
      <p className="modal__body">
        {t('settings.audio.pushToTalkDefaultHint', { value: displayShortcut(DEFAULT_PUSH_TO_TALK_SHORTCUT) })}
      </p>
      {note && (
        <p className="modal__body voice-settings__note" role="status" data-shortcut-note="">
          {note}
        </p>
      )}
    </div>
  );
}
