import { authApi } from '../api/authApi';
import { ApiError } from '../api/http';
import { useAuthStore } from '../state/authStore';

// What a handoff code or an invite code leads to.

export async function exchangeHandoffCode(code: string): Promise<void> {
  const session = await authApi.exchangeHandoff(code);
  useAuthStore.getState().setAuth(session.user, session.accessToken, session.refreshToken);
}

/** Joining servers by invite arrives with the invite work; until then the join fails plainly. */
export async function joinInviteCode(code: string): Promise<void> {
  throw new ApiError({ method: 'POST', path: `/invites/${encodeURIComponent(code)}/join` }, 404, undefined, 'invites are not available');
}
