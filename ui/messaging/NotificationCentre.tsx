import { useRef, useState } from 'react';
import { notificationApi } from '../api/notificationApi';
import { logFailure } from '../state/failureLog';
import { useNotificationStore } from '../state/notificationStore';
import type { Notification } from '../state/records';
import { countBadge } from './notificationEntries';
import { onDemand } from './onDemand';

const NotificationCentre = onDemand(() => import('./NotificationCentrePanel').then((module) => module.NotificationCentre));

interface BellProps {
  /** Opens what the entry points at; the shell knows how to reach servers and conversations. */
  onOpenTarget: (notification: Notification) => Promise<void>;
}

/** The bell of the bottom rail and the notification centre it opens. */
export function NotificationBell({ onOpenTarget }: BellProps) {
  const unread = useNotificationStore((state) => state.unreadCount);
  const [open, setOpen] = useState(false);
  const bell = useRef<HTMLButtonElement>(null);
  const close = () => {
    setOpen(false);
    bell.current?.focus();
  };
  return (
    <>
      <button
        ref={bell}
        type="button"
        className={`rail__button rail__button--bell${unread > 0 ? ' rail__button--alert' : ''}`}
        aria-label="Bildirimleri aç"
        title="Bildirimleri aç"
        aria-haspopup="dialog"
        aria-expanded={open}
        data-rail="notifications"
        onPointerEnter={NotificationCentre.preload}
        onFocus={NotificationCentre.preload}
        onClick={() => setOpen((value) => !value)}
      >
        <span aria-hidden="true">{unread > 0 ? '🔔' : '🔕'}</span>
        {unread > 0 && (
          <span className="rail__badge" data-notification-badge>
            {countBadge(unread)}
          </span>
        )}
      </button>
      {open && (
        <NotificationCentre
          onClose={close}
          onOpen={(notification) => {
            setOpen(false);
            openEntry(notification, onOpenTarget);
          }}
        />
      )}
    </>
  );
}

function openEntry(notification: Notification, onOpenTarget: BellProps['onOpenTarget']): void {
  if (!notification.isRead) {
    useNotificationStore.getState().markNotificationAsRead(notification.id);
    void notificationApi.markAsRead(notification.id).catch(logFailure('[notifications] marking read failed'));
  }
  onOpenTarget(notification).catch(logFailure('[notifications] opening the notification failed'));
}
