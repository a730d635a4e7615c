import { describeApiError } from '../api/errors';
import { toast } from '../state/toastStore';

export interface EntryCodeActions {
  isSignedIn: () => boolean;
  /** Exchanges a handoff code and stores the session; rejects with the service's message. */
  exchangeHandoff: (code: string) => Promise<void>;
  /** Joins an invite and opens its server; rejects with the service's message. */
  joinInvite: (code: string) => Promise<void>;
}

/**
 * The same code may arrive twice (page address and deep link, or a link clicked twice):
 * the "in use" sets make the handoff and the invite join happen once while in flight or
 * after success; a failure frees the code so that it can be tried again.
 */
export function createEntryCodeFlow(actions: EntryCodeActions) {
  const handoffsInUse = new Set<string>();
  const invitesInUse = new Set<string>();
  let pendingInvite: string | null = null;

  async function joinInvite(code: string): Promise<void> {
    if (invitesInUse.has(code)) return;
    invitesInUse.add(code);
    try {
      await actions.joinInvite(code);
    } catch (error) {
      invitesInUse.delete(code);
      toast.error(describeApiError(error, 'app.invite.openFailed'));
    }
  }

  async function startHandoff(code: string, invite: string | null): Promise<void> {
    // Any web page can fire a deep link: a handoff must never switch a signed-in account.
    if (actions.isSignedIn()) {
      console.info('[app] handoff code ignored while signed in');
      // The invite is the user's own intent and needs no account switch.
      if (invite) await joinInvite(invite);
      return;
    }
    if (handoffsInUse.has(code)) return;
    handoffsInUse.add(code);
    try {
      await actions.exchangeHandoff(code);
    } catch (error) {
      handoffsInUse.delete(code);
      toast.error(describeApiError(error, 'app.handoff.failed'));
      return;
    }
    if (invite) await joinInvite(invite);
  }

  return {
    startHandoff,
    joinInvite,
    /** A code from the page address: an invite alone waits for the session. */
    acceptPageAddressCodes(handoffCode: string | null, inviteCode: string | null) {
      if (handoffCode) void startHandoff(handoffCode, inviteCode);
      else if (inviteCode) pendingInvite = inviteCode;
    },
    /** A code from a deep link: an invite alone is joined at once when signed in. */
    acceptDeepLinkCodes(handoffCode: string | null, inviteCode: string | null) {
      if (handoffCode) void startHandoff(handoffCode, inviteCode);
      else if (inviteCode) {
        if (actions.isSignedIn()) void joinInvite(inviteCode);
        else pendingInvite = inviteCode;
      }
    },
    /** Called whenever the user becomes signed in. */
    signedIn() {
      if (!pendingInvite) return;
      const code = pendingInvite;
      pendingInvite = null;
      void joinInvite(code);
    },
    get pendingInvite() {
      return pendingInvite;
    },
  };
}

export type EntryCodeFlow = ReturnType<typeof createEntryCodeFlow>;
