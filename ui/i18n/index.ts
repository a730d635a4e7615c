export { translate, translateIn, useT, hasTranslation, type TranslationKey, type Translator } from './translate';
export {
  useLanguage,
  getLanguage,
  getWantedLanguage,
  loadStartupDictionary,
  resolveLanguage,
  setLanguagePreference,
  formattingTag,
  type Language,
  type LocalePreference,
} from './locale';
export {
  formatDate,
  formatTime,
  formatDateTime,
  formatNumber,
  formatRelativeTime,
  collateText,
  lowerText,
  formatBytes,
} from './format';
