import { useEffect, useRef, useState, type ReactNode } from 'react';
import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import { useT } from '../i18n';
import type { ChannelType } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { MAX_TOPIC_LENGTH } from './channelLayout';
import { createLayoutItem, type CreationRequest, type RefreshStructure } from './sidebarActions';
import { logFailure } from '../state/failureLog';

/** An item of the tree as a menu or window refers to it. */
export interface SidebarItem {
  itemType: 'channel' | 'category';
  id: string;
  name: string;
  channelType: ChannelType | null;
  topic: string | null;
}

/** The dimmed backdrop and the card; Escape and a click on the backdrop close it unless busy. */
export function Modal({
  labelId,
  busy,
  onClose,
  children,
  className = '',
}: {
  labelId: string;
  busy: boolean;
  onClose: () => void;
  children: ReactNode;
  className?: string;
}) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !busy) {
        event.stopPropagation();
        onClose();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [busy, onClose]);
  return (
    <div className="modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && !busy && onClose()}>
      <div className={`modal ${className}`} role="dialog" aria-modal="true" aria-labelledby={labelId}>
        {children}
      </div>
    </div>
  );
}

const cut = (text: string) => text.slice(0, MAX_TOPIC_LENGTH);

function TopicField({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  const t = useT();
  return (
    <label className="sidebar-form__field">
      <span>{t('channelSidebar.modal.topicLabel')}</span>
      <textarea
        name="topic"
        rows={2}
        value={value}
        placeholder={t('channelSidebar.modal.topicPlaceholder')}
        onChange={(event) => onChange(cut(event.target.value))}
      />
      <span className="sidebar-form__counter">
        {value.trim().length}/{MAX_TOPIC_LENGTH}
      </span>
    </label>
  );
}

export function CreateDialog({
  serverId,
  request,
  onClose,
  refresh,
}: {
  serverId: string;
  request: CreationRequest;
  onClose: () => void;
  refresh: RefreshStructure;
}) {
  const t = useT();
  const categoryName = useServerStore((state) =>
    request.categoryId ? ((state.categories[serverId] ?? []).find((item) => item.id === request.categoryId)?.name ?? null) : null,
  );
  const [name, setName] = useState('');
  const [type, setType] = useState<ChannelType>('text');
  const [topic, setTopic] = useState('');
  const [busy, setBusy] = useState(false);
  const isCategory = request.kind === 'category';
  const body = isCategory
    ? t('channelSidebar.modal.createCategoryBody')
    : request.categoryId
      ? t('channelSidebar.modal.createChannelInCategoryBody', { name: categoryName ?? t('channelSidebar.modal.categoryKicker') })
      : t('channelSidebar.modal.createChannelBody');

  const submit = async () => {
    if (busy || name.trim() === '') return;
    setBusy(true);
    try {
      await createLayoutItem(serverId, request, { name: name.trim(), type, topic }, refresh);
      onClose();
    } catch {
      setBusy(false);
    }
  };

  return (
    <Modal labelId="sidebar-create-title" busy={busy} onClose={onClose} className="sidebar-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <p className="modal__kicker">
          {t(isCategory ? 'channelSidebar.modal.categoryKicker' : 'channelSidebar.modal.channelKicker')}
        </p>
        <h2 className="modal__title" id="sidebar-create-title">
          {t(isCategory ? 'channelSidebar.modal.createCategoryTitle' : 'channelSidebar.modal.createChannelTitle')}
        </h2>
        <p className="modal__body">{body}</p>
        <label className="sidebar-form__field">
          <span>{t('channelSidebar.modal.nameLabel')}</span>
          <input
            name="name"
            autoFocus
            value={name}
            placeholder={t(
              isCategory ? 'channelSidebar.modal.categoryNamePlaceholder' : 'channelSidebar.modal.channelNamePlaceholder',
            )}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        {!isCategory && (
          <>
            <fieldset className="sidebar-form__types">
              <legend>{t('channelSidebar.modal.typeLabel')}</legend>
              {(['text', 'voice'] as const).map((value) => (
                <label key={value}>
                  <input type="radio" name="type" value={value} checked={type === value} onChange={() => setType(value)} />
                  {t(value === 'text' ? 'channelSidebar.modal.typeText' : 'channelSidebar.modal.typeVoice')}
                </label>
              ))}
            </fieldset>
            <TopicField value={topic} onChange={setTopic} />
          </>
        )}
        <div className="modal__actions">
          <button type="button" className="button button--secondary" disabled={busy} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--primary" disabled={busy || name.trim() === ''}>
            {busy ? t('common.creating') : t('common.create')}
          </button>
        </div>
      </form>
    </Modal>
  );
}

export function EditDialog({
  serverId,
  item,
  onClose,
  refresh,
}: {
  serverId: string;
  item: SidebarItem;
  onClose: () => void;
  refresh: RefreshStructure;
}) {
  const t = useT();
  const [name, setName] = useState(item.name);
  const [topic, setTopic] = useState(cut(item.topic ?? ''));
  const [busy, setBusy] = useState(false);
  const isChannel = item.itemType === 'channel';

  const submit = async () => {
    if (busy || name.trim() === '') return;
    setBusy(true);
    try {
      if (isChannel) await serverApi.updateChannel(serverId, item.id, { name: name.trim(), topic });
      else await serverApi.updateCategory(serverId, item.id, name.trim());
    } catch (error) {
      toast.error(
        describeApiError(error, isChannel ? 'channelSidebar.updateChannelFailed' : 'channelSidebar.updateCategoryFailed'),
      );
      setBusy(false);
      return;
    }
    await refresh().catch(logFailure('[communities] server reload after a change failed'));
    onClose();
  };

  return (
    <Modal labelId="sidebar-edit-title" busy={busy} onClose={onClose} className="sidebar-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <p className="modal__kicker">
          {t(isChannel ? 'channelSidebar.modal.channelKicker' : 'channelSidebar.modal.categoryKicker')}
        </p>
        <h2 className="modal__title" id="sidebar-edit-title">
          {t('common.settings')}
        </h2>
        <p className="modal__body">
          {t(isChannel ? 'channelSidebar.modal.editBodyChannel' : 'channelSidebar.modal.editBodyCategory')}
        </p>
        <label className="sidebar-form__field">
          <span>{t('channelSidebar.modal.nameLabel')}</span>
          <input name="name" autoFocus value={name} onChange={(event) => setName(event.target.value)} />
        </label>
        {isChannel && <TopicField value={topic} onChange={setTopic} />}
        <div className="modal__actions">
          <button type="button" className="button button--secondary" disabled={busy} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--primary" disabled={busy || name.trim() === ''}>
            {busy ? t('common.processing') : t('common.save')}
          </button>
        </div>
      </form>
    </Modal>
  );
}

export function DeleteDialog({
  serverId,
  item,
  onClose,
  refresh,
}: {
  serverId: string;
  item: SidebarItem;
  onClose: () => void;
  refresh: RefreshStructure;
}) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const isChannel = item.itemType === 'channel';
  useEffect(() => cancelRef.current?.focus(), []);

  const confirm = async () => {
    if (busy) return;
    setBusy(true);
    try {
      if (isChannel) await serverApi.deleteChannel(serverId, item.id);
      else await serverApi.deleteCategory(serverId, item.id);
    } catch (error) {
      toast.error(
        describeApiError(error, isChannel ? 'channelSidebar.deleteChannelFailed' : 'channelSidebar.deleteCategoryFailed'),
      );
      setBusy(false);
      return;
    }
    await refresh().catch(logFailure('[communities] server reload after a change failed'));
    onClose();
  };

  return (
    <Modal labelId="sidebar-delete-title" busy={busy} onClose={onClose} className="sidebar-dialog">
      <p className="modal__kicker">
        {t(isChannel ? 'channelSidebar.modal.channelKicker' : 'channelSidebar.modal.categoryKicker')}
      </p>
      <h2 className="modal__title" id="sidebar-delete-title">
        {t('channelSidebar.modal.deleteTitle')}
      </h2>
      <p className="modal__body">
        {t(isChannel ? 'channelSidebar.modal.deleteBodyChannel' : 'channelSidebar.modal.deleteBodyCategory')}
      </p>
      <div className="sidebar-dialog__subject">
        <strong>
          {isChannel ? (item.channelType === 'voice' ? '◉ ' : '# ') : ''}
          {item.name}
        </strong>
        <span>{t('channelSidebar.modal.noUndo')}</span>
      </div>
      <div className="modal__actions">
        <button ref={cancelRef} type="button" className="button button--secondary" disabled={busy} onClick={onClose}>
          {t('common.cancel')}
        </button>
        <button type="button" className="button button--danger" disabled={busy} onClick={() => void confirm()}>
          {busy ? t('common.processing') : t('common.delete')}
        </button>
      </div>
    </Modal>
  );
}
