import { memo, useState, type MouseEvent } from 'react';
import { describeApiError } from '../api/errors';
import { formatBytes, formatDateTime, formatTime, useT } from '../i18n';
import type { Attachment, LinkPreview, ReactionSummary } from '../state/records';
import { toast } from '../state/toastStore';
import { openExternalLink } from '../state/externalLinkStore';
import { MentionEditor } from './MentionEditor';
import { decodeDraft, encodeDraft, mentionsAsNames, previewLine, type Draft } from './mentions';
import { MessageContent, mentionDirectory, useMentionFallbacks } from './MessageContent';
import { useAuthorMenuStore } from './authorMenu';
import { deleteRowMessage, editRowMessage, reactionRequestOf, toggleRowReaction } from './rowActions';
import { isConversationMessage, setReplyTarget, type RowMessage } from './timelineScope';

const REPLY_PREVIEW_LENGTH = 72;

/** The reaction the row's own button gives; other emojis come with the picker. */
const QUICK_REACTION = '👍';

export interface MessageRowProps {
  /** Null for a conversation message. */
  serverId: string | null;
  message: RowMessage;
  showHeader: boolean;
  isOwn: boolean;
  unread: boolean;
  /** First unread row: the "new messages" line stands above it. */
  firstUnread: boolean;
  highlighted: boolean;
  editing: boolean;
  mayDelete: boolean;
  onEdit: (messageId: string | null) => void;
}

function Avatar({ url, name }: { url: string | null; name: string }) {
  if (url) return <img className="avatar" src={url} alt="" />;
  return (
    <span className="avatar avatar--initial" aria-hidden="true">
      {name.slice(0, 1).toUpperCase()}
    </span>
  );
}

function ReplyPreviewLine({ serverId, message }: { serverId: string | null; message: RowMessage }) {
  const t = useT();
  const fallbacks = useMentionFallbacks();
  const reply = message.replyTo;
  if (!reply) return null;
  const text = reply.isDeleted
    ? t('chat.deletedMessage')
    : previewLine(mentionsAsNames(reply.content ?? '', mentionDirectory(serverId), fallbacks), REPLY_PREVIEW_LENGTH);
  return (
    <div className="message__reply">
      <span className="message__reply-author">{reply.authorDisplayName}</span>
      <span className="message__reply-text">{text}</span>
    </div>
  );
}

function reactionName(reaction: ReactionSummary): string {
  return (reaction.kind === 'custom' ? reaction.customEmoji?.name : reaction.unicodeEmoji) || 'emoji';
}

async function toggleReaction(message: RowMessage, reaction: ReactionSummary): Promise<void> {
  const request = reactionRequestOf(reaction);
  if (!request) return;
  try {
    await toggleRowReaction(message, request, reaction.reactedByCurrentUser);
  } catch (error) {
    toast.error(describeApiError(error, 'errors.common.unexpected'));
  }
}

function Reactions({ message }: { message: RowMessage }) {
  const shown = (message.reactions ?? []).filter((reaction) => reaction.count > 0);
  if (shown.length === 0) return null;
  return (
    <div className="message__reactions">
      {shown.map((reaction, index) => (
        <button
          type="button"
          key={index}
          className={`reaction${reaction.reactedByCurrentUser ? ' reaction--own' : ''}`}
          title={reactionName(reaction)}
          aria-label={`${reactionName(reaction)} ile tepki verildi, ${reaction.count} kişi`}
          aria-pressed={reaction.reactedByCurrentUser}
          onClick={() => void toggleReaction(message, reaction)}
        >
          {reaction.kind === 'custom' && reaction.customEmoji ? (
            <img src={reaction.customEmoji.imageUrl} alt="" className="reaction__image" />
          ) : (
            <span>{reaction.unicodeEmoji}</span>
          )}
          <span className="reaction__count">{reaction.count}</span>
        </button>
      ))}
    </div>
  );
}

function Attachments({ attachments }: { attachments: readonly Attachment[] }) {
  const t = useT();
  if (attachments.length === 0) return null;
  return (
    <ul className="message__attachments" aria-label={t('chat.attachmentsAria')}>
      {attachments.map((attachment) => (
        <li key={attachment.id} className="attachment">
          {attachment.isImage && attachment.url ? (
            <img className="attachment__image" src={attachment.url} alt={attachment.fileName} loading="lazy" />
          ) : (
            <span className="attachment__file">
              {attachment.fileName} <span className="attachment__size">{formatBytes(attachment.sizeBytes)}</span>
            </span>
          )}
        </li>
      ))}
    </ul>
  );
}

function siteNameOf(preview: LinkPreview): string {
  const site = preview.siteName?.trim();
  if (site) return site;
  try {
    return new URL(preview.url).hostname.replace(/^www\./i, '') || 'Harici bağlantı';
  } catch {
    return 'Harici bağlantı';
  }
}

function LinkPreviewCard({ preview }: { preview: LinkPreview }) {
  const site = siteNameOf(preview);
  const title = preview.title?.trim() || site;
  return (
    <button type="button" className="link-card" onClick={() => openExternalLink(preview.url, title)}>
      {preview.imageUrl && <img className="link-card__image" src={preview.imageUrl} alt="" loading="lazy" />}
      <span className="link-card__site">{site}</span>
      <span className="link-card__title">{title}</span>
      {preview.description && <span className="link-card__description">{preview.description}</span>}
      <span className="link-card__url">{preview.url}</span>
    </button>
  );
}

function EditBox({ serverId, message, onClose }: { serverId: string | null; message: RowMessage; onClose: () => void }) {
  const t = useT();
  const fallbacks = useMentionFallbacks();
  const [draft, setDraft] = useState<Draft>(() => decodeDraft(message.content, mentionDirectory(serverId), fallbacks));
  const [saving, setSaving] = useState(false);

  const save = async () => {
    if (saving) return;
    const content = encodeDraft(draft).trim();
    if (content === message.content || content === message.content.trim()) {
      onClose();
      return;
    }
    setSaving(true);
    try {
      const updated = await editRowMessage(message, content);
      setDraft(decodeDraft(updated.content, mentionDirectory(serverId), fallbacks));
      onClose();
    } catch (error) {
      toast.error(describeApiError(error, 'chat.editFailed'));
      setSaving(false);
    }
  };

  return (
    <div className="message__edit">
      <MentionEditor
        serverId={serverId}
        draft={draft}
        onDraftChange={setDraft}
        onSubmit={() => void save()}
        onEscape={onClose}
        ariaLabel={t('chat.action.edit')}
        disabled={saving}
        autoFocus
      />
      <p className="message__edit-hint">{t('chat.editHint')}</p>
    </div>
  );
}

function openAuthorMenu(event: MouseEvent, serverId: string | null, message: RowMessage) {
  event.preventDefault();
  useAuthorMenuStore.getState().open({
    userId: message.authorId,
    displayName: message.authorDisplayName,
    username: message.authorUsername,
    avatarUrl: message.authorAvatarUrl,
    serverId,
    x: event.clientX,
    y: event.clientY,
  });
}

/** One message of a channel or conversation timeline. */
export const MessageRow = memo(function MessageRow({
  serverId,
  message,
  showHeader,
  isOwn,
  unread,
  firstUnread,
  highlighted,
  editing,
  mayDelete,
  onEdit,
}: MessageRowProps) {
  const t = useT();
  const inConversation = isConversationMessage(message);
  // A conversation's rows are not grouped and carry their day.
  const time = inConversation
    ? formatDateTime(message.createdAt, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' })
    : formatTime(message.createdAt);
  const classes = ['message'];
  if (showHeader) classes.push('message--header');
  if (isOwn) classes.push('message--own');
  if (unread) classes.push('message--unread');
  if (highlighted) classes.push('message--highlighted');

  const remove = async () => {
    if (!window.confirm(t('chat.deleteConfirm'))) return;
    try {
      await deleteRowMessage(message);
    } catch (error) {
      toast.error(describeApiError(error, 'errors.common.unexpected'));
    }
  };

  const hasContent = message.content.trim() !== '';
  return (
    <article className={classes.join(' ')} data-message-id={message.id} data-author-id={message.authorId}>
      {firstUnread && (
        <div className="message__new-line" role="separator">
          <span>{t('chat.newMessages')}</span>
        </div>
      )}
      <div className="message__body">
        <div className="message__gutter">
          {showHeader ? (
            <button
              type="button"
              className="message__author-button"
              aria-label={message.authorDisplayName}
              onClick={(event) => openAuthorMenu(event, serverId, message)}
              onContextMenu={(event) => openAuthorMenu(event, serverId, message)}
            >
              <Avatar url={message.authorAvatarUrl} name={message.authorDisplayName} />
            </button>
          ) : (
            <time className="message__time message__time--side" dateTime={message.createdAt}>
              {time}
            </time>
          )}
        </div>
        <div className="message__main">
          {showHeader && (
            <header className="message__header">
              <button
                type="button"
                className="message__author"
                onClick={(event) => openAuthorMenu(event, serverId, message)}
                onContextMenu={(event) => openAuthorMenu(event, serverId, message)}
              >
                {message.authorDisplayName}
              </button>
              <time className="message__time" dateTime={message.createdAt}>
                {time}
              </time>
            </header>
          )}
          {message.pinnedAt && <span className="message__pinned">{t('chat.pinnedBadge')}</span>}
          <ReplyPreviewLine serverId={serverId} message={message} />
          {editing ? (
            <EditBox serverId={serverId} message={message} onClose={() => onEdit(null)} />
          ) : message.isDeleted ? (
            <p className="message__content message__content--deleted">{t('chat.deletedMessage')}</p>
          ) : (
            hasContent && (
              <p className="message__content">
                <MessageContent serverId={serverId} content={message.content} />
                {message.editedAt && <span className="message__edited"> {t('chat.edited')}</span>}
              </p>
            )
          )}
          {!message.isDeleted && message.linkPreview && <LinkPreviewCard preview={message.linkPreview} />}
          <Attachments attachments={message.attachments ?? []} />
          {!message.isDeleted && <Reactions message={message} />}
        </div>
        {!editing && (
          <div className="message__actions">
            <button
              type="button"
              className="icon-button"
              aria-label={t('chat.action.reply')}
              title={t('chat.action.reply')}
              onClick={() => setReplyTarget(message)}
            >
              ↩
            </button>
            {!message.isDeleted && (
              <button
                type="button"
                className="icon-button"
                aria-label={t('chat.action.react')}
                title={t('chat.action.react')}
                onClick={() => {
                  const given = (message.reactions ?? []).some(
                    (reaction) => reaction.unicodeEmoji === QUICK_REACTION && reaction.reactedByCurrentUser,
                  );
                  void toggleRowReaction(message, { unicodeEmoji: QUICK_REACTION }, given).catch((error) =>
                    toast.error(describeApiError(error, 'errors.common.unexpected')),
                  );
                }}
              >
                ☺
              </button>
            )}
            {isOwn && !message.isDeleted && (
              <button
                type="button"
                className="icon-button"
                aria-label={t('chat.action.edit')}
                title={t('chat.action.edit')}
                onClick={() => onEdit(message.id)}
              >
                ✎
              </button>
            )}
            {mayDelete && !message.isDeleted && (
              <button
                type="button"
                className="icon-button"
                aria-label={t('chat.action.delete')}
                title={t('chat.action.delete')}
                onClick={() => void remove()}
              >
                ✕
              </button>
            )}
          </div>
        )}
      </div>
    </article>
  );
});
