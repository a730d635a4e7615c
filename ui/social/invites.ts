import { webOrigin } from '../api/config';
import { describeApiError } from '../api/errors';
import { ApiError } from '../api/http';
import { inviteApi } from '../api/inviteApi';
import type { InvitePreview } from '../api/wire';
import { getLanguage, translate, type TranslationKey } from '../i18n';
import type { Server } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';

// Invite codes, links, the card's state and the one join flow every path uses (card, deep link,
// web link, join box): joined or already a member, the server opens.

export const INVITE_MARKER = 'mirvest-invite:';

/** The code in a pasted link ("…/invite/CODE?x") or a bare code. */
export function inviteCodeFrom(text: string): string {
  const match = /invite\/([^/?#]*)/i.exec(text);
  return (match ? match[1] : text).trim();
}

export function inviteWebLink(code: string, language: string = getLanguage()): string {
  return `${webOrigin}/${language}/invite/${encodeURIComponent(code)}`;
}

/** The code a conversation message carries, or null for an ordinary message. */
export function inviteMarkerCode(content: string | null | undefined): string | null {
  const trimmed = (content ?? '').trim();
  if (!trimmed.startsWith(INVITE_MARKER)) return null;
  const code = trimmed.slice(INVITE_MARKER.length).trim();
  return code === '' ? null : code;
}

/** A use limit of 0 (or none) means unlimited. */
export const hasUseLimit = (maxUses: number | null | undefined): maxUses is number => typeof maxUses === 'number' && maxUses > 0;

export type InviteCardState = 'expired' | 'maxUsesReached' | 'temporary' | 'permanent';

export function inviteCardState(
  preview: Pick<InvitePreview, 'expiresAt' | 'maxUses' | 'useCount'>,
  now: number,
): InviteCardState {
  if (preview.expiresAt && new Date(preview.expiresAt).getTime() <= now) return 'expired';
  if (hasUseLimit(preview.maxUses) && preview.useCount >= preview.maxUses) return 'maxUsesReached';
  return preview.expiresAt ? 'temporary' : 'permanent';
}

/** How long an invite has left, as the invite list shows it. */
export function remainingLifetime(expiresAt: string | null, now: number): string {
  if (!expiresAt) return translate('serverSettings.invites.lifetimeUnlimited');
  const left = new Date(expiresAt).getTime() - now;
  if (!(left > 0)) return translate('serverSettings.invites.lifetimeExpired');
  const minutes = Math.ceil(left / 60_000);
  const days = Math.floor(minutes / 1440);
  const hours = Math.floor((minutes % 1440) / 60);
  const rest = minutes % 60;
  if (days > 0) return translate('serverSettings.invites.lifetimeDaysHours', { days, hours });
  if (hours > 0) return translate('serverSettings.invites.lifetimeHoursMinutes', { hours, minutes: rest });
  return translate('serverSettings.invites.lifetimeMinutes', { minutes: rest });
}

// ---- previews ----

const previews = new Map<string, InvitePreview>();

export const cachedPreview = (code: string) => previews.get(code) ?? null;

/** A preview from the cache or the service; a failed fetch is not cached. */
export async function loadPreview(code: string): Promise<InvitePreview> {
  const cached = previews.get(code);
  if (cached) return cached;
  const preview = await inviteApi.get(code);
  previews.set(code, preview);
  return preview;
}

// ---- joining ----

type ServerOpener = (serverId: string, record?: Server) => Promise<void>;
let openServer: ServerOpener | null = null;

/** The shell says how a server is opened (workspace, active server, hub group, first channel). */
export function registerServerOpener(opener: ServerOpener): void {
  openServer = opener;
}

function errorCode(error: unknown): string | null {
  const body = error instanceof ApiError ? error.body : null;
  const code = (body as { code?: unknown } | null)?.code;
  return typeof code === 'string' ? code : null;
}

async function open(serverId: string, record?: Server): Promise<void> {
  if (!openServer) throw new Error('no server opener registered');
  await openServer(serverId, record);
}

export function isAlreadyMember(error: unknown): boolean {
  return errorCode(error) === 'invites.already_member';
}

/**
 * The answer to a join refused because the user is in the server already: that server opens, with
 * one info toast. A failed lookup rejects with something of its own, so the caller shows "could not
 * be opened" rather than the conflict's "already a member" as an error.
 */
export async function openAlreadyJoined(code: string): Promise<void> {
  let serverId: string;
  try {
    serverId = (await inviteApi.get(code)).serverId;
  } catch (lookup) {
    console.warn('[invites] lookup after the join conflict failed', lookup instanceof Error ? lookup.message : lookup);
    const failure = new Error('invite lookup failed');
    Object.assign(failure, { cause: lookup });
    throw failure;
  }
  const known = useServerStore.getState().servers.find((server) => server.id === serverId);
  await open(serverId, known);
  toast.info(translate('app.invite.alreadyOpened'));
}

/**
 * Joins and opens the invite's server. Someone already in it is taken there with one info toast,
 * never an error. Rejects with the service's failure for any other refusal.
 */
export async function joinInvite(code: string): Promise<void> {
  let joined: Server;
  try {
    joined = await inviteApi.join(code);
  } catch (error) {
    if (!isAlreadyMember(error)) throw error;
    await openAlreadyJoined(code);
    return;
  }
  previews.delete(code);
  // The user is a member now whatever happens to the opening: say so.
  await open(joined.id, joined).catch((failure: unknown) =>
    console.warn('[invites] joined server could not be opened', failure instanceof Error ? failure.message : failure),
  );
  toast.success(translate('app.invite.accepted'));
}

/** The join flow for a button: every failure ends in its toast. */
export async function joinInviteWithToast(code: string, fallbackKey: TranslationKey = 'app.invite.openFailed'): Promise<boolean> {
  try {
    await joinInvite(code);
    return true;
  } catch (error) {
    toast.error(describeApiError(error, fallbackKey));
    return false;
  }
}
