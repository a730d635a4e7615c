import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

// The interface is built into dist/ (or MIRVEST_UI_OUT_DIR when the CMake build drives it);
// the host embeds that folder. Chromium 102 is what the host's web engine ships.
export default defineConfig({
  root: `${here}assets`,
  publicDir: `${here}assets/public`,
  base: '/',
  plugins: [react()],
  build: {
    target: 'chrome102',
    outDir: process.env.MIRVEST_UI_OUT_DIR ?? `${here}dist`,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  worker: { format: 'es' },
  server: {
    host: '127.0.0.1',
    port: 5173,
    strictPort: true,
    fs: { allow: [here] },
  },
});
