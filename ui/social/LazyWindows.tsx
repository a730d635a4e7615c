import { onDemand } from '../messaging/onDemand';
import { useProfileStore } from '../state/memberCardStore';
import { onMemberContextMenu } from './MemberList';
import { openMemberMenuFromList, useModerationUiStore } from './moderationActions';
import { useSocialUiStore } from './socialActions';

// Windows opened now and then (a profile, a member's menu, a moderation step, a group picker, an
// invite) fetch their code the first time one opens; until then only the store that opens them
// is loaded.

const ProfileWindowView = onDemand(() => import('./ProfileWindow').then((module) => module.ProfileWindow));
const ModerationDialogsView = onDemand(() => import('./ModerationDialogs').then((module) => module.ModerationDialogs));
const MemberMenuView = onDemand(() => import('./MemberMenu').then((module) => module.MemberMenu));
const SocialDialogsView = onDemand(() => import('./SocialDialogs').then((module) => module.SocialDialogs));

export const InviteWindow = onDemand(() => import('./InviteWindow').then((module) => module.InviteWindow));

export function ProfileWindow() {
  const open = useProfileStore((state) => state.request !== null);
  return open ? <ProfileWindowView /> : null;
}

onMemberContextMenu(openMemberMenuFromList);

export function MemberMenu() {
  const open = useModerationUiStore((state) => state.menu !== null);
  return open ? <MemberMenuView /> : null;
}

export function ModerationDialogs() {
  const open = useModerationUiStore((state) => state.dialog !== null);
  return open ? <ModerationDialogsView /> : null;
}

export function SocialDialogs() {
  const open = useSocialUiStore((state) => state.picker !== null || state.renaming !== null);
  return open ? <SocialDialogsView /> : null;
}
