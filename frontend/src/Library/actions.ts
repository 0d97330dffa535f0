// What the page does with one entry: open it, hand it to another page, show
// it in the file manager, send metadata changes; and the retry for a shared
// folder that was out of reach.
import type { QueryClient } from "@tanstack/react-query";
import { callCommand, createChannel } from "../ipc/client";
import { describeAppError, failedBecause, type AppError } from "../ipc/errors";
import type { FileHandleInfo, ProgramsListLite } from "../ipc/types";
import { installDialogStore } from "../install/store";
import { dropStore, toastStore } from "../stores/stores";
import { navigate } from "../shell/router";
import { texts } from "../text/texts";
import { modulePath } from "../Start/logic";
import type { OpenResult } from "../Start/types";
import { extensionLabel, projectDocumentOf } from "./logic";
import type { LibraryEntry, MetaStatus } from "./types";

export type HandOverTarget = "/druck" | "/mockups" | "/freistellen";

function errorToast(text: string): void {
  toastStore.getState().push({ kind: "error", text });
}

// The file manager's own failure (an internal error) carries the system's
// text, which the shell logs; the user reads `failed` instead.
function revealEntry(entry: Pick<LibraryEntry, "id">, failed: string): Promise<void> {
  return callCommand("app_reveal", { req: { target: { kind: "libraryEntry", entryId: entry.id } } }).then(
    () => undefined,
    (e: AppError) => errorToast(e?.kind === "internal" ? failed : describeAppError(e).text),
  );
}

// "Im Ordner zeigen": what failed and why, as the start page says it of a project.
export function reveal(entry: Pick<LibraryEntry, "id">): Promise<void> {
  return callCommand("app_reveal", { req: { target: { kind: "libraryEntry", entryId: entry.id } } }).then(
    () => undefined,
    (e: unknown) => errorToast(failedBecause(texts.library.revealFailed, e, texts.start.projects.menu.revealNoManager)),
  );
}

export async function openEntry(entry: LibraryEntry, programs: ProgramsListLite | undefined): Promise<void> {
  const document = projectDocumentOf(entry);
  if (document !== null) {
    try {
      const { outcome } = await callCommand<OpenResult>("project_open_file", { req: document });
      if (outcome.kind === "module") navigate(modulePath(outcome));
    } catch (e) {
      errorToast(describeAppError(e as AppError).text);
    }
    return;
  }
  // No program of ours opens this kind: the file is shown in its folder instead.
  if (entry.openWith === null) {
    await revealEntry(entry, texts.library.noProgram(extensionLabel(entry.fileName).slice(1)));
    return;
  }
  const program = programs?.programs.find((p) => p.id === entry.openWith);
  if (program && program.installations.length === 0) {
    installDialogStore.getState().open({ programId: program.id });
    return;
  }
  const name = program?.name ?? entry.openWith;
  try {
    const handle = await callCommand<FileHandleInfo>("library_entry_handle", { req: { entryId: entry.id } });
    await callCommand("program_launch", { req: { programId: entry.openWith, files: [handle.id] } });
    toastStore.getState().push({ kind: "info", text: texts.programs.launching(name) });
  } catch (e) {
    errorToast(describeAppError(e as AppError).text);
  }
}

// True when the file went over to the page.
export async function handOver(entry: LibraryEntry, to: HandOverTarget): Promise<boolean> {
  try {
    const handle = await callCommand<FileHandleInfo>("library_entry_handle", { req: { entryId: entry.id } });
    dropStore.getState().push([handle]);
    navigate(to);
    return true;
  } catch (e) {
    errorToast(describeAppError(e as AppError).title);
    return false;
  }
}

// A tag goes in or out by itself, never as the whole list the page last saw:
// a colleague's tag saved meanwhile on the shared folder stays.
export type MetaPatch =
  | { addTags: string[] }
  | { removeTags: string[] }
  | { status: MetaStatus }
  | { collection: string | null };

export async function updateMeta(client: QueryClient, entryId: string, patch: MetaPatch): Promise<boolean> {
  try {
    await callCommand("library_update_meta", { req: { entryId, patch } });
    await client.invalidateQueries({ queryKey: ["library_query"] });
    return true;
  } catch (e) {
    errorToast(describeAppError(e as AppError).text);
    return false;
  }
}

export type BulkChange = { addTags: string[] } | { collection: string | null };

export async function bulkMeta(client: QueryClient, entryIds: string[], change: BulkChange): Promise<void> {
  try {
    const n = await callCommand<number>("library_bulk_meta", { req: { entryIds, ...change } });
    await client.invalidateQueries({ queryKey: ["library_query"] });
    toastStore.getState().push({ kind: "info", text: texts.library.multi.applied(n) });
  } catch (e) {
    errorToast(describeAppError(e as AppError).text);
  }
}

// "Erneut versuchen" for a shared folder that was out of reach: a scan opens
// it once it is back. While it is still away the page keeps saying so; once
// it is back, so does the toast no longer.
export async function retryLibrary(client: QueryClient, root: string): Promise<void> {
  try {
    await callCommand("library_scan", { onEvent: createChannel(() => undefined) });
    toastStore.getState().endTopic("libraryAway");
  } catch (e) {
    const err = e as AppError;
    if (err?.kind === "libraryRootInvalid") {
      toastStore.getState().push({ kind: "error", text: texts.library.empty.stillAway(root), topic: "libraryAway" });
    } else {
      errorToast(describeAppError(err).text);
    }
  } finally {
    await Promise.all(
      ["library_status", "library_query", "projects_list"].map((key) => client.invalidateQueries({ queryKey: [key] })),
    );
  }
}
