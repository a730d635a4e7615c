import { uploadWithSession } from './presignedUpload';
import type { UploadFileInfo, UploadSession } from './wire';

/** What an upload session is asked for about a chosen file. */
export function uploadInfoOf(file: File): UploadFileInfo {
  return { fileName: file.name, contentType: file.type, size: file.size };
}

/** Asks for a session, uploads the file through it, and hands the session's key to `finish`. */
export async function uploadThroughSession<T>(
  file: File,
  openSession: (info: UploadFileInfo) => Promise<UploadSession>,
  finish: (objectKey: string) => Promise<T>,
): Promise<T> {
  const session = await openSession(uploadInfoOf(file));
  await uploadWithSession(session, file);
  return finish(session.objectKey);
}
