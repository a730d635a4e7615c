import { userApi } from './userApi';
import { translate } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { usePresenceStore } from '../state/presenceStore';
import { useRealtimeStore } from '../state/realtimeStore';
import type { Presence } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { ApiError } from './http';

/**
 * The user's presence choice (user panel, tray). Without a live connection the user shows as
 * offline whatever they chose; the choice itself is kept and applies once connected. A choice
 * the service refuses is taken back, so the panel and the tray never show a status others do
 * not see.
 */
export async function setPresencePreference(value: Presence): Promise<void> {
  const presence = usePresenceStore.getState();
  const previous = presence.preference;
  presence.setPreference(value);
  const { user, isAuthenticated } = useAuthStore.getState();
  if (!isAuthenticated || !user) return;
  const previousStatus = user.status;
  const status = useRealtimeStore.getState().status;
  const effective: Presence = status === 'disconnected' || status === 'error' ? 'offline' : value;
  useAuthStore.getState().updateUser({ status: effective });
  useServerStore.getState().updateMemberStatus(user.id, effective);
  presence.setSaving(true);
  try {
    await userApi.updateMe({ status: effective });
  } catch (error) {
    toast.error(translate('presence.error.updateFailed'));
    // Unanswered (no network) the choice waits for the connection; refused, it is undone.
    if (error instanceof ApiError && error.hasResponse && usePresenceStore.getState().preference === value) {
      usePresenceStore.getState().setPreference(previous);
      useAuthStore.getState().updateUser({ status: previousStatus });
      useServerStore.getState().updateMemberStatus(user.id, previousStatus);
    }
  } finally {
    usePresenceStore.getState().setSaving(false);
  }
}
