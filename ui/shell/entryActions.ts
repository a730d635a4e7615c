import { authApi } from '../api/authApi';
import { joinInvite, registerServerOpener } from '../social/invites';
import type { Server } from '../state/records';
import { useAuthStore } from '../state/authStore';
import { logFailure } from '../state/failureLog';
import { openServerAfterStart } from './workspace';

// What a handoff code or an invite code leads to.

export async function exchangeHandoffCode(code: string): Promise<void> {
  const session = await authApi.exchangeHandoff(code);
  useAuthStore.getState().setAuth(session.user, session.accessToken, session.refreshToken);
}

/**
 * The server opener the invite flow uses. A code read at start-up is joined while the server list
 * is still loading: the server opens once that load is over, so it stays open.
 */
export async function openJoinedServer(serverId: string, record?: Server): Promise<void> {
  try {
    await openServerAfterStart(serverId, record);
  } catch (failure) {
    logFailure('[app] joined server could not be opened')(failure);
    throw failure;
  }
}

registerServerOpener(openJoinedServer);

/** Joins the invite's server and opens it; a member already in it is simply taken there. */
export const joinInviteCode = (code: string): Promise<void> => joinInvite(code);
