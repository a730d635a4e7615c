import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// The REST groups against the running local service: each file starts its own service, so
// the files run one after another and never share state.
export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['e2e/api/*.e2e.ts'],
    environment: 'node',
    setupFiles: ['e2e/api/setup.ts'],
    fileParallelism: false,
    testTimeout: 20000,
    hookTimeout: 30000,
  },
});
