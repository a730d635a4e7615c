import { userApi } from './userApi';
import { translate } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { usePresenceStore } from '../state/presenceStore';
import { useRealtimeStore } from '../state/realtimeStore';
import type { Presence } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';

/**
 * The user's presence choice (user panel, tray). Without a live connection the user shows as
 * offline whatever they chose; the choice itself is kept and applies once connected.
 */
export async function setPresencePreference(value: Presence): Promise<void> {
  usePresenceStore.getState().setPreference(value);
  const { user, isAuthenticated } = useAuthStore.getState();
  if (!isAuthenticated || !user) return;
  const status = useRealtimeStore.getState().status;
  const effective: Presence = status === 'disconnected' || status === 'error' ? 'offline' : value;
  useAuthStore.getState().updateUser({ status: effective });
  useServerStore.getState().updateMemberStatus(user.id, effective);
  try {
    await userApi.updateMe({ status: effective });
  } catch {
    toast.error(translate('presence.error.updateFailed'));
  }
}
