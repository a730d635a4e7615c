import { defineConfig } from 'vitest/config';

// `npx vitest bench --run --config bench/vitest.config.ts` prints the store figures.
export default defineConfig({
  test: {
    include: [],
    benchmark: { include: ['bench/**/*.bench.ts'] },
    environment: 'happy-dom',
    setupFiles: ['ui/vitestSetup.ts'],
  },
});
