import { useEffect, useRef, useState, type RefObject } from 'react';
import type { MentionEditorHandle } from './MentionEditor';

/**
 * The part of sending both composers share: one send at a time, the busy flag, and the text box
 * focused again afterwards while the composer is still there.
 */
export function useSendGuard(editor: RefObject<MentionEditorHandle | null>) {
  const [sending, setSending] = useState(0);
  const sendingRef = useRef(0);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  /** Runs `work` unless a send is already running. */
  const guard = async (work: () => Promise<void>): Promise<void> => {
    if (sendingRef.current > 0) return;
    sendingRef.current += 1;
    setSending(sendingRef.current);
    try {
      await work();
    } finally {
      sendingRef.current -= 1;
      if (mounted.current) {
        setSending(sendingRef.current);
        requestAnimationFrame(() => editor.current?.focus());
      }
    }
  };

  return { busy: sending > 0, guard, mounted };
}
