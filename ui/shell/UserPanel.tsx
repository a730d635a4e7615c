import { lazy, Suspense, useEffect, useRef, useState, type ReactNode } from 'react';
import { LoadFailure } from '../messaging/LoadFailure';
import { setPresencePreference } from '../api/presence';
import { useT } from '../i18n';
import { LatencyIndicator } from '../realtime/LatencyIndicator';
import { useAuthStore } from '../state/authStore';
import { logFailure } from '../state/failureLog';
import { useProfileStore } from '../state/memberCardStore';
import { usePresenceStore } from '../state/presenceStore';
import { useRealtimeStore } from '../state/realtimeStore';
import { useServerStore } from '../state/serverStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import { ownShownPresence, type Presence } from '../state/records';
import { initialOf, onSettingsWindowRequest, type SettingsTab } from './settingsTabs';

// The settings window is only needed once the user opens it: its code loads then.
const SettingsWindow = lazy(() => import('./SettingsWindow').then((module) => ({ default: module.SettingsWindow })));

/** The panel's presence menu, in this order, with its fixed labels. */
export const PRESENCE_OPTIONS: ReadonlyArray<{ value: Presence; label: string }> = [
  { value: 'online', label: 'Çevrim içi' },
  { value: 'idle', label: 'Dışarıda' },
  { value: 'dnd', label: 'Meşgul' },
  { value: 'offline', label: 'Çevrim dışı' },
];

const STATUS_LOOK: Record<string, { key: string; colour: string }> = {
  online: { key: 'presence.online', colour: '#7bd3ff' },
  idle: { key: 'presence.idle', colour: '#f6c760' },
  dnd: { key: 'presence.dnd', colour: '#ff8f8f' },
};
const OFFLINE_LOOK = { key: 'presence.offline', colour: '#8e97ab' };

export function statusLook(status: string): { key: string; colour: string } {
  return STATUS_LOOK[status] ?? OFFLINE_LOOK;
}

function useOutsideClose(open: boolean, ref: React.RefObject<HTMLElement | null>, close: () => void): void {
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('mousedown', onPress);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onPress);
      window.removeEventListener('keydown', onKey);
    };
  }, [open, ref, close]);
}

/**
 * Who is signed in, their presence and the way to their settings, at the bottom of the channel
 * column. `voiceControls` is where the voice session's controls go while one runs.
 */
export function UserPanel({ voiceControls }: { voiceControls?: ReactNode }) {
  const t = useT();
  const user = useAuthStore((state) => state.user);
  const preference = usePresenceStore((state) => state.preference);
  const saving = usePresenceStore((state) => state.saving);
  const hubStatus = useRealtimeStore((state) => state.status);
  const [menuOpen, setMenuOpen] = useState(false);
  const [settingsTab, setSettingsTab] = useState<SettingsTab | null>(null);
  const presenceRef = useRef<HTMLDivElement>(null);
  useOutsideClose(menuOpen, presenceRef, () => setMenuOpen(false));
  useEffect(() => onSettingsWindowRequest(setSettingsTab), []);

  if (!user) return null;
  const shown = ownShownPresence(preference, hubStatus);
  const look = statusLook(shown);
  const name = user.displayName?.trim() || user.username;

  // The full profile card, the one other people's names open, with the server on screen.
  const openOwnProfile = () => {
    const serverId = useWorkspaceStore.getState().activeWorkspace === 'server' ? useServerStore.getState().activeServerId : null;
    useProfileStore.getState().openProfile({ userId: user.id, serverId });
  };

  const choose = (value: Presence) => {
    setMenuOpen(false);
    void setPresencePreference(value).catch(logFailure('[presence] saving the choice failed'));
  };

  return (
    <section className="user-panel" data-user-panel="" data-presence={shown}>
      {voiceControls}
      <div className="user-panel__identity">
        <button
          type="button"
          className="user-panel__avatar"
          aria-label="Profili aç"
          title="Profili aç"
          data-action="open-own-profile"
          onClick={openOwnProfile}
        >
          {user.avatarUrl ? <img src={user.avatarUrl} alt="" /> : <span>{initialOf(user)}</span>}
          <span className="user-panel__dot" style={{ background: look.colour }} title={t(look.key)} />
        </button>
        <button
          type="button"
          className="user-panel__name"
          data-action="open-profile-settings"
          onClick={() => setSettingsTab('profile')}
        >
          <strong>{name}</strong>
          <span>@{user.username}</span>
        </button>
        <LatencyIndicator />
      </div>
      <div className="user-panel__row">
        <div className="user-panel__presence" ref={presenceRef}>
          <button
            type="button"
            className="user-panel__presence-button"
            data-action="presence-menu"
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            style={{ color: look.colour }}
            onClick={() => setMenuOpen((open) => !open)}
          >
            <span className="user-panel__dot user-panel__dot--inline" style={{ background: look.colour }} />
            <span data-presence-text="">{saving ? 'Kaydediliyor...' : t(look.key)}</span>
          </button>
          {menuOpen && (
            <div className="user-panel__menu sidebar-menu" role="menu">
              {PRESENCE_OPTIONS.map((option) => (
                <button
                  key={option.value}
                  type="button"
                  role="menuitemradio"
                  aria-checked={preference === option.value}
                  data-presence-option={option.value}
                  onClick={() => choose(option.value)}
                >
                  <span
                    className="user-panel__dot user-panel__dot--inline"
                    style={{ background: statusLook(option.value).colour }}
                  />
                  {option.label}
                </button>
              ))}
            </div>
          )}
        </div>
        <div className="user-panel__tools">
          <button type="button" aria-label="Profil" title="Profil" onClick={() => setSettingsTab('profile')}>
            ☺
          </button>
          <button
            type="button"
            aria-label="Ayarlar"
            title="Ayarlar"
            data-action="open-settings"
            onClick={() => setSettingsTab('audio')}
          >
            ⚙
          </button>
          <button
            type="button"
            aria-label="Çıkış yap"
            title="Çıkış yap"
            data-action="sign-out"
            onClick={() => void useAuthStore.getState().logout().catch(logFailure('[auth] sign-out failed'))}
          >
            {/* Drawn, not a character: the power sign is missing from the fonts a Linux desktop ships. */}
            <svg className="user-panel__icon" viewBox="0 0 16 16" aria-hidden="true">
              <path d="M8 1.75v5.5M4.6 3.9a5.25 5.25 0 1 0 6.8 0" />
            </svg>
          </button>
        </div>
      </div>
      {settingsTab && (
        <LoadFailure>
          <Suspense fallback={null}>
            <SettingsWindow startTab={settingsTab} onClose={() => setSettingsTab(null)} />
          </Suspense>
        </LoadFailure>
      )}
    </section>
  );
}
