import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { describeApiError } from '../api/errors';
import type { ReactionDetails, ReactionDetailsGroup, ReactionRequest, ReactionUser } from '../api/wire';
import { useT } from '../i18n';
import type { ReactionSummary } from '../state/records';
import { toast } from '../state/toastStore';
import {
  clearRowReactions,
  isReactionOf,
  reactionDetailsOf,
  reactionLabel,
  removeUserRowReaction,
  toggleRowReaction,
} from './rowActions';
import { isConversationMessage, type RowMessage } from './timelineScope';

export interface ReactionDetailsWindowProps {
  message: RowMessage;
  reaction: ReactionRequest;
  /** Clear all, and (in channels) taking other people's reactions off. */
  mayManage: boolean;
  onClose: () => void;
}

type Load = { phase: 'loading' } | { phase: 'failed'; text: string } | { phase: 'ready'; group: ReactionDetailsGroup | null };

/** The group of an answer that belongs to the reaction asked about. */
export function groupOf(details: ReactionDetails | null | undefined, reaction: ReactionRequest): ReactionDetailsGroup | null {
  const groups = Array.isArray(details?.reactions) ? details.reactions : [];
  return groups.find((group) => isReactionOf(group, reaction)) ?? null;
}

/** Who gets a remove button: the user's own row always, others' only for a manager in a channel. */
export function mayRemoveRow(user: ReactionUser, mayRemoveOthers: boolean): boolean {
  return user.isCurrentUser || mayRemoveOthers;
}

const FOCUSABLE = 'button:not(:disabled), [href], input:not(:disabled), [tabindex]:not([tabindex="-1"])';

function PersonAvatar({ user }: { user: ReactionUser }) {
  if (user.avatarUrl) return <img className="avatar reaction-details__avatar" src={user.avatarUrl} alt="" />;
  return (
    <span className="avatar avatar--initial reaction-details__avatar" aria-hidden="true">
      {(user.displayName || user.username || '?').slice(0, 1).toUpperCase()}
    </span>
  );
}

function EmojiMark({ reaction }: { reaction: ReactionSummary | null }) {
  if (reaction?.kind === 'custom' && reaction.customEmoji) {
    return <img className="reaction-details__emoji-image" src={reaction.customEmoji.imageUrl} alt="" />;
  }
  return (
    <span className="reaction-details__emoji" aria-hidden="true">
      {reaction?.unicodeEmoji ?? '?'}
    </span>
  );
}

/**
 * Who reacted with one emoji of a message: the user's own reaction and, for those who may manage
 * reactions, everybody's can be taken off here. The list follows the message: every change of its
 * reactions (the user's own, or one the hub brings) loads it again.
 */
export function ReactionDetailsWindow({ message, reaction, mayManage, onClose }: ReactionDetailsWindowProps) {
  const t = useT();
  const frame = useRef<HTMLDivElement>(null);
  const [load, setLoad] = useState<Load>({ phase: 'loading' });
  const [busy, setBusy] = useState(false);
  // Asked for again when an answer carried no list to store, so that nothing else changes.
  const [round, setRound] = useState(0);
  const inChannel = !isConversationMessage(message);
  const mayRemoveOthers = mayManage && inChannel;

  useEffect(() => {
    let live = true;
    reactionDetailsOf(message, reaction)
      .then((details) => live && setLoad({ phase: 'ready', group: groupOf(details, reaction) }))
      .catch((error: unknown) => {
        if (live) setLoad({ phase: 'failed', text: describeApiError(error, 'chat.reactionUsersLoadFailed') });
      });
    return () => {
      live = false;
    };
  }, [message, reaction, round]);

  // The focus goes into the window, and back to the button that opened it when the window goes.
  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const own = frame.current;
    own?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    return () => {
      const focus = document.activeElement;
      if ((!focus || focus === document.body || own?.contains(focus)) && opener?.isConnected) {
        opener.focus({ preventScroll: true });
      }
    };
  }, []);

  const summary = (message.reactions ?? []).find((entry) => isReactionOf(entry, reaction)) ?? null;
  const group = load.phase === 'ready' ? load.group : null;
  // The emoji keeps its name and picture here after its last reaction is gone.
  const lastShown = useRef<ReactionSummary | null>(null);
  if (summary ?? group) lastShown.current = summary ?? group;
  const shown = lastShown.current;
  const name = shown ? reactionLabel(shown) : null;
  const count = summary?.count ?? (load.phase === 'ready' ? (group?.users.length ?? 0) : null);
  const users = group?.users ?? [];
  const reactedByMe = summary ? summary.reactedByCurrentUser : users.some((user) => user.isCurrentUser);

  const run = useCallback(async (action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  }, []);

  const removeOwn = () =>
    run(async () => {
      try {
        const after = await toggleRowReaction(message, reaction, true);
        if (!after.some((entry) => isReactionOf(entry, reaction) && entry.count > 0)) onClose();
      } catch (error) {
        toast.error(describeApiError(error, 'chat.reactionApplyFailed'));
      }
    });

  const removeRow = (user: ReactionUser) => {
    if (user.isCurrentUser) return removeOwn();
    if (isConversationMessage(message)) return Promise.resolve();
    return run(async () => {
      try {
        const stored = await removeUserRowReaction(message, user.userId, reaction);
        if (!stored) setRound((value) => value + 1);
      } catch (error) {
        toast.error(describeApiError(error, 'chat.reactionRemoveFailed'));
      }
    });
  };

  const clearAll = () =>
    run(async () => {
      try {
        await clearRowReactions(message);
        onClose();
      } catch (error) {
        toast.error(describeApiError(error, 'chat.reactionsClearFailed'));
      }
    });

  // Tab stays inside the window; Escape is left alone here (the close button and a click outside
  // close it) and goes no further than the window.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.stopPropagation();
      return;
    }
    if (event.key !== 'Tab' || !frame.current) return;
    const stops = [...frame.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (stops.length === 0) return;
    const first = stops[0];
    const last = stops[stops.length - 1];
    const at = document.activeElement;
    if (event.shiftKey && (at === first || !frame.current.contains(at))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (at === last || !frame.current.contains(at))) {
      event.preventDefault();
      first.focus();
    }
  };

  const title = name ?? 'Tepki detayları';
  return createPortal(
    <div
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={frame}
        className="modal reaction-details"
        role="dialog"
        aria-modal="true"
        aria-labelledby="reaction-details-title"
        data-reaction-details={name ?? ''}
        onKeyDown={onKeyDown}
      >
        <header className="reaction-details__header">
          <div>
            <h2 className="modal__title" id="reaction-details-title">
              {title}
            </h2>
            <p className="reaction-details__subtitle">{count !== null ? `${count} tepki` : 'Tepki listesi'}</p>
          </div>
          <button
            type="button"
            className="icon-button"
            aria-label={t('common.close')}
            title={t('common.close')}
            onClick={onClose}
          >
            ×
          </button>
        </header>
        <div className="reaction-details__summary">
          <EmojiMark reaction={shown} />
          <div className="reaction-details__summary-text">
            <strong>{name ?? t('chat.reaction.emojiFallback')}</strong>
            <span>{t('chat.reaction.count', { count: count ?? 0 })}</span>
          </div>
        </div>
        {(reactedByMe || mayManage) && (
          <div className="reaction-details__actions">
            {reactedByMe && (
              <button
                type="button"
                className="button button--secondary button--small"
                disabled={busy}
                onClick={() => void removeOwn()}
              >
                {t('chat.reaction.removeOwn')}
              </button>
            )}
            {mayManage && (
              <button
                type="button"
                className="button button--ghost button--small reaction-details__clear"
                disabled={busy}
                onClick={() => void clearAll()}
              >
                {t('chat.reaction.clearAll')}
              </button>
            )}
          </div>
        )}
        <section className="reaction-details__people" aria-labelledby="reaction-details-people">
          <h3 id="reaction-details-people">{t('chat.reaction.usersTitle')}</h3>
          {load.phase === 'loading' ? (
            <p className="reaction-details__status" role="status">
              {t('chat.reaction.usersLoading')}
            </p>
          ) : load.phase === 'failed' ? (
            <p className="reaction-details__status reaction-details__status--error" role="alert">
              {load.text}
            </p>
          ) : users.length === 0 ? (
            <p className="reaction-details__status">{t('chat.reaction.usersEmpty')}</p>
          ) : (
            <ul className="reaction-details__list">
              {users.map((user) => (
                <li key={user.userId} className="reaction-details__person" data-user-id={user.userId}>
                  <PersonAvatar user={user} />
                  <span className="reaction-details__names">
                    <strong>{user.displayName}</strong>
                    {user.username && <span>@{user.username}</span>}
                  </span>
                  {mayRemoveRow(user, mayRemoveOthers) && (
                    <button
                      type="button"
                      className="button button--ghost button--small"
                      disabled={busy}
                      onClick={() => void removeRow(user)}
                    >
                      {t('chat.reaction.remove')}
                    </button>
                  )}
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </div>,
    document.body,
  );
}
