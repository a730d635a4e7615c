import { lazy, memo, Suspense, useCallback, useState, type MouseEvent } from 'react';
import { describeApiError } from '../api/errors';
import { formatDateTime, formatTime, translate, useT } from '../i18n';
import type { ReactionSummary } from '../state/records';
import { LoadFailure } from './LoadFailure';
import { MessageAttachments } from './Attachments';
import { LinkPreviewCard } from './LinkPreviewCard';
import { toast } from '../state/toastStore';
import { logFailure } from '../state/failureLog';
import type { ReactionRequest } from '../api/wire';
import { notifyPinsChanged } from './pinsSignal';
import { MentionEditor } from './MentionEditor';
import { decodeDraft, encodeDraft, mentionsAsNames, previewLine, type Draft } from './mentions';
import { MessageContent, mentionDirectory, useMentionFallbacks } from './MessageContent';
import { InviteCard } from '../social/InviteCard';
import { useAuthorMenuStore } from './authorMenu';
import { useConversationReactionRights, useRowRights } from './channelRights';
import type { EmojiSource } from './customEmojis';
import { ReactionDetailsWindow } from './ReactionDetails';
import { ReportDialog } from './ReportDialog';
import {
  deleteRowMessage,
  editRowMessage,
  reactionDetailsOf,
  reactionLabel,
  reactionRequestOf,
  setRowPinned,
  toggleRowReaction,
} from './rowActions';
import { isConversationMessage, setReplyTarget, type RowMessage } from './timelineScope';

const REPLY_PREVIEW_LENGTH = 72;

// The emoji catalogue is large: it comes with the picker, the first time one opens.
// The picker and its catalogue are a chunk of their own; pointing at or focusing a button that opens
// it starts the fetch, so the click rarely waits for it.
const loadReactionPicker = () => import('./ReactionPicker');
const preloadReactionPicker = () => void loadReactionPicker().catch(() => undefined);
const ReactionPicker = lazy(() => loadReactionPicker().then((module) => ({ default: module.ReactionPicker })));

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
  return reactionLabel(reaction) ?? 'emoji';
}

async function toggleReaction(message: RowMessage, request: ReactionRequest, given: boolean): Promise<void> {
  try {
    await toggleRowReaction(message, request, given);
  } catch (error) {
    toast.error(describeApiError(error, 'chat.reactionApplyFailed'));
  }
}

/** Who reacted, read when the pointer first rests on a pill. */
function useReactedBy(message: RowMessage, request: ReactionRequest | null) {
  const [names, setNames] = useState<string | null>(null);
  const load = useCallback(() => {
    if (!request || names !== null) return;
    setNames('');
    reactionDetailsOf(message, request)
      .then((details) => {
        const group = details.reactions?.[0];
        setNames((group?.users ?? []).map((user) => user.displayName).join(', '));
      })
      .catch((error: unknown) => {
        setNames(null);
        logFailure('[messaging] reaction details failed')(error);
      });
  }, [message, request, names]);
  return { names, load };
}

function ReactionPill({
  message,
  reaction,
  mayReact,
  onDetails,
}: {
  message: RowMessage;
  reaction: ReactionSummary;
  mayReact: boolean;
  onDetails: (request: ReactionRequest) => void;
}) {
  const request = reactionRequestOf(reaction);
  const [busy, setBusy] = useState(false);
  const { names, load } = useReactedBy(message, request);
  const name = reactionName(reaction);
  return (
    <span className="reaction-pair">
      <button
        type="button"
        className={`reaction${reaction.reactedByCurrentUser ? ' reaction--own' : ''}`}
        title={names ? `${name}: ${names}` : name}
        aria-label={`${name} ile tepki verildi, ${reaction.count} kişi`}
        aria-pressed={reaction.reactedByCurrentUser}
        data-reaction={name}
        disabled={!mayReact || busy || !request}
        onMouseEnter={load}
        onClick={() => {
          if (!request) return;
          setBusy(true);
          void toggleReaction(message, request, reaction.reactedByCurrentUser).finally(() => setBusy(false));
        }}
      >
        {reaction.kind === 'custom' && reaction.customEmoji ? (
          <img src={reaction.customEmoji.imageUrl} alt="" className="reaction__image" />
        ) : (
          <span>{reaction.unicodeEmoji}</span>
        )}
        <span className="reaction__count">{reaction.count}</span>
      </button>
      <button
        type="button"
        className="reaction__details"
        aria-label={`${name} tepkisini görüntüle`}
        title="Kimler tepki verdi"
        disabled={!request}
        onClick={() => request && onDetails(request)}
      >
        ⋯
      </button>
    </span>
  );
}

function Reactions({
  message,
  mayReact,
  onAdd,
  onDetails,
}: {
  message: RowMessage;
  mayReact: boolean;
  onAdd: () => void;
  onDetails: (request: ReactionRequest) => void;
}) {
  const shown = (message.reactions ?? []).filter((reaction) => reaction.count > 0);
  if (shown.length === 0) return null;
  return (
    <div className="message__reactions">
      {shown.map((reaction) => (
        <ReactionPill
          key={reaction.kind === 'custom' ? `c:${reaction.customEmoji?.id}` : `u:${reaction.unicodeEmoji}`}
          message={message}
          reaction={reaction}
          mayReact={mayReact}
          onDetails={onDetails}
        />
      ))}
      <button
        type="button"
        className="reaction reaction--add"
        aria-label="Tepki ekle"
        title="Tepki ekle"
        disabled={!mayReact}
        onPointerEnter={preloadReactionPicker}
        onFocus={preloadReactionPicker}
        onClick={onAdd}
      >
        +
      </button>
    </div>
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
    context: event.type === 'contextmenu',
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
  const { mayPin, mayReact, mayManageReactions } = useRowRights(serverId, inConversation ? null : message.channelId);
  const mayClearInConversation = useConversationReactionRights(inConversation ? message.conversationId : null, message.authorId);
  const [picking, setPicking] = useState(false);
  const [details, setDetails] = useState<ReactionRequest | null>(null);
  const closeDetails = useCallback(() => setDetails(null), []);
  const [reporting, setReporting] = useState(false);
  const [pinning, setPinning] = useState(false);
  const closePicker = useCallback(() => setPicking(false), []);
  const emojiSource: EmojiSource = serverId ? { kind: 'server', serverId } : { kind: 'user' };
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

  const pickReaction = (request: ReactionRequest) => {
    const given = (message.reactions ?? []).some(
      (reaction) =>
        reaction.reactedByCurrentUser &&
        (request.customEmojiId !== undefined
          ? reaction.customEmoji?.id === request.customEmojiId
          : reaction.unicodeEmoji === request.unicodeEmoji),
    );
    void toggleReaction(message, request, given);
  };

  const togglePin = async () => {
    if (isConversationMessage(message)) return;
    const pinned = !message.pinnedAt;
    setPinning(true);
    try {
      await setRowPinned(message, pinned);
      notifyPinsChanged(message.channelId);
      toast.success(translate(pinned ? 'chat.pinned' : 'chat.unpinned'));
    } catch (error) {
      toast.error(describeApiError(error, 'chat.pinUpdateFailed'));
    } finally {
      setPinning(false);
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
          {!message.isDeleted && message.linkPreview && (
            <LinkPreviewCard preview={message.linkPreview} url={message.linkPreview.url} />
          )}
          {!inConversation && !message.isDeleted && (
            <MessageAttachments
              place={{ channelId: message.channelId, messageId: message.id }}
              attachments={message.attachments ?? []}
            />
          )}
          {!serverId && !message.isDeleted && <InviteCard content={message.content} />}
          {!message.isDeleted && (
            <Reactions message={message} mayReact={mayReact} onAdd={() => setPicking(true)} onDetails={setDetails} />
          )}
          {picking && (
            <LoadFailure>
              <Suspense fallback={null}>
                <ReactionPicker source={emojiSource} onPick={pickReaction} onClose={closePicker} />
              </Suspense>
            </LoadFailure>
          )}
          {reporting && <ReportDialog message={message} onClose={() => setReporting(false)} />}
          {details && !message.isDeleted && (
            <ReactionDetailsWindow
              message={message}
              reaction={details}
              mayManage={inConversation ? mayClearInConversation : mayManageReactions}
              onClose={closeDetails}
            />
          )}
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
            {!inConversation && mayPin && !message.isDeleted && (
              <button
                type="button"
                className="icon-button"
                aria-label={t(message.pinnedAt ? 'chat.action.unpin' : 'chat.action.pin')}
                title={t(message.pinnedAt ? 'chat.action.unpin' : 'chat.action.pin')}
                disabled={pinning}
                onClick={() => void togglePin()}
              >
                📌
              </button>
            )}
            {mayReact && !message.isDeleted && (
              <button
                type="button"
                className="icon-button"
                aria-label={t('chat.action.react')}
                title={t('chat.action.react')}
                onPointerEnter={preloadReactionPicker}
                onFocus={preloadReactionPicker}
                onClick={() => setPicking((open) => !open)}
              >
                ☺
              </button>
            )}
            {!isOwn && !message.isDeleted && (
              <button
                type="button"
                className="icon-button"
                aria-label={t('chat.action.report')}
                title={t('chat.action.report')}
                onClick={() => setReporting(true)}
              >
                ⚑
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
