// A reason to show on the sign-in page after the interface signed the user out by itself. It is
// kept in the session-scoped storage because a platform-wide refusal reloads the interface, which
// would otherwise leave the user on a blank sign-in form without a word.

const NOTICE_KEY = 'mirvest.signInNotice';

/** The dictionary key of the service's own text for an account restricted across the platform. */
export const PLATFORM_BANNED_NOTICE = 'errors.api.auth.platform_banned';

export function rememberSignInNotice(key: string): void {
  try {
    sessionStorage.setItem(NOTICE_KEY, key);
  } catch {
    // Storage refused (private mode, quota): the sign-in page then simply shows no reason.
  }
}

/** The reason left by the last forced sign-out, if any; it stays until `clearSignInNotice`. */
export function readSignInNotice(): string | null {
  try {
    return sessionStorage.getItem(NOTICE_KEY);
  } catch {
    return null;
  }
}

export function clearSignInNotice(): void {
  try {
    sessionStorage.removeItem(NOTICE_KEY);
  } catch {
    // Nothing was kept.
  }
}
