import { create } from 'zustand';

export type Language = 'en' | 'tr';
export type LocalePreference = 'system' | 'tr' | 'en';

export const formattingTag: Record<Language, string> = { en: 'en-US', tr: 'tr-TR' };

/** English only when asked for, or when the system speaks English; Turkish otherwise. */
export function resolveLanguage(
  preference: LocalePreference | string | null | undefined,
  systemTag: string | null | undefined,
): Language {
  if (preference === 'tr' || preference === 'en') return preference;
  const tag = (systemTag ?? '').trim().toLowerCase();
  return tag.startsWith('en') ? 'en' : 'tr';
}

function readSystemTag(): string {
  return typeof navigator !== 'undefined' ? (navigator.language ?? '') : '';
}

/** The operating system's language, kept current by the browser's languagechange event. */
export const useSystemLanguageStore = create<{ tag: string }>()(() => ({ tag: readSystemTag() }));

if (typeof window !== 'undefined') {
  window.addEventListener('languagechange', () => useSystemLanguageStore.setState({ tag: readSystemTag() }));
}

/** The user's stored choice; the settings store pushes it here whenever it changes. */
const useLocalePreferenceStore = create<{ preference: LocalePreference }>()(() => ({ preference: 'system' }));

export function setLanguagePreference(preference: LocalePreference): void {
  if (useLocalePreferenceStore.getState().preference !== preference) useLocalePreferenceStore.setState({ preference });
}

export function getLanguage(): Language {
  return resolveLanguage(useLocalePreferenceStore.getState().preference, useSystemLanguageStore.getState().tag);
}

/** The effective language for views: re-renders when the preference or the system language changes. */
export function useLanguage(): Language {
  const preference = useLocalePreferenceStore((state) => state.preference);
  const tag = useSystemLanguageStore((state) => state.tag);
  return resolveLanguage(preference, tag);
}
