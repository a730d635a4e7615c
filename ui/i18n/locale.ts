import { create } from 'zustand';
import { loadDictionary, useDictionaryStore, type Dictionary } from './dictionaryStore';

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

/** The language the settings ask for, whether or not its texts have arrived yet. */
export function getWantedLanguage(): Language {
  return resolveLanguage(useLocalePreferenceStore.getState().preference, useSystemLanguageStore.getState().tag);
}

// Until the texts of a newly chosen language arrive, the interface goes on in the language it
// shows, so nothing is ever drawn as bare keys.
function shownLanguage(wanted: Language, loaded: Partial<Record<Language, Dictionary>>): Language {
  if (loaded[wanted]) return wanted;
  const other: Language = wanted === 'en' ? 'tr' : 'en';
  return loaded[other] ? other : wanted;
}

/** The language the interface is in: the wanted one once its texts are loaded. */
export function getLanguage(): Language {
  return shownLanguage(getWantedLanguage(), useDictionaryStore.getState().loaded);
}

/** The effective language for views: re-renders when the preference or the system language changes. */
export function useLanguage(): Language {
  const preference = useLocalePreferenceStore((state) => state.preference);
  const tag = useSystemLanguageStore((state) => state.tag);
  const loaded = useDictionaryStore((state) => state.loaded);
  return shownLanguage(resolveLanguage(preference, tag), loaded);
}

const describe = (error: unknown) => (error instanceof Error ? error.message : error);

/**
 * The texts the first render waits for: the wanted language's or, should that chunk fail to
 * load, the other language's, which beats a screen of bare keys.
 */
export async function loadStartupDictionary(): Promise<void> {
  const wanted = getWantedLanguage();
  try {
    await loadDictionary(wanted);
  } catch (error) {
    console.error('[i18n] loading the texts failed', wanted, describe(error));
    await loadDictionary(wanted === 'en' ? 'tr' : 'en').catch((second: unknown) =>
      console.error('[i18n] loading the fallback texts failed', describe(second)),
    );
  }
}

function followWantedLanguage(): void {
  const wanted = getWantedLanguage();
  if (useDictionaryStore.getState().loaded[wanted]) return;
  loadDictionary(wanted).catch((error: unknown) => console.error('[i18n] loading the texts failed', wanted, describe(error)));
}

useLocalePreferenceStore.subscribe(followWantedLanguage);
useSystemLanguageStore.subscribe(followWantedLanguage);
