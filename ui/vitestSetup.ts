import { loadDictionary } from './i18n/dictionaryStore';

// The page loads a language's texts on demand; views under test read both languages at once.
await Promise.all([loadDictionary('en'), loadDictionary('tr')]);
