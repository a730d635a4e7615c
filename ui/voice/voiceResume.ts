import { VOICE_RESUME_STORAGE_KEY } from '../api/session';
import type { VoiceScope } from '../state/records';

/** Which room to rejoin after a reload of the interface (session storage: not after a restart). */
export interface VoiceResume {
  scope: VoiceScope;
  roomId: string;
  serverId: string | null;
}

const nonBlank = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

export function readVoiceResume(): VoiceResume | null {
  try {
    const raw = sessionStorage.getItem(VOICE_RESUME_STORAGE_KEY);
    if (!raw) return null;
    const record = JSON.parse(raw) as Record<string, unknown> | null;
    if (!record || typeof record !== 'object') return null;
    const { scope, roomId, serverId } = record;
    if ((scope !== 'channel' && scope !== 'conversation') || !nonBlank(roomId)) return null;
    return { scope, roomId, serverId: nonBlank(serverId) ? serverId : null };
  } catch {
    // Unreadable storage or JSON means there is nothing to resume.
    return null;
  }
}

// Writing and removing are best-effort: storage that refuses (quota, privacy mode) only costs
// the rejoin after a reload.
export function writeVoiceResume(record: VoiceResume): void {
  try {
    sessionStorage.setItem(VOICE_RESUME_STORAGE_KEY, JSON.stringify(record));
  } catch (error) {
    console.warn('[voice] the resume record could not be stored', error instanceof Error ? error.message : error);
  }
}

export function clearVoiceResume(): void {
  try {
    sessionStorage.removeItem(VOICE_RESUME_STORAGE_KEY);
  } catch (error) {
    console.warn('[voice] the resume record could not be removed', error instanceof Error ? error.message : error);
  }
}
