import { useEffect, useLayoutEffect, useRef } from "react";
import { texts } from "../text/texts";
import { useToastStore, type Toast as ToastItem } from "../stores/stores";
import { Button, IconButton } from "../controls/Button";
import { returnFocus } from "../controls/focusReturn";
import { icons } from "../controls/icons";

function Toast({ toast, onDismiss, onGone }: { toast: ToastItem; onDismiss: () => void; onGone: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const gone = useRef(onGone);
  gone.current = onGone;
  // Runs before the toast leaves the page, whoever removes it (its button, its timer).
  useLayoutEffect(() => {
    const el = ref.current;
    return () => {
      if (el && el.contains(document.activeElement)) gone.current();
    };
  }, []);
  return (
    <div
      ref={ref}
      className={`toast toast-${toast.kind}`}
      role={toast.kind === "error" ? "alert" : "status"}
      data-testid="toast"
    >
      <span className="toast-text">{toast.text}</span>
      {toast.actionLabel && toast.onAction && (
        <Button variant="text" small onClick={toast.onAction}>
          {toast.actionLabel}
        </Button>
      )}
      <IconButton icon={icons.close} label={texts.common.close} bare onClick={onDismiss} />
    </div>
  );
}

export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  const stack = useRef<HTMLElement>(null);
  // What had focus before it moved into the stack: it gets focus back when
  // the focused toast goes.
  const before = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const onFocusIn = (e: FocusEvent) => {
      const target = e.target;
      if (target instanceof HTMLElement && !stack.current?.contains(target)) before.current = target;
    };
    document.addEventListener("focusin", onFocusIn);
    return () => document.removeEventListener("focusin", onFocusIn);
  }, []);
  const back = () => returnFocus(before.current ? [before.current] : [], true);
  return (
    <section ref={stack} className="toasts" aria-label={texts.shell.toasts.region} data-testid="toasts">
      {toasts.map((t) => (
        <Toast key={t.id} toast={t} onDismiss={() => dismiss(t.id)} onGone={back} />
      ))}
    </section>
  );
}
