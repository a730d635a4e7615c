import js from '@eslint/js';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import { importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The interface's layers, lowest first: each folder imports only from the folders before it.
// Platform sits beside the records of state/ and may read those plain-data modules only.
const layers = [
  ['platform'],
  ['i18n'],
  ['state'],
  ['api'],
  ['realtime'],
  ['messaging', 'social', 'voice', 'communities'],
  ['shell'],
];
const upwardImports = layers.slice(0, -1).flatMap((layer, index) =>
  layer.map((folder) => ({
    target: `./ui/${folder}`,
    from: layers.slice(index + 1).flatMap((above) => above.map((name) => `./ui/${name}`)),
    message: `ui/${folder} imports only from the layers below it; a higher layer registers itself through shell (see ui/README.md).`,
  })),
);
const platformReadsRecordsOnly = {
  target: './ui/platform',
  from: './ui/state',
  except: ['./records.ts', './valueSets.ts'],
  message: 'platform reads only the plain-data records of state/.',
};

export default tseslint.config(
  { ignores: ['build/', 'dist/', 'node_modules/', 'e2e/', 'bench/', 'assets/', 'host/', 'service/', 'media/'] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: {
      globals: { ...globals.browser },
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { 'import-x': importX, 'react-hooks': reactHooks },
    settings: {
      ...importX.flatConfigs.typescript.settings,
      'import-x/resolver': undefined,
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: 'tsconfig.json' })],
    },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'react-hooks/exhaustive-deps': 'error',
      // These judge components for the React Compiler, which this build does not use; the
      // timeline's measured rows read refs and set state in effects by design.
      'react-hooks/refs': 'off',
      'react-hooks/set-state-in-effect': 'off',
      'react-hooks/preserve-manual-memoization': 'off',
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-misused-promises': 'error',
      // async marks functions that callers await by contract (hooks, entry points still to be filled).
      '@typescript-eslint/require-await': 'off',
      // A union of known literals with string documents the known values of an open set.
      '@typescript-eslint/no-redundant-type-constituents': 'off',
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', destructuredArrayIgnorePattern: '^_', ignoreRestSiblings: true },
      ],
      // A persistent list folds new versions starting from itself; nothing captures `this`.
      '@typescript-eslint/no-this-alias': ['error', { allowedNames: ['list'] }],
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'import-x/no-restricted-paths': [
        'error',
        {
          zones: [
            ...upwardImports.map((zone) =>
              zone.target === './ui/platform' ? { ...zone, from: zone.from.filter((from) => from !== './ui/state') } : zone,
            ),
            platformReadsRecordsOnly,
          ],
        },
      ],
    },
  },
  {
    files: ['**/*.test.{ts,tsx}', 'ui/**/test*.ts'],
    rules: {
      // Tests read fixtures and mock calls whose shapes the test itself defines.
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-argument': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
      // Test components record what they rendered in variables of the test.
      'react-hooks/globals': 'off',
      // Tests wire layers together as shell does, and may reach any of them.
      'import-x/no-restricted-paths': 'off',
    },
  },
  {
    files: ['eslint.config.js'],
    ...tseslint.configs.disableTypeChecked,
    languageOptions: { globals: { ...globals.node } },
  },
);
