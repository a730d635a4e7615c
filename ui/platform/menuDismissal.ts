import { useEffect, useRef, type RefObject } from 'react';

// How a floating menu of the window goes away: a press outside it, Escape, a resize, a wheel or
// (unless the menu says otherwise) any scroll outside it, and (where the menu asks for it) the
// window losing focus.

export interface MenuDismissal {
  /** Whether the menu is open; the listeners live only while it is. */
  open: boolean;
  /** The menu's own frame: presses and scrolls inside it keep it open. */
  frame: RefObject<HTMLElement | null>;
  onClose: () => void;
  closeOnBlur?: boolean;
  /**
   * Whether a scroll outside the menu closes it (a wheel turned outside always does). The member
   * menu stands beside lists that scroll by themselves as rows arrive or take the focus.
   */
  closeOnScroll?: boolean;
  /**
   * A secondary-button press on an element that opens such a menu (a person's row) leaves the
   * menu to that element's context-menu handler, which puts the new menu in its place. Closing
   * first and opening again would unmount and remount the menu between the press and the
   * context-menu event, and a scroll or focus change caught in between could close the new one.
   */
  opener?: string;
}

/** Keeps the listeners that dismiss an open menu; the menu's focus returns to where it was opened from. */
export function useMenuDismissal({
  open,
  frame,
  onClose,
  closeOnBlur = false,
  closeOnScroll = true,
  opener,
}: MenuDismissal): void {
  // The listeners stay for as long as the menu is open, across a menu put in the place of another.
  const latest = useRef({ onClose, closeOnBlur, closeOnScroll, opener });
  latest.current = { onClose, closeOnBlur, closeOnScroll, opener };
  // Read while the menu first renders, before it takes the focus for its first entry.
  const returnTo = useRef<HTMLElement | null>(null);
  const wasOpen = useRef(false);
  if (open !== wasOpen.current) {
    wasOpen.current = open;
    returnTo.current = open && document.activeElement instanceof HTMLElement ? document.activeElement : null;
  }

  useEffect(() => {
    if (!open) return;
    const close = () => latest.current.onClose();
    const outside = (event: Event) => !(event.target instanceof Node && frame.current?.contains(event.target));
    const onPress = (event: MouseEvent) => {
      if (!outside(event)) return;
      const selector = latest.current.opener;
      if (event.button === 2 && selector && event.target instanceof Element && event.target.closest(selector)) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    const onScroll = (event: Event) => {
      if (latest.current.closeOnScroll && outside(event)) close();
    };
    const onWheel = (event: Event) => {
      if (outside(event)) close();
    };
    const onBlur = () => {
      if (latest.current.closeOnBlur) close();
    };
    const back = returnTo.current;
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', close);
    window.addEventListener('blur', onBlur);
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('wheel', onWheel, true);
    return () => {
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', close);
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('wheel', onWheel, true);
      // Keyboard users land back where they opened the menu from.
      const focus = document.activeElement;
      if ((!focus || focus === document.body) && back?.isConnected) back.focus({ preventScroll: true });
    };
  }, [open, frame]);
}
