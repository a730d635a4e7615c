import { authApi } from '../api/authApi';
import { useAuthStore } from '../state/authStore';

// What a handoff code or an invite code leads to.

export async function exchangeHandoffCode(code: string): Promise<void> {
  const session = await authApi.exchangeHandoff(code);
  useAuthStore.getState().setAuth(session.user, session.accessToken, session.refreshToken);
}

/**
 * Joins the invite's server and opens it; a member already in it is simply taken there. The
 * invite flow is the workspace's code, fetched here when a code comes before the workspace.
 */
export const joinInviteCode = (code: string): Promise<void> => import('./workspace').then((module) => module.joinInvite(code));
