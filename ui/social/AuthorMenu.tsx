import { useEffect, useRef } from 'react';
import { useT } from '../i18n';
import { useAuthorMenuStore } from '../messaging/authorMenu';
import { useAuthStore } from '../state/authStore';
import { useFriendsStore } from '../state/friendsStore';
import { usePopoutStore } from '../state/memberCardStore';
import { selectMember, useServerStore } from '../state/serverStore';
import { hasAnyCapability, memberCapabilities, useModerationUiStore } from './moderationActions';
import { busyMark, openDirectConversationNow, toggleBlock, useSocialUiStore } from './socialActions';

const AUTHOR_BLOCK_TEXTS = { blocked: 'moderation.toast.userBlocked', unblocked: 'moderation.toast.userUnblocked' } as const;

/** The menu on a message author: a direct message and the block. Not for oneself. */
export function AuthorMenu() {
  const t = useT();
  const request = useAuthorMenuStore((state) => state.request);
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const blocked = useFriendsStore((state) =>
    request ? state.blockedUsers.some((entry) => entry.userId === request.userId) : false,
  );
  const opening = useSocialUiStore((state) => (request ? !!state.busy[busyMark('message', request.userId)] : false));
  const blocking = useSocialUiStore((state) => (request ? !!state.busy[busyMark('block', request.userId)] : false));
  const menu = useRef<HTMLDivElement>(null);

  // In a server, the author is a member: a click shows their card, a right click the member menu.
  useEffect(() => {
    if (!request?.serverId) return;
    const member = selectMember(useServerStore.getState(), request.serverId, request.userId);
    if (!member) return;
    useAuthorMenuStore.getState().close();
    if (!request.context) {
      usePopoutStore.getState().openPopout({
        serverId: request.serverId,
        userId: request.userId,
        anchorRect: { left: request.x, top: request.y, width: 0, height: 0 },
        source: 'message-author',
      });
    } else if (hasAnyCapability(memberCapabilities(request.serverId, member))) {
      useModerationUiStore
        .getState()
        .openMenu({ serverId: request.serverId, userId: request.userId, x: request.x, y: request.y, source: 'message-author' });
    }
  }, [request]);

  useEffect(() => {
    if (!request) return;
    const close = (event: Event) => {
      if (event instanceof KeyboardEvent ? event.key === 'Escape' : !menu.current?.contains(event.target as Node))
        useAuthorMenuStore.getState().close();
    };
    window.addEventListener('mousedown', close);
    window.addEventListener('keydown', close);
    return () => {
      window.removeEventListener('mousedown', close);
      window.removeEventListener('keydown', close);
    };
  }, [request]);

  if (!request || request.userId === selfId) return null;
  const left = Math.min(request.x, window.innerWidth - 240);
  const top = Math.min(request.y, window.innerHeight - 140);
  return (
    <div
      ref={menu}
      className="author-menu"
      role="menu"
      aria-label={request.displayName}
      style={{ left, top }}
      data-author-menu={request.userId}
    >
      <p className="author-menu__name">{request.displayName}</p>
      <button
        type="button"
        role="menuitem"
        disabled={opening}
        onClick={() => {
          void openDirectConversationNow(request.userId).then((opened) => {
            if (opened) useAuthorMenuStore.getState().close();
          });
        }}
      >
        {t(opening ? 'moderation.menu.messageOpening' : 'moderation.menu.message')}
      </button>
      <button
        type="button"
        role="menuitem"
        disabled={blocking}
        onClick={() => {
          void toggleBlock(request.userId, request.displayName, AUTHOR_BLOCK_TEXTS).then((done) => {
            if (done) useAuthorMenuStore.getState().close();
          });
        }}
      >
        {blocking
          ? t(blocked ? 'moderation.menu.unblocking' : 'moderation.menu.blocking')
          : t(blocked ? 'moderation.menu.unblock' : 'moderation.menu.block')}
      </button>
    </div>
  );
}
