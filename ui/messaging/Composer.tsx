import { useEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent } from 'react';
import { describeApiError } from '../api/errors';
import { messageApi } from '../api/messageApi';
import { useLanguage, useT } from '../i18n';
import { sendTyping } from '../realtime/signalr';
import { useMessageStore } from '../state/messageStore';
import type { Message, ServerCommand } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { EMPTY_CHANNEL_DRAFT, useDraftStore } from './draftStore';
import { MentionEditor, type MentionEditorHandle } from './MentionEditor';
import { decodeDraft, encodeDraft, followTextChange, mentionsAsNames, previewLine, type Draft } from './mentions';
import { mentionDirectory, useMentionFallbacks } from './MessageContent';
import {
  chooseCommand,
  commandQuery,
  commandSuggestions,
  commandSyntax,
  isCommandMode,
  keepsRememberedCommand,
  resolveCommand,
} from './slashCommands';
import type { RowMessage } from './timelineScope';
import { createTypingThrottle } from './typing';
import { logFailure } from '../state/failureLog';
import { AttachButton, attachFiles, filesOf, PendingAttachmentList } from './Attachments';
import { EMPTY_PENDING, uploadPendingAttachments, usePendingAttachmentStore } from './pendingAttachments';
import { useSendGuard } from './sendGuard';
import { firstLink, useDraftLinkPreview } from './linkPreviewDraft';
import { DraftLinkPreviewCard } from './LinkPreviewCard';

const NO_COMMANDS: ServerCommand[] = [];
const REPLY_PREVIEW_LENGTH = 80;

function isMessage(value: unknown): value is Message {
  return (
    !!value &&
    typeof value === 'object' &&
    typeof (value as Message).id === 'string' &&
    typeof (value as Message).channelId === 'string'
  );
}

/** The message being answered, above a composer; `onClear` drops it. */
export function ReplyBar({ serverId, target, onClear }: { serverId: string | null; target: RowMessage; onClear: () => void }) {
  const t = useT();
  const fallbacks = useMentionFallbacks();
  let preview: string;
  if (target.isDeleted) preview = t('chat.deletedMessage');
  else {
    preview = mentionsAsNames(target.content, mentionDirectory(serverId), fallbacks).trim();
    const files = target.attachments ?? [];
    if (!preview && files.length === 1) preview = files[0].fileName;
    else if (!preview && files.length > 1) preview = t('chat.replyAttachments', { count: files.length });
  }
  return (
    <div className="composer__reply" data-reply-to={target.id}>
      <span className="composer__reply-kicker">{t('chat.replying')}</span>
      <strong>{target.authorDisplayName}</strong>
      <span className="composer__reply-preview">{previewLine(preview, REPLY_PREVIEW_LENGTH)}</span>
      <button
        type="button"
        className="icon-button"
        aria-label={t('chat.clearReply')}
        title={t('chat.clearReply')}
        onClick={onClear}
      >
        ×
      </button>
    </div>
  );
}

/** The text box under a channel's timeline: draft, mentions, commands, replies, sending. */
export function Composer({ serverId, channelId, channelName }: { serverId: string; channelId: string; channelName: string }) {
  const t = useT();
  const language = useLanguage();
  const fallbacks = useMentionFallbacks();
  const editor = useRef<MentionEditorHandle>(null);
  const entry = useDraftStore((state) => state.drafts[channelId] ?? EMPTY_CHANNEL_DRAFT);
  const commands = useServerStore((state) => state.commands[serverId] ?? NO_COMMANDS);
  const replyTarget = useMessageStore((state) => state.replyTargets[channelId] ?? null);
  const pending = usePendingAttachmentStore((state) => state.lists[channelId] ?? EMPTY_PENDING);
  const { busy, guard } = useSendGuard(editor);
  const [caret, setCaret] = useState<number | null>(null);
  const [commandHighlight, setCommandHighlight] = useState(0);
  const throttle = useMemo(
    () => createTypingThrottle(() => void sendTyping(channelId).catch(logFailure('[hub] typing notice failed'))),
    [channelId],
  );

  useEffect(
    () => () => {
      useMessageStore.getState().clearReplyTarget(channelId);
      usePendingAttachmentStore.getState().clear(channelId);
    },
    [channelId],
  );

  useEffect(() => {
    if (replyTarget) editor.current?.focus();
  }, [replyTarget]);

  const draft = entry.draft;
  const query = commandQuery(draft.text, caret, language);
  const suggestions = query === null ? [] : commandSuggestions(commands, query, language);
  const commandsOpen = suggestions.length > 0;
  const activeCommand = commandsOpen ? Math.min(commandHighlight, suggestions.length - 1) : 0;
  const commandMode = isCommandMode(draft.text);
  const resolution = commandMode ? resolveCommand(draft.text, commands, entry.commandId, language) : null;
  const encodedDraft = useMemo(() => encodeDraft(draft), [draft]);
  const linkPreview = useDraftLinkPreview(channelId, encodedDraft, commandMode);

  const changeDraft = (next: Draft) => {
    const drafts = useDraftStore.getState();
    drafts.setDraft(channelId, next);
    const commandId = drafts.drafts[channelId]?.commandId ?? null;
    if (commandId && !(isCommandMode(next.text) && keepsRememberedCommand(next.text, commands, commandId, language)))
      drafts.setCommandId(channelId, null);
    setCommandHighlight(0);
    throttle.changed(next.text);
  };

  const pickCommand = (command: ServerCommand) => {
    const next = chooseCommand(draft.text, command);
    const drafts = useDraftStore.getState();
    drafts.setDraft(channelId, { text: next.text, spans: followTextChange(draft.text, next.text, draft.spans) });
    drafts.setCommandId(channelId, command.id);
    editor.current?.placeCaret(next.caret);
    setCommandHighlight(0);
  };

  const interceptKey = (event: KeyboardEvent<HTMLTextAreaElement>): boolean => {
    if (!commandsOpen) return false;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setCommandHighlight((activeCommand + step + suggestions.length) % suggestions.length);
      return true;
    }
    if (event.key === 'Enter' || event.key === 'Tab') {
      event.preventDefault();
      pickCommand(suggestions[activeCommand]);
      return true;
    }
    return false;
  };

  const send = () => {
    if (busy) return Promise.resolve();
    const shown = draft.text.trim();
    const encoded = encodeDraft(draft).trim();
    const files = usePendingAttachmentStore.getState().lists[channelId] ?? EMPTY_PENDING;
    if (shown === '' && files.length === 0) return Promise.resolve();
    const command = resolution?.command ?? null;
    if (resolution && resolution.ambiguous && !command) {
      toast.error(t('chat.command.ambiguous'));
      return Promise.resolve();
    }
    if (command && (replyTarget || files.length > 0)) {
      toast.error(t('chat.command.attachmentsUnsupported'));
      return Promise.resolve();
    }
    return guard(async () => {
      // Files go first, while the text, the reply and the other files stay in the composer: a
      // file that fails keeps the whole message here for a retry.
      let attachments: { objectKey: string; fileName: string }[] = [];
      if (files.length > 0) {
        try {
          attachments = await uploadPendingAttachments(channelId);
        } catch (error) {
          toast.error(error instanceof Error && error.message ? error.message : t('chat.uploadFailed'));
          return;
        }
      }
      const previewFields = linkPreview.sendFields();
      useDraftStore.getState().clearDraft(channelId);
      try {
        if (command) {
          await messageApi.executeCommand(channelId, command.id, shown);
        } else {
          const answer: unknown = await messageApi.send(channelId, {
            content: encoded,
            replyToMessageId: replyTarget?.id ?? null,
            ...(attachments.length > 0 ? { attachments } : {}),
            ...previewFields,
          });
          // The service answers with the new message; showing it at once spares the sender the wait
          // for its hub event, which the store then ignores as already present.
          if (isMessage(answer) && answer.channelId === channelId) useMessageStore.getState().appendMessage(answer);
        }
        useMessageStore.getState().clearReplyTarget(channelId);
        usePendingAttachmentStore.getState().clear(channelId);
      } catch (error) {
        // The text goes back to its own channel, even when the user has moved on meanwhile.
        useDraftStore.getState().restoreDraft(channelId, decodeDraft(encoded, mentionDirectory(serverId), fallbacks));
        if (previewFields.suppressLinkPreview) linkPreview.dismiss(firstLink(encoded));
        toast.error(describeApiError(error, 'chat.sendFailed'));
      }
    });
  };

  const pasteFiles = (event: ClipboardEvent) => {
    const files = filesOf(event.clipboardData);
    if (files.length === 0) return;
    event.preventDefault();
    attachFiles(channelId, files);
  };

  return (
    <div className="composer" data-channel-composer={channelId} onPaste={pasteFiles}>
      {commandsOpen && (
        <div className="suggestions suggestions--commands" role="listbox" aria-label={t('chat.slashSuggestions.aria')}>
          <p className="suggestions__section">{t('chat.slashSuggestions.title')}</p>
          <ul>
            {suggestions.map((command, index) => (
              <li
                key={command.id}
                role="option"
                aria-selected={index === activeCommand}
                className={`suggestions__item suggestions__item--command${index === activeCommand ? ' suggestions__item--active' : ''}`}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => pickCommand(command)}
              >
                {command.botAvatarUrl ? (
                  <img className="avatar avatar--small" src={command.botAvatarUrl} alt="" />
                ) : (
                  <span className="avatar avatar--small avatar--initial">{command.name.slice(0, 1).toUpperCase()}</span>
                )}
                <span className="suggestions__label">/{command.name}</span>
                <span className="suggestions__meta">{command.botDisplayName}</span>
                <span className="suggestions__syntax">{commandSyntax(command)}</span>
                <span className="suggestions__description">{command.description}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
      {resolution?.command && (
        <div className="composer__command" data-command={resolution.command.id}>
          <strong>{resolution.command.botDisplayName}</strong>
          <code>{commandSyntax(resolution.command)}</code>
          <span>{resolution.command.description}</span>
        </div>
      )}
      {replyTarget && (
        <ReplyBar
          serverId={serverId}
          target={replyTarget}
          onClear={() => useMessageStore.getState().clearReplyTarget(channelId)}
        />
      )}
      <PendingAttachmentList channelId={channelId} disabled={busy} />
      <DraftLinkPreviewCard
        card={linkPreview.card}
        onDismiss={() => {
          linkPreview.dismiss();
          editor.current?.focus();
        }}
      />
      <div className="composer__row">
        <AttachButton channelId={channelId} disabled={busy} />
        <MentionEditor
          ref={editor}
          serverId={serverId}
          draft={draft}
          onDraftChange={changeDraft}
          onSubmit={() => void send()}
          interceptKey={interceptKey}
          onCaretChange={setCaret}
          placeholder={t('chat.placeholder', { channel: channelName })}
          ariaLabel={t('chat.placeholder', { channel: channelName })}
          disabled={busy}
          autoFocus
          className="composer__editor"
        />
        <button type="button" className="icon-button" aria-label={t('chat.addGif')} title={t('chat.addGif')} disabled={busy}>
          GIF
        </button>
        <button type="button" className="icon-button" aria-label={t('chat.emoji')} title={t('chat.emoji')} disabled={busy}>
          ☺
        </button>
        <button
          type="button"
          className="composer__send"
          aria-label={busy ? t('chat.sending') : t('chat.send')}
          disabled={busy || (draft.text.trim() === '' && pending.length === 0)}
          onClick={() => void send()}
        >
          ➤
        </button>
      </div>
    </div>
  );
}
