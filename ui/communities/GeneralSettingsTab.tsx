import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import { refreshServerSnapshot } from '../api/serverSnapshot';
import { uploadThroughSession } from '../api/upload';
import { formatDate, formatNumber, useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { logFailure } from '../state/failureLog';
import type { Server } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { serverInitials } from './channelLayout';
import { hasServerPermission } from './permissions';
import { MAX_SERVER_NAME_LENGTH } from './serverMembership';

export const SERVER_PICTURE_TYPES = 'image/png,image/jpeg,image/webp';

type Picture = 'icon' | 'background';

const PICTURE = {
  icon: {
    openSession: serverApi.createIconUploadSession,
    finish: serverApi.finalizeIconUpload,
    remove: serverApi.deleteIcon,
    add: 'serverSettings.general.iconAdd',
    change: 'serverSettings.general.iconChange',
    busy: 'serverSettings.general.iconUploading',
    removeLabel: 'serverSettings.general.removeIcon',
    updated: 'serverSettings.general.iconUpdated',
    removed: 'serverSettings.general.iconRemoved',
    uploadFailed: 'serverSettings.avatarUploadFailed',
    removeFailed: 'serverSettings.avatarRemoveFailed',
  },
  background: {
    openSession: serverApi.createBackgroundUploadSession,
    finish: serverApi.finalizeBackgroundUpload,
    remove: serverApi.deleteBackground,
    add: 'serverSettings.general.backgroundAdd',
    change: 'serverSettings.general.backgroundChange',
    busy: 'serverSettings.general.backgroundUploading',
    removeLabel: 'serverSettings.general.removeBackground',
    updated: 'serverSettings.general.backgroundUpdated',
    removed: 'serverSettings.general.backgroundRemoved',
    uploadFailed: 'serverSettings.bannerUploadFailed',
    removeFailed: 'serverSettings.bannerRemoveFailed',
  },
} as const;

function storeAndReload(server: Server): void {
  useServerStore.getState().updateServer(server);
  void refreshServerSnapshot(server.id).catch(logFailure('[servers] reload after a settings change failed'));
}

/** The "General" tab: pictures with their previews, the name and a summary. */
export function GeneralSettingsTab({ server, onSaved }: { server: Server; onSaved: () => void }) {
  const t = useT();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const mayEdit = hasServerPermission(server, userId, 'ManageServerSettings');
  const isOwner = userId !== null && server.ownerId === userId;
  const [name, setName] = useState(server.name);
  const [saving, setSaving] = useState(false);
  const [busy, setBusy] = useState<Record<Picture, boolean>>({ icon: false, background: false });
  const inputs = { icon: useRef<HTMLInputElement>(null), background: useRef<HTMLInputElement>(null) };

  useEffect(() => setName(server.name), [server.name]);

  const setPictureBusy = (picture: Picture, value: boolean) => setBusy((current) => ({ ...current, [picture]: value }));

  const upload = async (picture: Picture, event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const file = input.files?.[0];
    if (!file) return;
    const kind = PICTURE[picture];
    setPictureBusy(picture, true);
    try {
      const updated = await uploadThroughSession(
        file,
        (info) => kind.openSession(server.id, info),
        (objectKey) => kind.finish(server.id, objectKey),
      );
      storeAndReload(updated);
      toast.success(t(kind.updated));
    } catch (error) {
      toast.error(describeApiError(error, kind.uploadFailed));
    } finally {
      setPictureBusy(picture, false);
      // The same file may be chosen again.
      input.value = '';
    }
  };

  const remove = async (picture: Picture) => {
    const kind = PICTURE[picture];
    setPictureBusy(picture, true);
    try {
      storeAndReload(await kind.remove(server.id));
      toast.success(t(kind.removed));
    } catch (error) {
      toast.error(describeApiError(error, kind.removeFailed));
    } finally {
      setPictureBusy(picture, false);
    }
  };

  const save = async () => {
    if (saving || name.trim() === '') return;
    setSaving(true);
    try {
      storeAndReload(await serverApi.update(server.id, name));
      toast.success(t('serverSettings.general.updateSuccess'));
      onSaved();
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.updateFailed'));
      setSaving(false);
    }
  };

  const pictureControls = (picture: Picture) => {
    const kind = PICTURE[picture];
    const present = picture === 'icon' ? Boolean(server.iconUrl) : Boolean(server.backgroundUrl);
    return (
      <div className="general-settings__picture" data-picture={picture}>
        <input
          ref={inputs[picture]}
          type="file"
          accept={SERVER_PICTURE_TYPES}
          hidden
          name={`${picture}File`}
          onChange={(event) => void upload(picture, event)}
        />
        <button
          type="button"
          className="button button--secondary"
          data-action={`${picture}-upload`}
          disabled={!mayEdit || busy[picture]}
          onClick={() => inputs[picture].current?.click()}
        >
          {t(busy[picture] ? kind.busy : present ? kind.change : kind.add)}
        </button>
        {present && (
          <button
            type="button"
            className="button button--ghost"
            data-action={`${picture}-remove`}
            disabled={!mayEdit || busy[picture]}
            onClick={() => void remove(picture)}
          >
            {t(kind.removeLabel)}
          </button>
        )}
      </div>
    );
  };

  const created = formatDate(server.createdAt);
  return (
    <div className="general-settings">
      <p className="modal__kicker">{t('serverSettings.general.headerKicker')}</p>
      <h3>{t('serverSettings.general.title')}</h3>
      <p className="modal__body">{t('serverSettings.general.body')}</p>

      <div
        className="general-settings__banner"
        data-banner={server.backgroundUrl ? 'picture' : 'none'}
        style={
          server.backgroundUrl
            ? { backgroundImage: `linear-gradient(180deg, #0000 0%, #05080ccc 100%), url("${encodeURI(server.backgroundUrl)}")` }
            : undefined
        }
      >
        <p className="modal__kicker">{t('serverSettings.general.bannerKicker')}</p>
        <strong>{server.name}</strong>
        <span>{t('serverSettings.general.bannerBody')}</span>
      </div>
      <div className="general-settings__appearance">
        <span className="general-settings__avatar" data-avatar={server.iconUrl ? 'picture' : 'initials'}>
          {server.iconUrl ? <img src={server.iconUrl} alt="" /> : serverInitials(server.name)}
        </span>
        <div>
          <strong>{t('serverSettings.general.appearanceTitle')}</strong>
          <p className="modal__body">{t('serverSettings.general.appearanceBody')}</p>
        </div>
      </div>
      <div className="general-settings__pictures">
        {pictureControls('icon')}
        {pictureControls('background')}
      </div>

      <section className="general-settings__section">
        <header>
          <strong>{t('serverSettings.general.identityTitle')}</strong>
          <span className="chip">{t(isOwner ? 'serverSettings.general.ownerChip' : 'serverSettings.general.adminChip')}</span>
        </header>
        <p className="modal__body">{t('serverSettings.general.identityBody')}</p>
        <label className="sidebar-form__field">
          <span>{t('serverSettings.general.nameLabel')}</span>
          <input
            name="serverName"
            value={name}
            maxLength={MAX_SERVER_NAME_LENGTH}
            disabled={!mayEdit}
            onChange={(event) => setName(event.target.value.slice(0, MAX_SERVER_NAME_LENGTH))}
          />
        </label>
      </section>

      <section className="general-settings__section">
        <strong>{t('serverSettings.general.summaryTitle')}</strong>
        <p className="modal__body">{t('serverSettings.general.summaryBody')}</p>
        <dl className="general-settings__summary">
          <div>
            <dt>{t('serverSettings.general.memberLabel')}</dt>
            <dd data-summary="members">{formatNumber(server.memberCount)}</dd>
          </div>
          <div>
            <dt>{t('serverSettings.general.ownershipLabel')}</dt>
            <dd>{t(isOwner ? 'serverSettings.general.ownershipSelf' : 'serverSettings.general.ownershipOther')}</dd>
          </div>
          <div>
            <dt>{t('serverSettings.general.createdAtLabel')}</dt>
            <dd>{created}</dd>
          </div>
          <div>
            <dt>{t('serverSettings.general.appearanceLabel')}</dt>
            <dd>
              {t(
                server.iconUrl || server.backgroundUrl
                  ? 'serverSettings.general.appearanceRich'
                  : 'serverSettings.general.appearanceDefault',
              )}
            </dd>
          </div>
        </dl>
      </section>

      <div className="modal__actions">
        <button
          type="button"
          className="button button--primary"
          data-action="save-general"
          disabled={!mayEdit || saving || name.trim() === ''}
          onClick={() => void save()}
        >
          {t(saving ? 'serverSettings.general.saveBusy' : 'serverSettings.general.save')}
        </button>
      </div>
    </div>
  );
}
