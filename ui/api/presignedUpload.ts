import { HostCommandError, isHostBridgePresent } from '../platform/hostBridge';
import { uploadPresignedPost } from '../platform/hostCommands';
import type { UploadSession } from './wire';

// The storage's answers as the user reads them; fixed Turkish sentences like the host's own.
export const UPLOAD_UNREACHABLE = 'Dosya depolama servisine güvenli bağlantı kurulamadı.';
export const UPLOAD_STORAGE_MISSING = 'Dosya depolama alanı hazır değil.';
export const UPLOAD_TOO_LARGE = 'Dosya boyutu izin verilen sınırı aşıyor.';
export const uploadRefused = (status: number) => `Dosya yüklenemedi (${status}).`;

/** A failed presigned upload: its message is the text the composer shows on the file. */
export class UploadError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'UploadError';
  }
}

// What the host's upload command says when it fails, each a sentence for the user; anything else
// it rejects with (the bridge gone, a staging failure) reads as a lost connection.
const HOST_UPLOAD_TEXTS = new Set([
  UPLOAD_UNREACHABLE,
  UPLOAD_STORAGE_MISSING,
  UPLOAD_TOO_LARGE,
  'Geçersiz yükleme bağlantısı.',
  'Yalnızca http veya https yükleme bağlantıları desteklenir.',
  'Dosya türü yükleme isteğine eklenemedi.',
]);
const HOST_REFUSED = /^Dosya yüklenemedi \(\d{3}\)\.$/;

function failureOfHost(error: unknown): string {
  if (!(error instanceof HostCommandError)) return UPLOAD_UNREACHABLE;
  const text = error.message;
  return HOST_UPLOAD_TEXTS.has(text) || HOST_REFUSED.test(text) ? text : UPLOAD_UNREACHABLE;
}

function failureOfStatus(status: number): string {
  if (status === 404) return UPLOAD_STORAGE_MISSING;
  if (status === 413) return UPLOAD_TOO_LARGE;
  return uploadRefused(status);
}

/**
 * Sends a file to the object storage with the session's form: through the host inside the desktop
 * window (the bytes go from the file to the host without being read into this page), with the
 * page's own form post in a browser.
 */
export async function uploadWithSession(session: UploadSession, file: File): Promise<void> {
  if (isHostBridgePresent()) {
    try {
      await uploadPresignedPost(session.uploadUrl, session.fields, file.name, file);
    } catch (error) {
      throw new UploadError(failureOfHost(error));
    }
    return;
  }
  const form = new FormData();
  for (const [name, value] of Object.entries(session.fields)) form.append(name, value);
  form.append('file', file, file.name);
  let response: Response;
  try {
    response = await fetch(session.uploadUrl, { method: 'POST', body: form });
  } catch {
    throw new UploadError(UPLOAD_UNREACHABLE);
  }
  if (!response.ok) throw new UploadError(failureOfStatus(response.status));
}
