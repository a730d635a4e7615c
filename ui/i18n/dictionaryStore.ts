import { create } from 'zustand';
import type { Language } from './locale';

export type Dictionary = Readonly<Record<string, string>>;

// Each language is a chunk of its own: a start loads only the one it shows, and the other
// arrives when the user (or the system) switches to it.
const loaders: Record<Language, () => Promise<Dictionary>> = {
  en: () => import('./dictionaries/en').then((module) => module.en),
  tr: () => import('./dictionaries/tr').then((module) => module.tr),
};

export const useDictionaryStore = create<{ loaded: Partial<Record<Language, Dictionary>> }>()(() => ({ loaded: {} }));

const pending = new Map<Language, Promise<void>>();

/** Loads a language's texts once; a failed load may be tried again. */
export function loadDictionary(language: Language): Promise<void> {
  if (useDictionaryStore.getState().loaded[language]) return Promise.resolve();
  let load = pending.get(language);
  if (!load) {
    load = loaders[language]()
      .then((dictionary) => {
        useDictionaryStore.setState((state) => ({ loaded: { ...state.loaded, [language]: dictionary } }));
      })
      .finally(() => pending.delete(language));
    pending.set(language, load);
  }
  return load;
}
