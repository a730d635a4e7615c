import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { messageApi } from '../api/messageApi';
import { formatBytes, translate, useT } from '../i18n';
import { isHostBridgePresent } from '../platform/hostBridge';
import { downloadAttachmentToPath } from '../platform/hostCommands';
import { logFailure } from '../state/failureLog';
import type { Attachment } from '../state/records';
import { toast } from '../state/toastStore';
import { EMPTY_PENDING, MAX_ATTACHMENTS, usePendingAttachmentStore, type PendingAttachment } from './pendingAttachments';

const REFUSED_ONE = 'Bir dosya eklenemedi. Dosya başına sınır 25 MB.';
const REFUSED_SEVERAL = ' dosya eklenemedi. Dosya başına sınır 25 MB.';

/** Adds picked, dropped or pasted files to a channel's composer; one toast for what did not fit. */
export function attachFiles(channelId: string, files: readonly File[]) {
  const refused = usePendingAttachmentStore.getState().add(channelId, files);
  if (refused === 1) toast.error(REFUSED_ONE);
  else if (refused > 1) toast.error(`${refused}${REFUSED_SEVERAL}`);
}

/** Files carried by a drag or a paste; empty for text. */
export function filesOf(data: DataTransfer | null): File[] {
  return data ? Array.from(data.files) : [];
}

export function carriesFiles(data: DataTransfer | null): boolean {
  return !!data && Array.from(data.types).includes('Files');
}

export function AttachButton({ channelId, disabled }: { channelId: string; disabled: boolean }) {
  const t = useT();
  const input = useRef<HTMLInputElement>(null);
  const count = usePendingAttachmentStore((state) => (state.lists[channelId] ?? EMPTY_PENDING).length);
  return (
    <>
      <button
        type="button"
        className="icon-button"
        aria-label={t('chat.attachFile')}
        title={t('chat.attachFile')}
        disabled={disabled || count >= MAX_ATTACHMENTS}
        onClick={() => input.current?.click()}
      >
        +
      </button>
      <input
        ref={input}
        type="file"
        multiple
        hidden
        data-attach-input
        onChange={(event) => {
          attachFiles(channelId, Array.from(event.target.files ?? []));
          // The same file can be chosen again.
          event.target.value = '';
        }}
      />
    </>
  );
}

function pendingState(entry: PendingAttachment): string {
  if (entry.status === 'uploading') return ` - ${translate('chat.attachment.uploading')}`;
  if (entry.status === 'uploaded') return ` - ${translate('chat.attachment.ready')}`;
  if (entry.status === 'error' && entry.error) return ` - ${entry.error}`;
  return '';
}

/** The files waiting in a channel's composer. */
export function PendingAttachmentList({ channelId, disabled }: { channelId: string; disabled: boolean }) {
  const t = useT();
  const list = usePendingAttachmentStore((state) => state.lists[channelId] ?? EMPTY_PENDING);
  if (list.length === 0) return null;
  return (
    <ul className="composer__attachments" role="group" aria-label={t('chat.attachments')}>
      {list.map((entry) => (
        <li
          key={entry.id}
          className={`pending-file${entry.status === 'error' ? ' pending-file--failed' : ''}`}
          data-pending-file={entry.file.name}
          data-status={entry.status}
        >
          {entry.previewUrl ? (
            <img className="pending-file__preview" src={entry.previewUrl} alt="" />
          ) : (
            <span className="pending-file__icon" aria-hidden="true">
              {entry.file.type.startsWith('image/') ? '🖼' : '📄'}
            </span>
          )}
          <span className="pending-file__name">{entry.file.name}</span>
          <span className="pending-file__state">
            {formatBytes(entry.file.size)}
            {pendingState(entry)}
          </span>
          <button
            type="button"
            className="icon-button"
            aria-label={t('chat.removeAttachment')}
            title={t('chat.removeAttachment')}
            disabled={disabled}
            onClick={() => usePendingAttachmentStore.getState().remove(channelId, entry.id)}
          >
            ×
          </button>
        </li>
      ))}
    </ul>
  );
}

export interface AttachmentPlace {
  channelId: string;
  messageId: string;
}

/** The attachment's stored address until a short-lived access address arrives (kept when asking fails). */
function useAccessUrl(place: AttachmentPlace, attachment: Attachment): { url: string; settled: boolean } {
  const [state, setState] = useState({ url: attachment.url, settled: false });
  useEffect(() => {
    let live = true;
    messageApi
      .getAttachmentAccessUrl(place.channelId, place.messageId, attachment.id)
      .then((access) => {
        if (live) setState({ url: access.url || attachment.url, settled: true });
      })
      .catch((error: unknown) => {
        if (live) setState({ url: attachment.url, settled: true });
        logFailure('[messaging] attachment address failed')(error);
      });
    return () => {
      live = false;
    };
  }, [place.channelId, place.messageId, attachment.id, attachment.url]);
  return state;
}

async function browserDownload(url: string, fileName: string) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(translate('chat.fileSaveFailed'));
  const address = URL.createObjectURL(await response.blob());
  try {
    const link = document.createElement('a');
    link.href = address;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    // The click has handed the address to the download before this runs.
    setTimeout(() => URL.revokeObjectURL(address), 60_000);
  }
}

/** Asks for a fresh address and saves the file: the host's save dialog, or a browser download. */
async function saveAttachment(place: AttachmentPlace, attachment: Attachment): Promise<void> {
  try {
    const { url } = await messageApi.getAttachmentAccessUrl(place.channelId, place.messageId, attachment.id);
    if (isHostBridgePresent()) {
      const saved = await downloadAttachmentToPath(url, attachment.fileName);
      if (saved === null) return;
      toast.success(translate('chat.fileSaved'));
      return;
    }
    await browserDownload(url, attachment.fileName);
    toast.success(translate('chat.downloadStarted'));
  } catch (error) {
    const own = error instanceof Error ? error.message.trim() : '';
    toast.error(own || translate('chat.fileSaveFailed'));
  }
}

function SaveButton({ place, attachment }: { place: AttachmentPlace; attachment: Attachment }) {
  const t = useT();
  const [saving, setSaving] = useState(false);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  return (
    <button
      type="button"
      className="button button--secondary button--small"
      data-save-attachment={attachment.id}
      disabled={saving}
      onClick={() => {
        setSaving(true);
        void saveAttachment(place, attachment).finally(() => {
          if (mounted.current) setSaving(false);
        });
      }}
    >
      {saving ? t('chat.savingFile') : isHostBridgePresent() ? t('common.save') : t('common.download')}
    </button>
  );
}

function Thumbnail({ place, attachment, onOpen }: { place: AttachmentPlace; attachment: Attachment; onOpen: () => void }) {
  const t = useT();
  const { url } = useAccessUrl(place, attachment);
  return (
    <button
      type="button"
      className="attachment attachment--image"
      aria-label={t('chat.imagePreviewButtonAria', { fileName: attachment.fileName })}
      onClick={onOpen}
    >
      <img className="attachment__image" src={url} alt="" loading="lazy" />
      <span className="attachment__name">{attachment.fileName}</span>
      <span className="attachment__size">{formatBytes(attachment.sizeBytes)}</span>
    </button>
  );
}

function ImagePreview({
  place,
  images,
  index,
  onIndex,
  onClose,
}: {
  place: AttachmentPlace;
  images: readonly Attachment[];
  index: number;
  onIndex: (index: number) => void;
  onClose: () => void;
}) {
  const t = useT();
  const attachment = images[index];
  const { url, settled } = useAccessUrl(place, attachment);

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
      else if (event.key === 'ArrowRight' && images.length > 1) onIndex((index + 1) % images.length);
      else if (event.key === 'ArrowLeft' && images.length > 1) onIndex((index - 1 + images.length) % images.length);
      else return;
      event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      window.removeEventListener('keydown', onKey);
      document.body.style.overflow = overflow;
    };
  }, [images.length, index, onClose, onIndex]);

  return createPortal(
    <div
      className="image-preview"
      role="dialog"
      aria-modal="true"
      aria-label={t('chat.imagePreviewDialogAria', { fileName: attachment.fileName })}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="image-preview__toolbar">
        <strong>{attachment.fileName}</strong>
        <span>{formatBytes(attachment.sizeBytes)}</span>
        <SaveButton place={place} attachment={attachment} />
        <button type="button" className="icon-button" aria-label={t('chat.imagePreviewClose')} onClick={onClose}>
          ×
        </button>
      </div>
      <div
        className="image-preview__stage"
        onMouseDown={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
      >
        {!url && !settled ? (
          <p>{t('chat.imageLoading')}</p>
        ) : (
          <img className="image-preview__image" src={url} alt={attachment.fileName} />
        )}
      </div>
    </div>,
    document.body,
  );
}

/** A channel message's files: thumbnails that open a preview, cards with a save button. */
export function MessageAttachments({ place, attachments }: { place: AttachmentPlace; attachments: readonly Attachment[] }) {
  const t = useT();
  const [open, setOpen] = useState<number | null>(null);
  if (attachments.length === 0) return null;
  const images = attachments.filter((attachment) => attachment.isImage);
  return (
    <div className="message__attachments" role="group" aria-label={t('chat.attachmentsAria')}>
      {attachments.map((attachment) =>
        attachment.isImage ? (
          <Thumbnail
            key={attachment.id}
            place={place}
            attachment={attachment}
            onOpen={() => setOpen(images.indexOf(attachment))}
          />
        ) : (
          <div key={attachment.id} className="attachment attachment--file" data-attachment-card={attachment.fileName}>
            <span className="attachment__icon" aria-hidden="true">
              📄
            </span>
            <span className="attachment__name">{attachment.fileName}</span>
            <span className="attachment__size">{formatBytes(attachment.sizeBytes)}</span>
            <SaveButton place={place} attachment={attachment} />
          </div>
        ),
      )}
      {open !== null && images[open] && (
        <ImagePreview place={place} images={images} index={open} onIndex={setOpen} onClose={() => setOpen(null)} />
      )}
    </div>
  );
}
