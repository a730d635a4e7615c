import { create } from 'zustand';
import type { ServerMember, VoiceParticipant } from '../state/records';
import { canMoveMember, hasServerPermission, type Actor } from './permissions';

// The people under the voice channels of the sidebar: their order, their marks, who may be
// dragged, and the state of a drag and of the person menu.

/** Speaking counts only with the microphone on and not muted by the user locally. */
export function isShownSpeaking(person: VoiceParticipant, localMuted: readonly string[]): boolean {
  return person.isSpeaking && !person.isMuted && !localMuted.includes(person.userId);
}

/** People who speak first; otherwise the order stays. */
export function orderVoicePeople(people: readonly VoiceParticipant[], localMuted: readonly string[]): VoiceParticipant[] {
  const speaking = people.filter((person) => isShownSpeaking(person, localMuted));
  if (speaking.length === 0) return people.slice();
  return [...speaking, ...people.filter((person) => !isShownSpeaking(person, localMuted))];
}

export interface PersonMarksInput {
  /** The user is connected to this very channel. */
  connected: boolean;
  member: Pick<ServerMember, 'isMuted'> | undefined;
  isSelf: boolean;
  deafened: boolean;
  localMuted: boolean;
  sharing: boolean;
}

export interface PersonMarks {
  speaking: boolean;
  live: boolean;
  /** The dictionary key of the muted mark's title, or null. */
  muted: 'channelSidebar.voice.serverMuted' | 'channelSidebar.voice.micOff' | null;
  deafened: boolean;
  localMuted: boolean;
}

const NO_MARKS: PersonMarks = { speaking: false, live: false, muted: null, deafened: false, localMuted: false };

/** The marks of a person row; a channel the user is not connected to shows none. */
export function personMarks(person: VoiceParticipant, input: PersonMarksInput): PersonMarks {
  if (!input.connected) return NO_MARKS;
  return {
    speaking: person.isSpeaking && !person.isMuted && !input.localMuted,
    live: input.sharing,
    muted: input.member?.isMuted ? 'channelSidebar.voice.serverMuted' : person.isMuted ? 'channelSidebar.voice.micOff' : null,
    deafened: input.isSelf && input.deafened,
    localMuted: !input.isSelf && input.localMuted,
  };
}

/** Dragging a person needs MoveMembers and the move rule; oneself needs only MoveMembers. */
export function mayDragPerson(actor: Actor, member: ServerMember | undefined): boolean {
  if (!actor.server || !actor.userId || !hasServerPermission(actor.server, actor.userId, 'MoveMembers')) return false;
  if (!member) return false;
  if (member.userId === actor.userId) return true;
  return !member.isBot && canMoveMember(actor, member);
}

// ---- the drag and the menu ----

export interface PersonDrag {
  serverId: string;
  userId: string;
  sourceChannelId: string;
  start: { x: number; y: number };
  pointer: { x: number; y: number };
  dragging: boolean;
  /** The voice channel under the pointer (never the source), or null. */
  targetChannelId: string | null;
  initial: string;
  name: string;
}

export interface PersonMenu {
  serverId: string;
  userId: string;
  x: number;
  y: number;
}

interface VoicePresenceUi {
  drag: PersonDrag | null;
  /** The person whose move is in flight. */
  movingUserId: string | null;
  menu: PersonMenu | null;
  setDrag: (drag: PersonDrag | null) => void;
  setMoving: (userId: string | null) => void;
  openMenu: (menu: PersonMenu) => void;
  closeMenu: () => void;
}

export const useVoicePresenceUi = create<VoicePresenceUi>()((set) => ({
  drag: null,
  movingUserId: null,
  menu: null,
  setDrag: (drag) => set({ drag }),
  setMoving: (movingUserId) => set({ movingUserId }),
  openMenu: (menu) => set({ menu }),
  closeMenu: () => set((state) => (state.menu ? { menu: null } : state)),
}));

/** The voice channel a point is over: a voice channel's row or the people listed under it. */
export function voiceDropTargetOf(element: Element | null, sourceChannelId: string): string | null {
  const id = element?.closest<HTMLElement>('[data-voice-drop]')?.dataset.voiceDrop ?? null;
  return id && id !== sourceChannelId ? id : null;
}

export const PERSON_MENU_SIZE = { width: 232, height: 320 };
export const PERSON_SUBMENU_WIDTH = 240;
const EDGE = 12;

/** The menu's corner: at the pointer, kept 12 pixels inside the window. */
export function placePersonMenu(x: number, y: number, view: { width: number; height: number }): { x: number; y: number } {
  return {
    x: Math.max(EDGE, Math.min(x, view.width - PERSON_MENU_SIZE.width - EDGE)),
    y: Math.max(EDGE, Math.min(y, view.height - PERSON_MENU_SIZE.height - EDGE)),
  };
}

/** The invite submenu opens to the left when the right side would come closer than 12 pixels to the edge. */
export function submenuOpensLeft(menuX: number, viewWidth: number): boolean {
  return menuX + PERSON_MENU_SIZE.width + PERSON_SUBMENU_WIDTH > viewWidth - EDGE;
}
