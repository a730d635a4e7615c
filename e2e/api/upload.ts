// The storage step between an upload session and its finishing call, as the client's uploader
// does it: every field in order, then the file as the part named "file".
const PNG_1x1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

export const PNG_FILE = { fileName: 'dot.png', contentType: 'image/png', size: PNG_1x1.length };

export async function uploadPng(session: { uploadUrl: string; fields: Record<string, string> }): Promise<void> {
  const form = new FormData();
  for (const [name, value] of Object.entries(session.fields)) form.append(name, value);
  form.append('file', new Blob([PNG_1x1], { type: PNG_FILE.contentType }), PNG_FILE.fileName);
  const response = await fetch(session.uploadUrl, { method: 'POST', body: form });
  if (response.status !== 204) throw new Error(`upload failed with ${response.status}: ${await response.text()}`);
}
