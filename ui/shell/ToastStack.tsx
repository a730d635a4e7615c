import { useToastStore, type ToastType } from '../state/toastStore';

const MARKS: Record<ToastType, string> = { success: 'OK', error: '!', info: 'i' };

export function ToastStack() {
  const toasts = useToastStore((state) => state.toasts);
  const remove = useToastStore((state) => state.remove);
  if (toasts.length === 0) return null;
  return (
    <div className="toast-stack">
      {toasts.map((item) => (
        <div key={item.id} role="status" className={`toast toast--${item.type}`} onClick={() => remove(item.id)}>
          <span className="toast__mark" aria-hidden="true">
            {MARKS[item.type]}
          </span>
          <span className="toast__message">{item.message}</span>
        </div>
      ))}
    </div>
  );
}
