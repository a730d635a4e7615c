/** A press that travels at least this far (on either axis) becomes a window drag. */
export const DRAG_THRESHOLD_PX = 4;

/**
 * Tells a click from a drag on the title bar: the host's window drag starts only once the
 * pointer has moved far enough with the primary button still held.
 */
export function createDragTracker(startDrag: () => void) {
  let origin: { x: number; y: number } | null = null;
  return {
    down(x: number, y: number, button: number) {
      origin = button === 0 ? { x, y } : null;
    },
    move(x: number, y: number, buttons: number) {
      if (!origin) return;
      if ((buttons & 1) === 0) {
        origin = null;
        return;
      }
      if (Math.abs(x - origin.x) >= DRAG_THRESHOLD_PX || Math.abs(y - origin.y) >= DRAG_THRESHOLD_PX) {
        origin = null;
        startDrag();
      }
    },
    reset() {
      origin = null;
    },
  };
}
