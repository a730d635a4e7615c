import { useCallback } from 'react';
import type { en } from './dictionaries/en';
import { useDictionaryStore } from './dictionaryStore';
import { getLanguage, useLanguage, type Language } from './locale';
import { renderTemplate, type TranslationParams } from './template';

export type TranslationKey = keyof typeof en;
export type { TranslationParams };

// Counts and amounts read 0 when the caller has none; every other parameter reads empty.
const ZERO_DEFAULT_NAMES = new Set(['count', 'hours', 'minutes', 'days', 'onlineCount', 'activeCount']);
const ZERO_DEFAULT_VALUE_KEYS = new Set<string>([
  'app.updater.metaProgress',
  'settings.audio.inputGain',
  'settings.audio.outputGain',
]);
const SOMEONE: Record<Language, string> = { en: 'Someone', tr: 'Birisi' };

function defaultsFor(key: string, language: Language) {
  return (name: string): string | number => {
    if (ZERO_DEFAULT_NAMES.has(name)) return 0;
    if (name === 'value' && ZERO_DEFAULT_VALUE_KEYS.has(key)) return 0;
    if (name === 'actor' && key.startsWith('notifications.headline.')) return SOMEONE[language];
    return '';
  };
}

/** Looks a key up in a language, then in Turkish; an unknown key is shown as itself. */
export function translateIn(language: Language, key: TranslationKey | string, params?: TranslationParams): string {
  const { loaded } = useDictionaryStore.getState();
  // Both dictionaries hold the same keys: a language whose texts have not arrived reads the other.
  const dictionary = loaded[language] ?? loaded.tr ?? loaded.en;
  const entry = dictionary?.[key] ?? loaded.tr?.[key];
  if (entry === undefined) return key;
  return renderTemplate(entry, params, defaultsFor(key, language));
}

/** For code outside views: resolves with the language as it is at the moment of the call. */
export function translate(key: TranslationKey | string, params?: TranslationParams): string {
  return translateIn(getLanguage(), key, params);
}

export type Translator = (key: TranslationKey | string, params?: TranslationParams) => string;

/** The reactive translator: a view that calls it redraws when the language changes. */
export function useT(): Translator {
  const language = useLanguage();
  return useCallback((key, params) => translateIn(language, key, params), [language]);
}

export function hasTranslation(key: string): boolean {
  const { loaded } = useDictionaryStore.getState();
  return Boolean((loaded.en && key in loaded.en) || (loaded.tr && key in loaded.tr));
}
