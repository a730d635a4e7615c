import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../state/settingsStore';
import { en } from './dictionaries/en';
import { tr } from './dictionaries/tr';
import { collateText, formatRelativeTime, lowerText } from './format';
import { resolveLanguage, useSystemLanguageStore } from './locale';
import { placeholderNames } from './template';
import { translate, translateIn } from './translate';

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === 'dictionaries' ? [] : sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe('dictionaries', () => {
  it('hold the same 1277 keys in both languages, each with a text', () => {
    const enKeys = Object.keys(en).sort();
    expect(enKeys).toHaveLength(1277);
    expect(Object.keys(tr).sort()).toEqual(enKeys);
    const missing = enKeys.filter((key) => {
      const texts = [(en as Record<string, string>)[key], (tr as Record<string, string>)[key]];
      return texts.some((text) => !text || text === key);
    });
    expect(missing).toEqual([]);
  });

  it('use the same placeholders in both languages', () => {
    const differing = Object.keys(en).filter((key) => {
      const a = placeholderNames((en as Record<string, string>)[key]).join(',');
      const b = placeholderNames((tr as Record<string, string>)[key]).join(',');
      return a !== b;
    });
    expect(differing).toEqual([]);
  });

  it('have every key the interface code asks for', () => {
    const uiRoot = join(__dirname, '..');
    const used = new Set<string>();
    const pattern = /(?:\bt|translate|translateIn\([^,]+,)\(\s*'([a-z][\w.]*)'|key: '([a-z][\w.]*\.[\w.]+)'/g;
    for (const file of sourceFiles(uiRoot)) {
      const text = readFileSync(file, 'utf8');
      for (const match of text.matchAll(pattern)) used.add(match[1] ?? match[2]);
    }
    expect(used.size).toBeGreaterThan(20);
    expect([...used].filter((key) => !(key in en))).toEqual([]);
  });
});

describe('lookup and templates', () => {
  it.each([
    ['en', 'common.membersCount', undefined, '0 members'],
    ['tr', 'common.membersCount', undefined, '0 üye'],
    ['en', 'common.membersCount', { count: 12 }, '12 members'],
    ['en', 'notifications.headline.tag', undefined, 'Someone mentioned you'],
    ['tr', 'notifications.headline.tag', undefined, 'Birisi seni etiketledi'],
    ['en', 'app.updater.installingTitle', { version: '' }, 'Updating Mirvest'],
    ['tr', 'app.updater.installingTitle', { version: '' }, 'Mirvest güncelleniyor'],
    ['en', 'app.updater.installingTitle', { version: '0.2.0' }, 'Updating Mirvest · v0.2.0'],
    ['en', 'serverSettings.invites.uses', { used: 3 }, 'Uses: 3 / unlimited'],
    ['en', 'serverSettings.invites.uses', { used: 3, max: 0 }, 'Uses: 3 / unlimited'],
    ['en', 'serverSettings.invites.uses', { used: 3, max: 10 }, 'Uses: 3 / 10'],
    ['tr', 'serverSettings.invites.uses', { used: 3 }, 'Kullanım: 3 / sınırsız'],
    ['en', 'app.updater.metaProgress', undefined, '0% completed'],
    ['tr', 'app.updater.metaProgress', { value: 42 }, '%42 tamamlandı'],
    ['en', 'typing.two', { first: 'Ada', second: 'Can' }, 'Ada and Can are typing...'],
    ['en', 'no.such.key', undefined, 'no.such.key'],
  ] as const)('%s %s %o → %s', (language, key, params, expected) => {
    expect(translateIn(language, key, params)).toBe(expected);
  });
});

describe('effective language', () => {
  it.each([
    ['system', 'en-GB', 'en'],
    ['system', ' EN ', 'en'],
    ['system', 'de-DE', 'tr'],
    ['system', '', 'tr'],
    ['system', null, 'tr'],
    ['tr', 'en-US', 'tr'],
    ['en', 'tr-TR', 'en'],
    ['bogus', 'en-US', 'en'],
  ] as const)('preference %s with system %s → %s', (preference, tag, expected) => {
    expect(resolveLanguage(preference, tag)).toBe(expected);
  });

  beforeEach(() => {
    useSettingsStore.setState({ localePreference: 'system' });
    useSystemLanguageStore.setState({ tag: 'en-US' });
  });

  it('switches at once when the preference or the system language changes', () => {
    expect(translate('presence.idle')).toBe('Away');
    useSettingsStore.getState().setLocalePreference('tr');
    expect(translate('presence.idle')).toBe('Dışarıda');
    useSettingsStore.getState().setLocalePreference('system');
    useSystemLanguageStore.setState({ tag: 'fr-FR' });
    expect(translate('presence.idle')).toBe('Dışarıda');
  });
});

describe('formatting', () => {
  const now = new Date('2026-03-10T12:00:00Z');
  const ago = (seconds: number) => new Date(now.getTime() - seconds * 1000);

  it.each([
    ['en', ago(30), 'Just now'],
    ['tr', ago(30), 'Az önce'],
    ['en', ago(90), '2 minutes ago'],
    ['en', ago(60), '1 minute ago'],
    ['en', ago(150 * 60), '3 hours ago'],
    ['en', ago(26 * 3600), 'yesterday'],
    ['en', ago(8 * 86400), 'Mar 02'],
    ['en', 'not a date', 'Just now'],
  ] as const)('relative time in %s of %s', (language, value, expected) => {
    expect(formatRelativeTime(value, now, language)).toBe(expected);
  });

  it('sorts digit runs as numbers, ignoring case and accents', () => {
    const items = ['item 10', 'Item 2', 'ítem 1'];
    expect([...items].sort((a, b) => collateText(a, b, 'en'))).toEqual(['ítem 1', 'Item 2', 'item 10']);
  });

  it('lower-cases with the language rules', () => {
    expect(lowerText('IŞIK', 'tr')).toBe('ışık');
    expect(lowerText('IŞIK', 'en')).toBe('işik');
  });
});

describe('dictionaries on demand', () => {
  // A fresh copy of the i18n modules, with no dictionary loaded yet (the test setup loads both).
  async function freshI18n() {
    vi.resetModules();
    const i18n = await import('./index');
    const { useDictionaryStore } = await import('./dictionaryStore');
    return { ...i18n, loaded: () => Object.keys(useDictionaryStore.getState().loaded).sort() };
  }

  it('loads only the wanted language at start, and keeps showing it until a newly chosen one arrives', async () => {
    const i18n = await freshI18n();
    i18n.setLanguagePreference('tr');
    await i18n.loadStartupDictionary();
    expect(i18n.loaded()).toEqual(['tr']);
    expect(i18n.translate('presence.idle')).toBe('Dışarıda');

    i18n.setLanguagePreference('en');
    expect(i18n.getWantedLanguage()).toBe('en');
    expect(i18n.getLanguage()).toBe('tr');
    expect(i18n.translate('presence.idle')).toBe('Dışarıda');
    await vi.waitFor(() => expect(i18n.getLanguage()).toBe('en'));
    expect(i18n.translate('presence.idle')).toBe('Away');
    expect(i18n.translateIn('tr', 'presence.idle')).toBe('Dışarıda');
  });

  it('renders the first view with the other language when the wanted one fails to load', async () => {
    vi.doMock('./dictionaries/en', () => Promise.reject(new Error('chunk missing')));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      const i18n = await freshI18n();
      i18n.setLanguagePreference('en');
      await i18n.loadStartupDictionary();
      expect(i18n.loaded()).toEqual(['tr']);
      expect(i18n.getLanguage()).toBe('tr');
      expect(i18n.hasTranslation('presence.idle')).toBe(true);
      expect(errors).toHaveBeenCalledWith('[i18n] loading the texts failed', 'en', expect.anything());
    } finally {
      vi.doUnmock('./dictionaries/en');
    }
  });
});
