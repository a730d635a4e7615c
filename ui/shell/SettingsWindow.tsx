import { useEffect, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import { uploadThroughSession } from '../api/upload';
import { userApi } from '../api/userApi';
import { Modal } from '../communities/ChannelDialogs';
import { formatDate, useT } from '../i18n';
import { isHostBridgePresent } from '../platform/hostBridge';
import { checkForAppUpdate, installAppUpdate, type AppUpdateInfo } from '../platform/hostCommands';
import { launchAtLogin } from '../platform/hostFacilities';
import { BlockedUsers } from '../social/BlockedUsers';
import { useAuthStore } from '../state/authStore';
import { selectMember, useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { VoiceSettingsTab } from '../voice/VoiceSettingsTab';
import { initialOf, shownSettingsTab, updateSummary, type SettingsTab } from './settingsTabs';
import './settingsWindow.css';

const APP_VERSION = '0.1.4';
const MAX_DISPLAY_NAME_LENGTH = 64;
const AVATAR_TYPES = 'image/png,image/jpeg,image/webp';

function TabHeader({ kicker, title, subtitle }: { kicker: string; title: string; subtitle?: string }) {
  const t = useT();
  return (
    <header className="settings-window__header">
      <p className="modal__kicker">{t(kicker)}</p>
      <h3>{t(title)}</h3>
      {subtitle && <p className="modal__body">{t(subtitle)}</p>}
    </header>
  );
}

function Switch({
  label,
  checked,
  disabled,
  onChange,
  name,
}: {
  label: string;
  checked: boolean;
  disabled: boolean;
  onChange: (value: boolean) => void;
  name: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      className="settings-switch"
      aria-label={label}
      aria-checked={checked}
      aria-pressed={checked}
      data-switch={name}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span className="settings-switch__knob" />
    </button>
  );
}

function ProfileTab() {
  const t = useT();
  const user = useAuthStore((state) => state.user);
  const [displayName, setDisplayName] = useState(user?.displayName ?? '');
  const [saving, setSaving] = useState(false);
  const [avatarBusy, setAvatarBusy] = useState(false);
  const [directSaving, setDirectSaving] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  useEffect(() => setDisplayName(user?.displayName ?? ''), [user?.displayName]);
  if (!user) return null;

  const store = (fields: { displayName?: string; avatarUrl?: string | null }) =>
    useAuthStore.getState().updateUser({ displayName: fields.displayName, avatarUrl: fields.avatarUrl ?? null });

  const upload = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const file = input.files?.[0];
    if (!file) return;
    setAvatarBusy(true);
    try {
      store(await uploadThroughSession(file, userApi.createAvatarUploadSession, userApi.finalizeAvatarUpload));
      toast.success(t('settings.toast.avatarUpdated'));
    } catch (error) {
      toast.error(describeApiError(error, 'settings.toast.avatarUpdateFailed'));
    } finally {
      setAvatarBusy(false);
      input.value = '';
    }
  };

  const removeAvatar = async () => {
    setAvatarBusy(true);
    try {
      store(await userApi.deleteAvatar());
      toast.success(t('settings.toast.avatarRemoved'));
    } catch (error) {
      toast.error(describeApiError(error, 'settings.toast.avatarRemoveFailed'));
    } finally {
      setAvatarBusy(false);
    }
  };

  const save = async () => {
    const trimmed = displayName.trim();
    if (saving || trimmed === '') return;
    setSaving(true);
    try {
      store(await userApi.updateMe({ displayName: trimmed }));
      toast.success(t('settings.toast.profileUpdated'));
    } catch (error) {
      toast.error(describeApiError(error, 'settings.toast.profileUpdateFailed'));
    } finally {
      setSaving(false);
    }
  };

  const changeDirectMessages = async (allow: boolean) => {
    setDirectSaving(true);
    try {
      const answer = await userApi.updateMe({ allowDirectMessagesFromNonFriends: allow });
      const stored = answer?.allowDirectMessagesFromNonFriends ?? allow;
      useAuthStore.getState().updateUser({ allowDirectMessagesFromNonFriends: stored });
      toast.success(t(stored ? 'settings.toast.directMessagesEnabled' : 'settings.toast.directMessagesDisabled'));
    } catch (error) {
      toast.error(describeApiError(error, 'settings.toast.directMessagesFailed'));
    } finally {
      setDirectSaving(false);
    }
  };

  return (
    <div data-settings-tab="profile">
      <TabHeader kicker="settings.profile.kicker" title="settings.profile.title" subtitle="settings.profile.subtitle" />
      <div className="settings-window__identity">
        <span className="settings-window__avatar">{user.avatarUrl ? <img src={user.avatarUrl} alt="" /> : initialOf(user)}</span>
        <div>
          <strong>{user.displayName || user.username}</strong>
          <span>@{user.username}</span>
        </div>
        <input
          ref={fileInput}
          type="file"
          hidden
          accept={AVATAR_TYPES}
          name="avatarFile"
          onChange={(event) => void upload(event)}
        />
        <button
          type="button"
          className="button button--secondary"
          disabled={avatarBusy}
          onClick={() => fileInput.current?.click()}
        >
          {t(avatarBusy ? 'common.loading' : 'settings.profile.uploadAvatar')}
        </button>
        <button
          type="button"
          className="button button--ghost"
          disabled={avatarBusy || !user.avatarUrl}
          onClick={() => void removeAvatar()}
        >
          {t('settings.profile.removeAvatar')}
        </button>
      </div>
      <label className="sidebar-form__field">
        <span>{t('login.field.displayName')}</span>
        <input
          name="displayName"
          value={displayName}
          maxLength={MAX_DISPLAY_NAME_LENGTH}
          onChange={(event) => setDisplayName(event.target.value.slice(0, MAX_DISPLAY_NAME_LENGTH))}
        />
      </label>
      <div className="modal__actions">
        <button
          type="button"
          className="button button--primary"
          data-action="save-profile"
          disabled={saving || displayName.trim() === ''}
          onClick={() => void save()}
        >
          {t(saving ? 'settings.profile.saving' : 'settings.profile.save')}
        </button>
      </div>
      <section className="settings-window__row">
        <div>
          <strong>{t('settings.profile.directMessagesTitle')}</strong>
          <p className="modal__body">{t('settings.profile.directMessagesSubtitle')}</p>
        </div>
        <Switch
          name="directMessages"
          label={t('settings.profile.directMessagesTitle')}
          checked={user.allowDirectMessagesFromNonFriends}
          disabled={directSaving}
          onChange={(value) => void changeDirectMessages(value)}
        />
      </section>
      <BlockedUsers />
    </div>
  );
}

function ServerTab({ serverId }: { serverId: string }) {
  const t = useT();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const member = useServerStore((state) => (userId ? selectMember(state, serverId, userId) : undefined));
  const serverName = useServerStore((state) => state.servers.find((server) => server.id === serverId)?.name ?? '');
  const [saving, setSaving] = useState(false);
  const enabled = member?.mentionsEnabled ?? true;

  // The switch moves at once; the service's answer settles it, and a failure puts the old value back.
  const change = async (value: boolean) => {
    if (!userId) return;
    setSaving(true);
    useServerStore.getState().updateMemberMentionsEnabled(serverId, userId, value);
    try {
      const answer = await serverApi.updateOwnMentionPreference(serverId, value);
      useServerStore.getState().updateMemberMentionsEnabled(serverId, userId, answer?.mentionsEnabled ?? value);
    } catch (error) {
      useServerStore.getState().updateMemberMentionsEnabled(serverId, userId, !value);
      toast.error(describeApiError(error, 'settings.toast.serverMentionsFailed'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div data-settings-tab="server">
      <header className="settings-window__header">
        <p className="modal__kicker">{t('settings.server.kicker')}</p>
        <h3 data-server-preferences-name>{serverName}</h3>
      </header>
      <div className="settings-window__row">
        <div>
          <strong>{t('settings.server.mentionsTitle')}</strong>
          <p className="modal__body">{t('settings.server.mentionsSubtitle')}</p>
        </div>
        <Switch
          name="mentions"
          label={t('settings.server.mentionsTitle')}
          checked={enabled}
          disabled={saving || !member}
          onChange={(value) => void change(value)}
        />
      </div>
    </div>
  );
}

function AppTab() {
  const t = useT();
  const inHost = isHostBridgePresent();
  const [autostart, setAutostart] = useState(false);
  const [autostartRead, setAutostartRead] = useState(false);
  const [autostartSaving, setAutostartSaving] = useState(false);
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [update, setUpdate] = useState<AppUpdateInfo | null>(null);

  useEffect(() => {
    if (!inHost) return;
    let current = true;
    launchAtLogin.isEnabled().then(
      (value) => {
        if (!current) return;
        setAutostart(Boolean(value));
        setAutostartRead(true);
      },
      () => {
        if (!current) return;
        toast.error(t('settings.toast.autostartFailed'));
        setAutostart(false);
        setAutostartRead(true);
      },
    );
    return () => {
      current = false;
    };
  }, [inHost, t]);

  const toggleAutostart = async (value: boolean) => {
    setAutostartSaving(true);
    try {
      await (value ? launchAtLogin.enable() : launchAtLogin.disable());
      setAutostart(value);
      toast.success(t(value ? 'settings.toast.autostartEnabled' : 'settings.toast.autostartDisabled'));
    } catch {
      toast.error(t('settings.toast.autostartFailed'));
    } finally {
      setAutostartSaving(false);
    }
  };

  const check = async () => {
    if (!inHost) {
      toast.info(t('settings.toast.updaterUnavailable'));
      return;
    }
    setChecking(true);
    try {
      const found = await checkForAppUpdate();
      if (found) {
        setUpdate(found);
        toast.info(t('settings.toast.updateReady', { version: found.version }));
      } else {
        toast.success(t('settings.toast.updateAlreadyCurrent'));
      }
    } catch {
      // The host's own sentence is not for the user; the fixed text is.
      toast.error(t('settings.toast.updateCheckFailed'));
    } finally {
      setChecking(false);
    }
  };

  const install = async () => {
    if (!update) return;
    setInstalling(true);
    toast.info(t('settings.toast.updateInstallStarting', { version: update.version }));
    try {
      await installAppUpdate();
    } catch {
      toast.error(t('settings.toast.updateInstallFailed'));
      setInstalling(false);
    }
  };

  const published = (value: string) => {
    const formatted = formatDate(value);
    return t('settings.updates.publishedAt', { value: formatted || value });
  };

  return (
    <div data-settings-tab="app">
      <TabHeader kicker="settings.app.kicker" title="settings.app.title" subtitle="settings.app.subtitle" />
      <section className="settings-window__row">
        <div>
          <strong>{t('settings.app.autostartTitle')}</strong>
          <p className="modal__body">{t(inHost ? 'settings.app.autostartSubtitle' : 'settings.app.autostartUnavailable')}</p>
        </div>
        <Switch
          name="autostart"
          label={t('settings.app.autostartTitle')}
          checked={autostart}
          disabled={!inHost || !autostartRead || autostartSaving}
          onChange={(value) => void toggleAutostart(value)}
        />
      </section>
      <section className="settings-window__section">
        <strong>{t('settings.profile.updatesTitle')}</strong>
        <p className="modal__body">
          {t('settings.profile.currentVersion', { version: APP_VERSION })}{' '}
          {t(inHost ? 'settings.profile.updatesConfigured' : 'settings.profile.updatesNotConfigured')}
        </p>
        <button
          type="button"
          className="button button--secondary"
          data-action="check-updates"
          disabled={checking || installing}
          onClick={() => void check()}
        >
          {t(checking ? 'settings.profile.checkingUpdates' : 'settings.profile.checkUpdates')}
        </button>
        {update && (
          <div className="settings-window__update" data-update={update.version}>
            <strong>{t('settings.profile.availableUpdate', { version: update.version })}</strong>
            <span>{updateSummary(update, published, t('settings.updates.fallbackSummary'))}</span>
            <button
              type="button"
              className="button button--primary"
              disabled={installing || checking}
              onClick={() => void install()}
            >
              {installing
                ? t('settings.profile.installingUpdate')
                : t('settings.profile.installUpdate', { version: update.version })}
            </button>
          </div>
        )}
      </section>
    </div>
  );
}

/** The user's settings window with its four tabs, opened by the user panel at a start tab. */
export function SettingsWindow({ startTab, onClose }: { startTab: SettingsTab; onClose: () => void }) {
  const t = useT();
  const activeServerId = useServerStore((state) => state.activeServerId);
  const [chosen, setChosen] = useState<SettingsTab>(startTab);
  const tab = shownSettingsTab(chosen, activeServerId !== null);
  const tabs: Array<{ id: SettingsTab; label: string }> = [
    { id: 'profile', label: 'settings.nav.profile' },
    ...(activeServerId !== null ? [{ id: 'server' as const, label: 'settings.nav.server' }] : []),
    { id: 'audio', label: 'settings.nav.audio' },
    { id: 'app', label: 'settings.nav.app' },
  ];
  let body: ReactNode;
  if (tab === 'server' && activeServerId) body = <ServerTab serverId={activeServerId} />;
  else if (tab === 'audio') body = <VoiceSettingsTab />;
  else if (tab === 'app') body = <AppTab />;
  else body = <ProfileTab />;

  return (
    <Modal labelId="settings-window-title" busy={false} onClose={onClose} className="settings-window">
      <aside className="settings-window__side">
        <p className="modal__kicker">{t('settings.kicker')}</p>
        <h2 className="modal__title" id="settings-window-title">
          {t('settings.title')}
        </h2>
        <p className="modal__body">{t('settings.subtitle')}</p>
        <nav role="tablist" className="settings-window__nav">
          {tabs.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={tab === entry.id}
              data-settings-nav={entry.id}
              onClick={() => setChosen(entry.id)}
            >
              {t(entry.label)}
            </button>
          ))}
        </nav>
        <button type="button" className="button button--secondary" data-action="close-settings" onClick={onClose}>
          {t('settings.close')}
        </button>
      </aside>
      <section className="settings-window__panel" role="tabpanel">
        {body}
      </section>
    </Modal>
  );
}
