import { texts } from "../text/texts";
import { callCommand } from "../ipc/client";
import { closeRequestStore, useCloseRequestStore } from "../stores/stores";
import { Button } from "../controls/Button";
import { Dialog } from "../controls/Dialog";
import { jobLabel } from "./JobsPanel";

const t = texts.shell.closing;

export function quitAnyway(): void {
  closeRequestStore.getState().set(null);
  // The process ends; there is no answer to wait for, and a failure leaves the window open.
  void callCommand("app_close", { req: { force: true } }).catch(() => {});
}

export function CloseDialog() {
  const pending = useCloseRequestStore((s) => s.pending);
  const keep = () => closeRequestStore.getState().set(null);
  return (
    <Dialog
      open={pending !== null}
      title={t.title}
      onClose={keep}
      testId="close-dialog"
      footer={
        <>
          <Button onClick={keep}>{t.keepWorking}</Button>
          <Button variant="danger" onClick={quitAnyway}>
            {t.quit}
          </Button>
        </>
      }
    >
      {pending !== null && (
        <>
          <p className="t-read">{t.text(pending.length)}</p>
          <ul className="close-jobs">
            {pending.map((j) => (
              <li key={j.id}>{jobLabel(j)}</li>
            ))}
          </ul>
        </>
      )}
    </Dialog>
  );
}
