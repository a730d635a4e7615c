import { useCallback, useEffect } from 'react';
import { formatDateTime, useT } from '../i18n';
import { ConversationComposer } from '../messaging/ConversationComposer';
import type { LinkPreviewFields } from '../messaging/linkPreviewDraft';
import { Timeline } from '../messaging/Timeline';
import { TypingIndicator } from '../messaging/TypingIndicator';
import { joinConversation, leaveConversation } from '../realtime/signalr';
import { useAuthStore } from '../state/authStore';
import { useConversationStore } from '../state/conversationStore';
import { useFriendsStore } from '../state/friendsStore';
import type { ConversationSummary, VoiceParticipant } from '../state/records';
import { useVoiceStore } from '../state/voiceStore';
import { refreshConversationVoiceParticipants } from '../voice/voiceSession';
import { callConversation, joinConversationCall, leaveConversationCall } from './conversationCalls';
import { type Contact, conversationTitle, otherMember } from './contacts';
import { SHORT_DATE_TIME } from './ConversationInbox';
import { PersonAvatar } from './SocialPieces';
import {
  busyMark,
  isBlocked,
  leaveGroup,
  markConversationSeen,
  sendConversationMessage,
  toggleBlock,
  useSocialUiStore,
} from './socialActions';
import { logFailure } from '../state/failureLog';

const NO_PARTICIPANTS: VoiceParticipant[] = [];

function EmptyCentre() {
  const t = useT();
  return (
    <main className="workspace__centre social-centre social-centre--empty" data-stage="workspace" data-social-centre="empty">
      <header className="social-panel__header">
        <p className="kicker">{t('social.conversationCenter.kicker')}</p>
        <h1>{t('social.conversationCenter.title')}</h1>
        <p className="social-panel__subtitle">{t('social.conversationCenter.subtitle')}</p>
      </header>
      <div className="social-card">
        <p className="kicker">{t('social.conversationCenter.emptyKicker')}</p>
        <h2>{t('social.conversationCenter.emptyTitle')}</h2>
        <p>{t('social.conversationCenter.emptyBody')}</p>
      </div>
    </main>
  );
}

/** The top of a fully loaded history: who this is with and what the line is for. */
function LeadBlock({ summary, contact, title }: { summary: ConversationSummary | null; contact: Contact | null; title: string }) {
  const t = useT();
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const other = summary?.type === 'direct' ? otherMember(summary, selfId) : null;
  const handle = summary
    ? summary.type === 'group'
      ? t('common.membersCount', { count: summary.members.length })
      : other
        ? `@${other.username}`
        : t('social.conversationCenter.directLeadLabel')
    : contact
      ? `@${contact.username}`
      : t('social.conversationCenter.newLeadLabel');
  const body = summary
    ? t(summary.type === 'group' ? 'social.conversationCenter.lead.group' : 'social.conversationCenter.lead.direct')
    : t('social.conversationCenter.lead.new');
  return (
    <div className="conversation-lead" data-conversation-lead>
      {summary?.type === 'group' ? (
        <span className="social-avatar social-avatar--initial social-avatar--large">GR</span>
      ) : (
        <PersonAvatar url={contact?.avatarUrl ?? other?.avatarUrl} name={title} />
      )}
      <h2>{title}</h2>
      <p className="conversation-lead__handle">{handle}</p>
      <p>{body}</p>
    </div>
  );
}

/** The middle of the friends workspace: the selected conversation, or the first message to a person. */
export function ConversationCentre({
  summary,
  conversationId,
  contact,
}: {
  summary: ConversationSummary | null;
  conversationId: string | null;
  contact: Contact | null;
}) {
  const t = useT();
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const friends = useFriendsStore((state) => state.friends);
  const blockedUsers = useFriendsStore((state) => state.blockedUsers);
  const participants = useVoiceStore(
    (state) => (conversationId ? state.conversationParticipants[conversationId] : undefined) ?? NO_PARTICIPANTS,
  );
  const busy = useSocialUiStore((state) => state.busy);
  const voiceConnecting = useVoiceStore((state) => state.connecting);
  const inCall = useVoiceStore(
    (state) => !!conversationId && state.activeScope === 'conversation' && state.activeConversationId === conversationId,
  );

  useEffect(() => {
    if (!conversationId) return;
    markConversationSeen(conversationId);
    void joinConversation(conversationId).catch(logFailure('[hub] joining the conversation failed'));
    void refreshConversationVoiceParticipants(conversationId);
    return () => {
      void leaveConversation(conversationId).catch(logFailure('[hub] leaving the conversation failed'));
      if (useConversationStore.getState().activeConversationId === conversationId)
        useConversationStore.getState().setActiveConversation(null);
    };
  }, [conversationId]);

  const contactUserId = contact?.userId ?? null;
  const onSend = useCallback(
    (content: string, replyTo: string | null, linkPreview: LinkPreviewFields) =>
      sendConversationMessage(conversationId, contactUserId, content, replyTo, linkPreview),
    [conversationId, contactUserId],
  );

  if (!summary && !contact && !conversationId) return <EmptyCentre />;

  const isGroup = summary?.type === 'group';
  const other = summary && !isGroup ? otherMember(summary, selfId) : null;
  const title =
    (summary && conversationTitle(summary, selfId)) ??
    (summary
      ? isGroup
        ? t('social.conversationCenter.groupConversation')
        : (contact?.displayName ?? t('social.conversationCenter.directConversation'))
      : (contact?.displayName ?? t('social.conversationCenter.newConversation')));
  const subtitle = summary
    ? isGroup
      ? t('social.conversationCenter.groupSubtitle', { count: summary.members.length })
      : other
        ? t('social.conversationCenter.directSubtitle', { username: other.username })
        : t('social.conversationCenter.defaultSubtitle')
    : contact
      ? t('social.conversationCenter.newSubtitle', { username: contact.username })
      : t('social.conversationCenter.defaultSubtitle');
  const placeholder = summary
    ? isGroup
      ? t('social.conversationCenter.composer.group', { title })
      : other
        ? t('social.conversationCenter.composer.direct', { username: other.username })
        : t('social.conversationCenter.composer.default')
    : contact
      ? t('social.conversationCenter.composer.new', { username: contact.username })
      : t('social.conversationCenter.composer.default');

  const isOwner = !!summary && summary.members.some((member) => member.userId === selfId && member.isOwner);
  const memberIds = new Set(summary?.members.map((member) => member.userId) ?? []);
  const canAdd = !!summary && (!isGroup || isOwner) && friends.some((friend) => !memberIds.has(friend.userId));
  const blockTarget = !isGroup ? (other ?? contact) : null;
  const blocked = blockTarget ? blockedUsers.some((entry) => entry.userId === blockTarget.userId) : false;
  const blockBusy = blockTarget ? !!busy[busyMark('block', blockTarget.userId)] : false;
  const leaveBusy = summary ? !!busy[busyMark('leaveGroup', summary.id)] : false;

  return (
    <main
      className="workspace__centre social-centre"
      data-stage="workspace"
      data-social-centre={conversationId ?? `contact:${contact?.userId}`}
    >
      <header className="social-centre__header">
        {isGroup ? (
          <span className="social-avatar social-avatar--initial">GR</span>
        ) : (
          <PersonAvatar url={contact?.avatarUrl ?? other?.avatarUrl} name={title} />
        )}
        <div className="social-centre__titles">
          <p className="kicker">
            {t(isGroup ? 'social.conversationCenter.groupConversation' : 'social.conversationCenter.directMessage')}
          </p>
          <h1 className="social-centre__title">{title}</h1>
          <p className="social-panel__subtitle">{subtitle}</p>
        </div>
        <div className="social-centre__tools">
          <span className="chip">
            {t(isGroup ? 'social.conversationCenter.groupTypeChip' : 'social.conversationCenter.directTypeChip')}
          </span>
          {participants.length > 0 && (
            <span className="chip chip--voice">{t('social.inbox.inVoiceCount', { count: participants.length })}</span>
          )}
          {summary?.lastMessageAt && (
            <span className="chip">
              {t('social.friendsCenter.lastMessageAt', { value: formatDateTime(summary.lastMessageAt, SHORT_DATE_TIME) })}
            </span>
          )}
          {summary && (
            <>
              <button
                type="button"
                className="button button--primary"
                data-call-button
                disabled={voiceConnecting}
                onClick={() => void callConversation(summary.id, isGroup)}
              >
                {voiceConnecting
                  ? t('connection.connecting')
                  : t(isGroup ? 'social.actions.startGroupCall' : 'social.actions.call')}
              </button>
              <button
                type="button"
                className="button button--ghost"
                data-call-join={inCall ? 'leave' : 'join'}
                disabled={voiceConnecting}
                onClick={() => void (inCall ? leaveConversationCall() : joinConversationCall(summary.id))}
              >
                {voiceConnecting ? t('connection.connecting') : t(inCall ? 'social.actions.leave' : 'social.actions.join')}
              </button>
            </>
          )}
          {canAdd && summary && (
            <button
              type="button"
              className="button button--ghost"
              onClick={() => useSocialUiStore.getState().openPicker({ mode: 'add', conversationId: summary.id })}
            >
              {t('social.actions.addPeople')}
            </button>
          )}
          {isGroup && isOwner && summary && (
            <button
              type="button"
              className="button button--ghost"
              onClick={() => useSocialUiStore.getState().openRename(summary.id)}
            >
              {t('social.actions.renameGroup')}
            </button>
          )}
          {isGroup && summary && (
            <button
              type="button"
              className="button button--ghost"
              disabled={leaveBusy}
              onClick={() => {
                if (window.confirm(t('social.conversationCenter.leaveGroupConfirm'))) void leaveGroup(summary.id);
              }}
            >
              {t(leaveBusy ? 'social.actions.leavingGroup' : 'social.actions.leaveGroup')}
            </button>
          )}
          {blockTarget && blockTarget.userId !== selfId && (
            <button
              type="button"
              className="button button--ghost button--danger"
              disabled={blockBusy}
              data-block-toggle={blockTarget.userId}
              onClick={() => void toggleBlock(blockTarget.userId, blockTarget.displayName)}
            >
              {blockBusy
                ? t(isBlocked(blockTarget.userId) ? 'social.actions.unblocking' : 'social.actions.blocking')
                : t(blocked ? 'social.actions.unblock' : 'social.actions.block')}
            </button>
          )}
        </div>
      </header>
      <section className="social-centre__summary">
        <p>
          {summary
            ? t(isGroup ? 'social.conversationCenter.summary.group' : 'social.conversationCenter.summary.direct')
            : t('social.conversationCenter.summary.new')}
        </p>
        <p className="social-centre__safe">
          <strong>{t('social.conversationCenter.safeChatLabel')}</strong> {t('social.conversationCenter.safeChatBody')}
        </p>
        <ul className="pill-list" aria-label={t('social.groupPicker.friendsKicker')}>
          {summary
            ? summary.members.map((member) => (
                <li key={member.userId} className="pill" data-member-pill={member.userId}>
                  {member.displayName}
                  {member.isOwner ? t('social.conversationCenter.ownerSuffix') : ''}
                </li>
              ))
            : contact && <li className="pill">{contact.sharedServerLabel}</li>}
        </ul>
        {conversationId && (
          <ul className="pill-list pill-list--voice">
            {participants.length === 0 ? (
              <li className="pill pill--muted">{t('social.conversationCenter.noActiveVoice')}</li>
            ) : (
              participants.map((participant) => (
                <li key={participant.userId} className="pill pill--voice">
                  {participant.displayName}
                  {participant.isMuted ? t('social.conversationCenter.mutedSuffix') : ''}
                </li>
              ))
            )}
          </ul>
        )}
      </section>
      {conversationId ? (
        <Timeline
          key={conversationId}
          conversationId={conversationId}
          lead={<LeadBlock summary={summary} contact={contact} title={title} />}
        />
      ) : (
        <div className="timeline">
          <div className="timeline__lead-block">
            <LeadBlock summary={null} contact={contact} title={title} />
          </div>
        </div>
      )}
      {conversationId && <TypingIndicator scopeId={conversationId} />}
      <ConversationComposer
        conversationId={conversationId}
        draftKey={conversationId ?? `contact:${contactUserId}`}
        placeholder={placeholder}
        onSend={onSend}
      />
    </main>
  );
}
