import { authApi } from '../api/authApi';
import { ApiError } from '../api/http';
import { inviteApi } from '../api/inviteApi';
import { translate } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { logFailure } from '../state/failureLog';
import { toast } from '../state/toastStore';
import { openServer, openServerOnNextLoad } from './workspace';

// What a handoff code or an invite code leads to.

export async function exchangeHandoffCode(code: string): Promise<void> {
  const session = await authApi.exchangeHandoff(code);
  useAuthStore.getState().setAuth(session.user, session.accessToken, session.refreshToken);
}

function errorCode(error: unknown): string | null {
  const body = error instanceof ApiError ? error.body : null;
  const code = (body as { code?: unknown } | null)?.code;
  return typeof code === 'string' ? code : null;
}

/** Joins the invite's server and opens it; a member already in it is simply taken there. */
export async function joinInviteCode(code: string): Promise<void> {
  try {
    const server = await inviteApi.join(code);
    try {
      await openServer(server.id, server);
    } catch (openFailure) {
      // The user is a member now: say so, and show the server once the list loads again.
      logFailure('[app] joined server could not be opened')(openFailure);
      openServerOnNextLoad(server.id);
    }
    toast.success(translate('app.invite.accepted'));
    return;
  } catch (error) {
    if (errorCode(error) !== 'invites.already_member') throw error;
    let serverId: string;
    try {
      serverId = (await inviteApi.get(code)).serverId;
    } catch (lookup) {
      console.warn('[app] invite lookup after join conflict failed', lookup instanceof Error ? lookup.message : lookup);
      throw error;
    }
    await openServer(serverId);
    toast.info(translate('app.invite.alreadyOpened'));
  }
}
