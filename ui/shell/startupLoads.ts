// The two things the first render waits for, asked for as soon as the interface's code starts to
// run: main.tsx imports this module first, so both requests (the language's chunk, the stored
// session from the host's keyring) travel while the rest of the code, React among it, is still
// being evaluated, rather than after it.
// The stored language preference reaches the texts' loader through the settings store.
import '../state/settingsStore';
import { loadTokenVault } from '../api/tokenVault';
import { loadStartupDictionary } from '../i18n';

export const startupLoads: Promise<unknown> = Promise.allSettled([loadTokenVault(), loadStartupDictionary()]);
