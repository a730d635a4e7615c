import type { MouseEventHandler } from 'react';
import { useT, type TranslationKey } from '../i18n';
import { memberVolume, useSettingsStore } from '../state/settingsStore';
import { toast } from '../state/toastStore';

// The audio entries of a person's menus (the member menu and the voice person menu): how loud
// that person plays on this device and whether only this user hears nothing of them. Both are
// kept per server in the settings; a running session applies them at once.

export interface LocalMuteToasts {
  muted: TranslationKey;
  unmuted: TranslationKey;
}

const MEMBER_MENU_TOASTS: LocalMuteToasts = {
  muted: 'moderation.toast.localMuteEnabled',
  unmuted: 'moderation.toast.localMuteDisabled',
};

export const VOICE_PERSON_MENU_TOASTS: LocalMuteToasts = {
  muted: 'channelSidebar.voice.localMuted',
  unmuted: 'channelSidebar.voice.localUnmuted',
};

export function PersonAudioControls({
  serverId,
  userId,
  label,
  toasts = MEMBER_MENU_TOASTS,
  onMouseEnter,
}: {
  serverId: string;
  userId: string;
  /** The person's name in the toast. */
  label: string;
  /** The local-mute toasts' keys: each menu has its own (same texts today). */
  toasts?: LocalMuteToasts;
  onMouseEnter?: MouseEventHandler<HTMLElement>;
}) {
  const t = useT();
  const volume = useSettingsStore((state) => memberVolume(state, serverId, userId));
  const localMuted = useSettingsStore((state) => state.localMutedUsersByServer[serverId]?.includes(userId) ?? false);

  const flipLocalMute = () => {
    const muted = !localMuted;
    useSettingsStore.getState().setMemberLocallyMuted(serverId, userId, muted);
    toast.success(t(muted ? toasts.muted : toasts.unmuted, { name: label }));
  };

  return (
    <>
      <label className="member-menu__volume" onMouseEnter={onMouseEnter}>
        <span className="member-menu__row" style={{ padding: 0 }}>
          <span>{t('moderation.audio.volume')}</span>
          <span data-person-volume="">{volume}%</span>
        </span>
        <input
          type="range"
          min={0}
          max={200}
          step={1}
          value={volume}
          aria-label={t('moderation.audio.volumeAria')}
          onChange={(event) => useSettingsStore.getState().setMemberVolume(serverId, userId, Number(event.target.value))}
        />
      </label>
      <button
        type="button"
        role="menuitemcheckbox"
        aria-checked={localMuted}
        data-menu="local-mute"
        onMouseEnter={onMouseEnter}
        onClick={flipLocalMute}
      >
        {t('moderation.audio.localMute')} <span>{localMuted ? '✓' : ''}</span>
      </button>
    </>
  );
}
