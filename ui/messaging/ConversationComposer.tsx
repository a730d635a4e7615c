import { useEffect, useMemo, useRef } from 'react';
import { describeApiError } from '../api/errors';
import { useT } from '../i18n';
import { sendConversationTyping } from '../realtime/signalr';
import { useConversationStore } from '../state/conversationStore';
import { ReplyBar } from './Composer';
import { EMPTY_CHANNEL_DRAFT, useDraftStore } from './draftStore';
import { MentionEditor, type MentionEditorHandle } from './MentionEditor';
import { EMPTY_DRAFT } from './mentions';
import { createTypingThrottle } from './typing';
import { useSendGuard } from './sendGuard';
import { toast } from '../state/toastStore';
import { logFailure } from '../state/failureLog';
import { firstLink, useDraftLinkPreview, type LinkPreviewFields } from './linkPreviewDraft';
import { DraftLinkPreviewCard } from './LinkPreviewCard';

export interface ConversationComposerProps {
  /** Null before the first message to a person creates the conversation. */
  conversationId: string | null;
  /** Where the unsent text is kept: the conversation, or the person it will be with. */
  draftKey: string;
  placeholder: string;
  /** Sends the text (creating the conversation first when needed); rejects with the service's error. */
  onSend: (content: string, replyToMessageId: string | null, linkPreview: LinkPreviewFields) => Promise<void>;
}

/**
 * The text box under a conversation: plain text and replies (no mentions, commands or files; those
 * buttons are shown disabled). The text leaves the box at once, so a second Enter sends nothing;
 * a failed send puts it back unless something new was typed meanwhile.
 */
export function ConversationComposer({ conversationId, draftKey, placeholder, onSend }: ConversationComposerProps) {
  const t = useT();
  const editor = useRef<MentionEditorHandle>(null);
  const key = useRef(draftKey);
  key.current = draftKey;
  const draft = useDraftStore((state) => (state.drafts[draftKey] ?? EMPTY_CHANNEL_DRAFT).draft);
  const replyTarget = useConversationStore((state) => (conversationId ? (state.replyTargets[conversationId] ?? null) : null));
  const { busy, guard, mounted } = useSendGuard(editor);
  const linkPreview = useDraftLinkPreview(draftKey, draft.text, false);
  const throttle = useMemo(
    () =>
      createTypingThrottle(() =>
        conversationId
          ? void sendConversationTyping(conversationId).catch(logFailure('[hub] conversation typing failed'))
          : undefined,
      ),
    [conversationId],
  );

  useEffect(() => {
    if (replyTarget) editor.current?.focus();
  }, [replyTarget]);

  const send = () =>
    guard(async () => {
      const content = draft.text.trim();
      if (content === '') return;
      const sentFrom = key.current;
      const previewFields = linkPreview.sendFields();
      useDraftStore.getState().clearDraft(sentFrom);
      try {
        await onSend(content, replyTarget?.id ?? null, previewFields);
        if (conversationId) useConversationStore.getState().clearReplyTarget(conversationId);
      } catch (error) {
        // Back where the user now writes (the conversation may have been created meanwhile), unless
        // they have started something new.
        const target = mounted.current ? key.current : sentFrom;
        const drafts = useDraftStore.getState();
        if ((drafts.drafts[target]?.draft.text ?? '') === '') {
          drafts.setDraft(target, { ...EMPTY_DRAFT, text: content });
          if (previewFields.suppressLinkPreview) linkPreview.dismiss(firstLink(content));
        }
        toast.error(describeApiError(error, 'chat.sendFailed'));
      }
    });

  return (
    <div className="composer composer--conversation" data-conversation-composer={conversationId ?? draftKey}>
      {replyTarget && conversationId && (
        <ReplyBar
          serverId={null}
          target={replyTarget}
          onClear={() => useConversationStore.getState().clearReplyTarget(conversationId)}
        />
      )}
      <DraftLinkPreviewCard
        card={linkPreview.card}
        onDismiss={() => {
          linkPreview.dismiss();
          editor.current?.focus();
        }}
      />
      <div className="composer__row">
        <button
          type="button"
          className="icon-button"
          aria-label={t('social.friendsCenter.attachOptionsAria')}
          title={t('social.friendsCenter.attachOptionsAria')}
          disabled
        >
          +
        </button>
        <MentionEditor
          ref={editor}
          serverId={null}
          draft={draft}
          onDraftChange={(next) => {
            useDraftStore.getState().setDraft(draftKey, next);
            throttle.changed(next.text);
          }}
          onSubmit={() => void send()}
          placeholder={placeholder}
          ariaLabel={placeholder}
          disabled={busy}
          autoFocus
          className="composer__editor"
        />
        <button type="button" className="icon-button" aria-label={t('chat.addGif')} title={t('chat.addGif')} disabled>
          GIF
        </button>
        <button type="button" className="icon-button" aria-label={t('chat.emoji')} title={t('chat.emoji')} disabled>
          ☺
        </button>
        <button
          type="button"
          className="composer__send"
          aria-label={busy ? t('chat.sending') : t('chat.send')}
          disabled={busy || draft.text.trim() === ''}
          onClick={() => void send()}
        >
          ➤
        </button>
      </div>
    </div>
  );
}
