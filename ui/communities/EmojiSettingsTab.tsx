import { useEffect, useRef, useState } from 'react';
import { loadServerEmojis } from '../api/emojiLoader';
import { describeApiError } from '../api/errors';
import { isAnimatedEmojiFile, serverApi } from '../api/serverApi';
import { refreshServerSnapshot } from '../api/serverSnapshot';
import { uploadThroughSession } from '../api/upload';
import { useT } from '../i18n';
import { ownEmojis, useEmojiStore } from '../state/emojiStore';
import { logFailure } from '../state/failureLog';
import type { CustomEmoji, Server } from '../state/records';
import { toast } from '../state/toastStore';

export const MAX_EMOJI_NAME_LENGTH = 32;
export const EMOJI_FILE_TYPES = 'image/png,image/gif,image/webp';

const NO_EMOJIS: CustomEmoji[] = [];

/** The "Emojis" tab: upload a new emoji, rename or delete the server's own, list external ones. */
export function EmojiSettingsTab({ server }: { server: Server }) {
  const t = useT();
  const serverId = server.id;
  const emojis = useEmojiStore((state) => state.serverEmojis[serverId] ?? NO_EMOJIS);
  const loaded = useEmojiStore((state) => serverId in state.serverEmojis);
  const [loading, setLoading] = useState(!loaded);
  const [name, setName] = useState('');
  const [file, setFile] = useState<File | null>(null);
  const [creating, setCreating] = useState(false);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  // Only names the user is editing; every other field shows the emoji's current name.
  const [edited, setEdited] = useState<Record<string, string>>({});
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let current = true;
    setLoading(true);
    loadServerEmojis(serverId)
      .then(
        () => {
          if (current) setEdited({});
        },
        (error: unknown) => {
          if (current) toast.error(describeApiError(error, 'serverSettings.emojisLoadFailed'));
        },
      )
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [serverId]);

  const reloadAll = async () => {
    const list = await loadServerEmojis(serverId).catch((error: unknown) => {
      toast.error(describeApiError(error, 'serverSettings.emojisLoadFailed'));
      return null;
    });
    if (list) setEdited((current) => pick(current, list));
    void refreshServerSnapshot(serverId).catch(logFailure('[servers] reload after an emoji change failed'));
  };

  const clearForm = () => {
    setName('');
    setFile(null);
    if (fileInput.current) fileInput.current.value = '';
  };

  const create = async () => {
    if (creating) return;
    if (!file) {
      toast.error(t('serverSettings.emojis.fileRequired'));
      return;
    }
    if (name.trim() === '') {
      toast.error(t('serverSettings.emojis.nameRequired'));
      return;
    }
    setCreating(true);
    try {
      await uploadThroughSession(
        file,
        (info) => serverApi.createEmojiUploadSession(serverId, info),
        (objectKey) =>
          serverApi.createEmoji(serverId, {
            name: name.trim(),
            objectKey,
            isAnimated: isAnimatedEmojiFile({ contentType: file.type, fileName: file.name }),
          }),
      );
      toast.success(t('serverSettings.emojis.createSuccess'));
      clearForm();
      await reloadAll();
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.emojiCreateFailed'));
    } finally {
      setCreating(false);
    }
  };

  const rename = async (emoji: CustomEmoji) => {
    const value = (edited[emoji.id] ?? emoji.name).trim();
    if (value === '') {
      toast.error(t('serverSettings.emojis.nameEmpty'));
      return;
    }
    setRenamingId(emoji.id);
    try {
      await serverApi.updateEmoji(serverId, emoji.id, value);
      toast.success(t('serverSettings.emojis.updateSuccess'));
      setEdited((current) => {
        const next = { ...current };
        delete next[emoji.id];
        return next;
      });
      await reloadAll();
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.emojiUpdateFailed'));
    } finally {
      setRenamingId(null);
    }
  };

  const remove = async (emoji: CustomEmoji) => {
    if (!window.confirm(t('serverSettings.emojis.deleteConfirm', { name: emoji.name }))) return;
    setDeletingId(emoji.id);
    try {
      await serverApi.deleteEmoji(serverId, emoji.id);
      toast.success(t('serverSettings.emojis.deleteSuccess'));
      await reloadAll();
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.emojiDeleteFailed'));
    } finally {
      setDeletingId(null);
    }
  };

  const own = ownEmojis(emojis);
  const external = emojis.filter((emoji) => emoji.isExternal);

  return (
    <div className="emoji-settings">
      <section className="emoji-settings__create">
        <header>
          <strong>{t('serverSettings.emojis.createTitle')}</strong>
          <span className="chip">{t('serverSettings.emojis.createChip')}</span>
        </header>
        <p className="modal__body">{t('serverSettings.emojis.createBody')}</p>
        <label className="sidebar-form__field">
          <span>{t('serverSettings.emojis.nameLabel')}</span>
          <input
            name="emojiName"
            value={name}
            maxLength={MAX_EMOJI_NAME_LENGTH}
            placeholder={t('serverSettings.emojis.namePlaceholder')}
            onChange={(event) => setName(event.target.value.slice(0, MAX_EMOJI_NAME_LENGTH))}
          />
        </label>
        <div className="sidebar-form__field">
          <span>{t('serverSettings.emojis.fileLabel')}</span>
          <input
            ref={fileInput}
            type="file"
            name="emojiFile"
            accept={EMOJI_FILE_TYPES}
            hidden
            onChange={(event) => setFile(event.target.files?.[0] ?? null)}
          />
          <div className="emoji-settings__file">
            <button type="button" className="button button--secondary" onClick={() => fileInput.current?.click()}>
              {t(file ? 'serverSettings.emojis.changeFile' : 'serverSettings.emojis.selectFile')}
            </button>
            <span data-file-name="">{file ? file.name : t('serverSettings.emojis.noFile')}</span>
          </div>
        </div>
        <div className="modal__actions">
          <button type="button" className="button button--ghost" disabled={creating} onClick={clearForm}>
            {t('serverSettings.emojis.clear')}
          </button>
          <button
            type="button"
            className="button button--primary"
            data-action="create-emoji"
            disabled={creating || !file || name.trim() === ''}
            onClick={() => void create()}
          >
            {t(creating ? 'serverSettings.emojis.createBusy' : 'serverSettings.emojis.create')}
          </button>
        </div>
      </section>

      <section className="emoji-settings__catalog">
        <header>
          <strong>{t('serverSettings.emojis.catalogTitle')}</strong>
          <span className="chip" data-emoji-count={emojis.length}>
            {emojis.length}
          </span>
        </header>
        <p className="modal__body">{t('serverSettings.emojis.catalogBody')}</p>
        {loading && emojis.length === 0 ? (
          <p className="modal__body">{t('serverSettings.emojis.loading')}</p>
        ) : own.length === 0 ? (
          <p className="modal__body">{t('serverSettings.emojis.empty')}</p>
        ) : (
          <ul className="emoji-settings__list">
            {own.map((emoji) => (
              <li key={emoji.id} data-emoji={emoji.name}>
                <img src={emoji.imageUrl} alt={emoji.name} width={32} height={32} />
                <div className="emoji-settings__meta">
                  <strong>:{emoji.name}:</strong>
                  <span>{t(emoji.isAnimated ? 'serverSettings.emojis.animated' : 'serverSettings.emojis.static')}</span>
                </div>
                <label className="emoji-settings__rename">
                  <input
                    name="emojiRename"
                    aria-label={t('serverSettings.emojis.editName')}
                    value={edited[emoji.id] ?? emoji.name}
                    maxLength={MAX_EMOJI_NAME_LENGTH}
                    onChange={(event) =>
                      setEdited((current) => ({ ...current, [emoji.id]: event.target.value.slice(0, MAX_EMOJI_NAME_LENGTH) }))
                    }
                  />
                </label>
                <button
                  type="button"
                  className="button button--secondary"
                  data-action="rename-emoji"
                  disabled={renamingId === emoji.id || deletingId === emoji.id}
                  onClick={() => void rename(emoji)}
                >
                  {t(renamingId === emoji.id ? 'serverSettings.emojis.saveBusy' : 'serverSettings.emojis.save')}
                </button>
                <button
                  type="button"
                  className="button button--danger"
                  data-action="delete-emoji"
                  disabled={deletingId === emoji.id || renamingId === emoji.id}
                  onClick={() => void remove(emoji)}
                >
                  {t(deletingId === emoji.id ? 'serverSettings.emojis.deleteBusy' : 'serverSettings.emojis.delete')}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>

      {external.length > 0 && (
        <section className="emoji-settings__external">
          <strong>{t('serverSettings.emojis.externalTitle')}</strong>
          <p className="modal__body">{t('serverSettings.emojis.externalBody')}</p>
          <ul className="emoji-settings__list">
            {external.map((emoji) => (
              <li key={emoji.id} data-external-emoji={emoji.name}>
                <img src={emoji.imageUrl} alt={emoji.name} width={32} height={32} />
                <div className="emoji-settings__meta">
                  <strong>:{emoji.name}:</strong>
                  <span>
                    {emoji.sourceServerName ?? ''}
                    {emoji.isAnimated ? ` • ${t('serverSettings.emojis.animated')}` : ''}
                  </span>
                </div>
                <span className="chip">{t('serverSettings.emojis.externalChip')}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}

/** Names being edited of emojis still listed; gone emojis drop out. */
function pick(edited: Record<string, string>, list: readonly CustomEmoji[]): Record<string, string> {
  const ids = new Set(list.map((emoji) => emoji.id));
  return Object.fromEntries(Object.entries(edited).filter(([id]) => ids.has(id)));
}
