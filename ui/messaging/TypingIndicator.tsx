import { useMemo } from 'react';
import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { useRealtimeStore } from '../state/realtimeStore';
import { othersTyping, typingText } from './typing';

/** The line under a timeline that says who else is typing there. */
export function TypingIndicator({ scopeId }: { scopeId: string }) {
  const t = useT();
  const entries = useRealtimeStore((state) => state.typing[scopeId]);
  const selfId = useAuthStore((state) => state.user?.id ?? null);
  const text = useMemo(() => typingText(othersTyping(entries, selfId), t), [entries, selfId, t]);
  return (
    <p className="typing-line" aria-live="polite" data-typing={scopeId}>
      {text}
    </p>
  );
}
