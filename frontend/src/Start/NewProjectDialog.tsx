// "Neues Projekt": a name and an optional collection; the typed name outlives
// closing, so the page owns the draft.
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { callCommand } from "../ipc/client";
import { describeAppError, toAppError } from "../ipc/errors";
import { toastStore } from "../stores/stores";
import { navigate } from "../shell/router";
import { texts } from "../text/texts";
import { Button } from "../controls/Button";
import { Dialog } from "../controls/Dialog";
import { SelectField, TextField } from "../controls/Form";
import { Notice } from "../controls/Status";
import { RUN_COMBO } from "../controls/OutputBar";
import type { Collection } from "../Library/types";
import { revealProject } from "./actions";
import { PROJECT_NAME_TYPED_MAX, libraryPathFor, parentFolder, validProjectName } from "./logic";
import type { ProjectSummary } from "./types";

const t = texts.start.newProjectDialog;

export interface ProjectDraft {
  name: string;
  collection: string;
  tried: boolean;
}

export const EMPTY_DRAFT: ProjectDraft = { name: "", collection: "", tried: false };

export function NewProjectDialog({
  open,
  onClose,
  draft,
  onDraft,
  collections,
  hint,
  onCreated,
}: {
  open: boolean;
  onClose: () => void;
  draft: ProjectDraft;
  onDraft: (update: (d: ProjectDraft) => ProjectDraft) => void;
  collections: readonly Collection[];
  // Where the folder will be made; null while that is not known.
  hint: string | null;
  // What the project was made for (a template's file), in place of showing it in the library.
  onCreated?: (made: ProjectSummary) => void;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const busyRef = useRef(false);
  const formRef = useRef<HTMLFormElement>(null);

  // The dialog puts focus on its title; the name field takes it from there.
  useEffect(() => {
    if (open) formRef.current?.querySelector<HTMLInputElement>("input")?.focus();
    else setError(null);
  }, [open]);

  const create = () => {
    if (busyRef.current) return;
    onDraft((d) => ({ ...d, tried: true }));
    if (!validProjectName(draft.name)) return;
    busyRef.current = true;
    setBusy(true);
    setError(null);
    const req: Record<string, unknown> = { name: draft.name.trim() };
    if (draft.collection !== "") req.collection = draft.collection;
    void callCommand<ProjectSummary>("project_create", { req })
      .then((made) => {
        onDraft((d) => ({ ...d, name: "", tried: false }));
        onClose();
        if (made.inLibrary) {
          toastStore.getState().push({ kind: "info", text: t.created(made.name) });
          if (onCreated) onCreated(made);
          else navigate(libraryPathFor(made.id));
          return;
        }
        // The library cannot show a project outside the shared folder: the
        // start page lists it, and the toast says where it lies.
        toastStore.getState().push({
          kind: "info",
          text: t.createdOwn(made.name, parentFolder(made.dir)),
          actionLabel: t.reveal,
          onAction: () => void revealProject(made),
        });
        onCreated?.(made);
      })
      .catch((e: unknown) => {
        const err = toAppError(e);
        // The core refuses to write into a shared folder that is out of reach.
        setError(err.kind === "libraryRootInvalid" ? t.unreachable : describeAppError(err).text);
      })
      .finally(() => {
        busyRef.current = false;
        setBusy(false);
      });
  };

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    create();
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDialogElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      e.stopPropagation();
      create();
    }
  };
  // Enter in the name field creates too.
  const onFormKey = (e: KeyboardEvent<HTMLFormElement>) => {
    if (e.key !== "Enter" || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
    if ((e.target as HTMLElement).tagName !== "INPUT") return;
    e.preventDefault();
    create();
  };

  const invalid = draft.tried && !validProjectName(draft.name);
  return (
    <Dialog
      open={open}
      title={t.title}
      onClose={onClose}
      onKeyDown={onKeyDown}
      testId="start-new-project"
      footer={
        <>
          <Button onClick={onClose}>{texts.common.cancel}</Button>
          <Button variant="action" combo={RUN_COMBO} disabled={busy} onClick={create} data-testid="start-create-project">
            {t.create}
          </Button>
        </>
      }
    >
      <form ref={formRef} className="start-dialog-form" onSubmit={onSubmit} onKeyDown={onFormKey} noValidate>
        <TextField
          label={t.name}
          placeholder={t.namePlaceholder}
          value={draft.name}
          maxLength={PROJECT_NAME_TYPED_MAX}
          onChange={(name) => onDraft((d) => ({ ...d, name }))}
          error={invalid ? t.nameError : undefined}
          data-testid="start-project-name"
        />
        <SelectField
          label={t.collection}
          value={draft.collection}
          onChange={(collection) => onDraft((d) => ({ ...d, collection }))}
          options={[{ value: "", label: t.collectionNone }, ...collections.map((c) => ({ value: c.id, label: c.name }))]}
        />
        {hint !== null && (
          <p className="t-mute" data-testid="start-new-project-where">
            {hint}
          </p>
        )}
        {error !== null && <Notice kind="error" title={error} />}
      </form>
    </Dialog>
  );
}
