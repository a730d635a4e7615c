/// <reference types="vite/client" />

// The build-time settings the interface reads (see api/config.ts).
interface ImportMetaEnv {
  readonly VITE_API_ORIGIN?: string;
  readonly VITE_WEB_ORIGIN?: string;
}
