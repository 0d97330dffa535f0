import { texts } from "../text/texts";
import { useToastStore } from "../stores/stores";
import { Button, IconButton } from "../controls/Button";
import { icons } from "../controls/icons";

export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  return (
    <section className="toasts" aria-label={texts.shell.toasts.region} data-testid="toasts">
      {toasts.map((t) => (
        <div
          key={t.id}
          className={`toast toast-${t.kind}`}
          role={t.kind === "error" ? "alert" : "status"}
          data-testid="toast"
        >
          <span className="toast-text">{t.text}</span>
          {t.actionLabel && t.onAction && (
            <Button variant="text" small onClick={t.onAction}>
              {t.actionLabel}
            </Button>
          )}
          <IconButton icon={icons.close} label={texts.common.close} bare onClick={() => dismiss(t.id)} />
        </div>
      ))}
    </section>
  );
}
