import { useEffect, useRef } from 'react';
import { notificationApi } from '../api/notificationApi';
import { formatNumber, useT } from '../i18n';
import { logFailure } from '../state/failureLog';
import { useNotificationStore } from '../state/notificationStore';
import type { Notification } from '../state/records';
import { useServerStore } from '../state/serverStore';
import {
  notificationContext,
  notificationHeadline,
  notificationInitial,
  notificationKindLabel,
  notificationPreview,
  notificationTime,
} from './notificationEntries';

// The centre the bell opens; its code arrives when the bell is first pointed at or opened.

function markAllRead(): void {
  useNotificationStore.getState().markAllNotificationsAsRead();
  void notificationApi.markAllAsRead().catch(logFailure('[notifications] marking all read failed'));
}

export function NotificationCentre({ onClose, onOpen }: { onClose: () => void; onOpen: (notification: Notification) => void }) {
  const t = useT();
  const notifications = useNotificationStore((state) => state.notifications);
  const unread = useNotificationStore((state) => state.unreadCount);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    panel.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div
      className="notification-centre__backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        className="notification-centre"
        role="dialog"
        aria-modal="true"
        aria-label={t('notifications.center.aria')}
        tabIndex={-1}
      >
        <header className="notification-centre__toolbar">
          <div>
            <h2 className="notification-centre__title">
              {t('notifications.center.title')}
              {unread > 0 && (
                <span className="notification-centre__chip">
                  {t('notifications.center.unreadCount', { count: formatNumber(unread) })}
                </span>
              )}
            </h2>
            <p className="notification-centre__subtitle">
              {t(unread > 0 ? 'notifications.center.subtitleUnread' : 'notifications.center.subtitleEmpty')}
            </p>
          </div>
          <button
            type="button"
            className="button button--ghost button--small notification-centre__mark"
            disabled={notifications.length === 0 || unread === 0}
            onClick={markAllRead}
          >
            {t('notifications.center.markAllRead')}
          </button>
          <button
            type="button"
            className="notification-centre__close"
            aria-label={t('notifications.center.closeAria')}
            title={t('common.close')}
            onClick={onClose}
          >
            ×
          </button>
        </header>
        {notifications.length === 0 ? (
          <div className="notification-centre__empty">
            <strong>{t('notifications.center.emptyTitle')}</strong>
            <p>{t('notifications.center.emptyBody')}</p>
          </div>
        ) : (
          <ul className="notification-centre__list">
            {notifications.map((notification) => (
              <NotificationEntry key={notification.id} notification={notification} onOpen={onOpen} />
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}

function NotificationEntry({ notification, onOpen }: { notification: Notification; onOpen: (n: Notification) => void }) {
  const t = useT();
  const known = useServerStore((state) => {
    const server = notification.serverId ? state.servers.find((entry) => entry.id === notification.serverId) : undefined;
    const channel =
      notification.serverId && notification.channelId
        ? state.channels[notification.serverId]?.find((entry) => entry.id === notification.channelId)
        : undefined;
    return `${server?.name ?? ''}\u0000${channel?.name ?? ''}`;
  });
  const [serverName, channelName] = known.split('\u0000');
  return (
    <li>
      <button
        type="button"
        className={`notification-entry${notification.isRead ? '' : ' notification-entry--unread'}`}
        data-notification-id={notification.id}
        onClick={() => onOpen(notification)}
      >
        <span className="notification-entry__avatar" aria-hidden="true">
          {notification.actorAvatarUrl ? <img src={notification.actorAvatarUrl} alt="" /> : notificationInitial(notification)}
        </span>
        <span className="notification-entry__text">
          <span className="notification-entry__meta">
            <span aria-hidden="true">{notification.type === 'reaction' ? '☺' : '🔔'}</span>
            <span className="notification-entry__kind">{notificationKindLabel(notification, t)}</span>
            <time dateTime={notification.createdAt}>{notificationTime(notification)}</time>
          </span>
          <span className="notification-entry__headline">{notificationHeadline(notification, t)}</span>
          <span className="notification-entry__preview">{notificationPreview(notification, t)}</span>
          <span className="notification-entry__context">
            {notificationContext(notification, { serverName: serverName || null, channelName: channelName || null })}
          </span>
        </span>
        {!notification.isRead && <span className="notification-entry__dot" aria-hidden="true" />}
      </button>
    </li>
  );
}
