import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

// When the desktop host shows the development server (scripts/dev), the page gets the host's
// development security policy as a header. That policy admits no inline script, so fast refresh
// (whose preamble is inline) stays off there; a plain browser keeps it.
const hostPolicy = process.env.MIRVEST_DEV_CSP;

export default defineConfig({
  root: `${here}assets`,
  publicDir: `${here}assets/public`,
  base: '/',
  plugins: hostPolicy ? [] : [react()],
  // The interface's code lives beside assets/, not under it: /ui/… names it from index.html.
  resolve: { alias: [{ find: /^\/ui\//, replacement: `${here}ui/` }] },
  oxc: { jsx: { runtime: 'automatic' } },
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
    headers: hostPolicy ? { 'Content-Security-Policy': hostPolicy } : {},
  },
});
