import { translate } from '../i18n';

// What a handoff code or an invite code leads to. The service calls behind them (handoff
// exchange, invite join) are not part of the client yet, so both report their failure text.

export async function exchangeHandoffCode(_code: string): Promise<void> {
  throw new Error(translate('app.handoff.failed'));
}

export async function joinInviteCode(_code: string): Promise<void> {
  throw new Error(translate('app.invite.openFailed'));
}
