// Failures nobody needs to see still leave one line in the console, tagged with their area
// ("[hub] …", "[workspace] …"). Only the error's message is written, with anything that looks like
// a credential cut out: hub and fetch errors can quote a URL that carries the access token.

const CREDENTIALS = /(access_token=|Bearer\s+)[^\s&"']+/gi;

export function failureText(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);
  return text.replace(CREDENTIALS, '$1…');
}

/** A rejection handler that logs `message` (which starts with its area tag) and the failure once. */
export function logFailure(message: string): (error: unknown) => void {
  return (error) => console.warn(message, failureText(error));
}
