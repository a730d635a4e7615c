import { memo, useMemo, type MouseEvent } from 'react';
import { useT } from '../i18n';
import type { Role } from '../state/records';
import { memberLabel } from '../state/records';
import { selectMember, useServerStore } from '../state/serverStore';
import { openExternalLink } from '../state/externalLinkStore';
import { memberColor, parseContent, type MentionDirectory, type MentionFallbacks } from './mentions';

// Message text is only ever rendered as text nodes: markup in a message stays visible as typed.

const NO_ROLES: Role[] = [];

export function useRoles(serverId: string | null): readonly Role[] {
  return useServerStore((state) => (serverId ? state.roles[serverId] : undefined) ?? NO_ROLES);
}

/** Labels of mentioned users and roles of one server, read at call time. */
export function mentionDirectory(serverId: string | null): MentionDirectory {
  return {
    userLabel: (id) => {
      const member = serverId ? selectMember(useServerStore.getState(), serverId, id) : undefined;
      return member ? memberLabel(member) : null;
    },
    roleLabel: (id) =>
      (serverId ? useServerStore.getState().roles[serverId]?.find((role) => role.id === id)?.name : null) ?? null,
  };
}

export function useMentionFallbacks(): MentionFallbacks {
  const t = useT();
  return { user: t('mentions.labelFallback'), role: t('mentions.roleFallback') };
}

function UserMention({ serverId, userId }: { serverId: string | null; userId: string }) {
  const t = useT();
  const member = useServerStore((state) => (serverId ? selectMember(state, serverId, userId) : undefined));
  const roles = useRoles(serverId);
  const label = member ? memberLabel(member) : t('mentions.labelFallback');
  const color = memberColor(member, roles);
  // Without a server a user pill reads like a role pill.
  return (
    <span
      className={serverId ? 'mention mention--user' : 'mention mention--role'}
      data-user-id={userId}
      style={color ? { color } : undefined}
    >
      @{label}
    </span>
  );
}

function RoleMention({ serverId, roleId }: { serverId: string | null; roleId: string }) {
  const t = useT();
  const role = useRoles(serverId).find((item) => item.id === roleId);
  return (
    <span className="mention mention--role" data-role-id={roleId} style={role?.colorHex ? { color: role.colorHex } : undefined}>
      @{role ? role.name : t('mentions.roleFallback')}
    </span>
  );
}

function MessageLink({ url, text }: { url: string; text: string }) {
  const open = (event: MouseEvent) => {
    event.preventDefault();
    openExternalLink(url, text);
  };
  return (
    <a className="message-link" href={url} onClick={open} onAuxClick={(event) => event.preventDefault()}>
      {text}
    </a>
  );
}

export const MessageContent = memo(function MessageContent({ serverId, content }: { serverId: string | null; content: string }) {
  const parts = useMemo(() => parseContent(content), [content]);
  return (
    <>
      {parts.map((part, index) => {
        if (part.kind === 'text') return <span key={index}>{part.text}</span>;
        if (part.kind === 'link') return <MessageLink key={index} url={part.url} text={part.text} />;
        if (part.type === 'user') return <UserMention key={index} serverId={serverId} userId={part.id} />;
        return <RoleMention key={index} serverId={serverId} roleId={part.id} />;
      })}
    </>
  );
});
