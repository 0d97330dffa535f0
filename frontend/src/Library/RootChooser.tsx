// The one flow that picks the shared folder: the back end shows the folder
// dialog and inspects the folder; the user confirms what was found.
import { useCallback, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";
import { describeAppError, type AppError } from "../ipc/errors";
import { toastStore } from "../stores/stores";
import { texts } from "../text/texts";
import { formatBytes } from "../text/format";
import { Dialog } from "../controls/Dialog";
import { Button, type ButtonVariant } from "../controls/Button";
import { Checkbox } from "../controls/Form";
import { Notice } from "../controls/Status";
import { RUN_COMBO } from "../controls/OutputBar";
import type { LibraryCandidate, RootProblem } from "./types";

const t = texts.library.chooseRoot;

export const BLOCKING_PROBLEMS: readonly RootProblem[] = ["notWritable", "insideAppData", "systemDirectory"];

export function hasBlockingProblem(c: LibraryCandidate): boolean {
  return c.problems.some((p) => BLOCKING_PROBLEMS.includes(p));
}

export function syncLine(tool: string | null): string {
  return (tool !== null && tool !== "unknown" ? t.sync[tool] : undefined) ?? t.sync.none!;
}

export interface RootChooser {
  start: () => void;
  busy: boolean;
  error: AppError | null;
  dialog: ReactNode;
}

export function useRootChooser(onDone?: () => void): RootChooser {
  const client = useQueryClient();
  const [candidate, setCandidate] = useState<LibraryCandidate | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<AppError | null>(null);
  const [useError, setUseError] = useState<AppError | null>(null);
  const [createStructure, setCreateStructure] = useState(true);
  const busyRef = useRef(false);

  const start = useCallback(() => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError(null);
    void callCommand<LibraryCandidate | null>("library_choose_root")
      .then((c) => {
        if (!c) return;
        setUseError(null);
        setCreateStructure(!c.initialized);
        setCandidate(c);
      })
      .catch((e: AppError) => {
        setError(e);
        toastStore.getState().push({ kind: "error", text: describeAppError(e).title });
      })
      .finally(() => {
        busyRef.current = false;
        setBusy(false);
      });
  }, []);

  const close = () => {
    setCandidate(null);
    setUseError(null);
  };

  const blocked = candidate !== null && hasBlockingProblem(candidate);
  const use = () => {
    if (!candidate || busyRef.current || blocked) return;
    busyRef.current = true;
    setBusy(true);
    const path = candidate.path;
    void callCommand("library_use_root", {
      req: { candidateId: candidate.candidateId, initialize: candidate.initialized ? false : createStructure },
    })
      .then(async () => {
        await client.invalidateQueries();
        toastStore.getState().push({ kind: "info", text: t.done(path) });
        setCandidate(null);
        setUseError(null);
        onDone?.();
      })
      .catch((e: AppError) => {
        setError(e);
        setUseError(e);
      })
      .finally(() => {
        busyRef.current = false;
        setBusy(false);
      });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDialogElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      use();
    }
  };

  const described = useError ? describeAppError(useError) : null;
  const dialog = (
    <Dialog
      open={candidate !== null}
      title={t.title}
      onClose={close}
      onKeyDown={onKeyDown}
      testId="library-root-dialog"
      footer={
        <>
          <Button onClick={close}>{texts.common.cancel}</Button>
          <Button variant="action" combo={RUN_COMBO} disabled={busy || blocked} onClick={use}>
            {t.use}
          </Button>
        </>
      }
    >
      {candidate && (
        <div className="library-root-body">
          <p className="library-root-path t-data selectable">{candidate.path}</p>
          <p>
            {t.summary(
              candidate.fileCount,
              formatBytes(candidate.totalBytes),
              candidate.projectCount,
            )}
          </p>
          <p>{syncLine(candidate.syncTool)}</p>
          {candidate.problems.map((p, i) => (
            <Notice key={`${p}-${i}`} kind={p === "veryLarge" ? "warn" : "error"} title={t.problems[p]} />
          ))}
          {!candidate.initialized && (
            <Checkbox checked={createStructure} onChange={setCreateStructure}>
              {t.initialize}
            </Checkbox>
          )}
          {described && <Notice kind="error" title={described.title} text={described.text} />}
          <p className="t-mute">{t.hint}</p>
        </div>
      )}
    </Dialog>
  );

  return { start, busy, error, dialog };
}

export function RootChooserButton({
  label = texts.library.chooseFolder,
  variant = "primary",
  onDone,
}: {
  label?: string;
  variant?: ButtonVariant;
  onDone?: () => void;
}) {
  const chooser = useRootChooser(onDone);
  return (
    <>
      <Button variant={variant} disabled={chooser.busy} onClick={chooser.start}>
        {label}
      </Button>
      {chooser.dialog}
    </>
  );
}
