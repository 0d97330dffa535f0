// What the start page's actions send and how their answers lead on: to an
// editor page, the install dialog or a toast.
import { callCommand } from "../ipc/client";
import { describeAppError, failedBecause, toAppError } from "../ipc/errors";
import type { FileHandleInfo } from "../ipc/types";
import { dropStore, toastStore } from "../stores/stores";
import { installDialogStore } from "../install/store";
import { navigate } from "../shell/router";
import { texts } from "../text/texts";
import { defaultFileName, launchedName, libraryPathFor, modulePath, programName, type ProgramName } from "./logic";
import type { NewFileResult, OpenResult, ProjectSummary, TemplateSummary } from "./types";

const t = texts.start;
export const PRINT_PATH = "/druck";

// What failed and why, from the answer (the list may be older than the
// folder's removal): a project whose folder is gone is not found; the file
// manager's own failure (an internal error) carries the system's text, which
// the shell logs; the user reads why in German.
function revealFailedText(error: unknown): string {
  const e = toAppError(error);
  if (e.kind === "notFound" && e.entity === "project") return `${texts.library.revealFailed} ${t.projects.menu.revealGone}`;
  return failedBecause(texts.library.revealFailed, e, t.projects.menu.revealNoManager);
}

export async function revealProject(project: Pick<ProjectSummary, "id">): Promise<void> {
  try {
    await callCommand("app_reveal", { req: { target: { kind: "project", projectId: project.id } } });
  } catch (e) {
    toastStore.getState().push({ kind: "error", text: revealFailedText(e) });
  }
}

// The library shows only the projects inside the shared folder; any other
// project is opened where it lies, in the file manager.
export function openProject(project: Pick<ProjectSummary, "id" | "inLibrary">): void {
  if (project.inLibrary) navigate(libraryPathFor(project.id));
  else void revealProject(project);
}

export async function openLastFile(project: ProjectSummary): Promise<void> {
  try {
    const { outcome } = await callCommand<OpenResult>("project_open_last", { req: { projectId: project.id } });
    switch (outcome.kind) {
      case "programMissing":
        installDialogStore.getState().open({ programId: outcome.programId });
        return;
      case "module":
        navigate(modulePath(outcome));
        return;
      case "launched":
        toastStore.getState().push({ kind: "info", text: texts.programs.launching(launchedName(project)) });
        return;
    }
  } catch (e) {
    toastStore.getState().push({ kind: "error", text: describeAppError(toAppError(e)).title });
  }
}

export interface NewFileRequest {
  projectId: string;
  templateId: string;
  fileName: string;
}

// Creates the file and opens it; the caller closes its popover first, then
// this leads on. A failure of either command is thrown for the form to show.
export interface NewFileOutcome {
  outcome: OpenResult["outcome"];
  fileName: string;
  // Inside the project folder, for saying where the file was made.
  relPath: string;
}

export async function createAndOpen(req: NewFileRequest): Promise<NewFileOutcome> {
  const made = await callCommand<NewFileResult>("project_new_file", {
    req: { projectId: req.projectId, templateId: req.templateId, fileName: req.fileName.trim() },
  });
  const opened = await callCommand<OpenResult>("project_open_file", {
    req: { projectId: req.projectId, relPath: made.ref.relPath },
  });
  return { outcome: opened.outcome, fileName: made.ref.relPath.split("/").pop() ?? made.ref.relPath, relPath: made.ref.relPath };
}

export function followNewFile(
  result: NewFileOutcome,
  programs: readonly ProgramName[] | undefined,
  projectName: string,
): void {
  const { outcome } = result;
  if (outcome.kind === "programMissing") {
    // The file is there all the same: say so and where, beside the offer to install.
    const name = programName(outcome.programId, programs);
    const folder = result.relPath.includes("/") ? result.relPath.slice(0, result.relPath.lastIndexOf("/")) : null;
    toastStore.getState().push({
      kind: "info",
      text: t.templates.createdProgramMissing(result.fileName, t.templates.createdWhere(projectName, folder), name),
      actionLabel: t.templates.install(name),
      onAction: () => installDialogStore.getState().open({ programId: outcome.programId }),
    });
  } else if (outcome.kind === "module") {
    navigate(modulePath(outcome));
  } else {
    toastStore.getState().push({ kind: "info", text: t.templates.popover.created(result.fileName) });
  }
}

// A template's file in a project just made for it (the template's popover
// asked for the project first): named by default, made, opened and followed.
export async function createFromTemplate(
  project: Pick<ProjectSummary, "id" | "name">,
  template: Pick<TemplateSummary, "id" | "title">,
  programs: readonly ProgramName[] | undefined,
): Promise<void> {
  try {
    const result = await createAndOpen({
      projectId: project.id,
      templateId: template.id,
      fileName: defaultFileName(project.name, template.title),
    });
    followNewFile(result, programs, project.name);
  } catch (e) {
    toastStore.getState().push({ kind: "error", text: describeAppError(toAppError(e)).text });
  }
}

// The start page's own file flow: picked files go to the print check.
export async function pickAndCheck(): Promise<void> {
  let handles: FileHandleInfo[];
  try {
    handles = await callCommand<FileHandleInfo[]>("file_pick", { req: { purpose: "openAny" } });
  } catch {
    toastStore.getState().push({ kind: "error", text: t.openFileFailed });
    return;
  }
  if (!Array.isArray(handles) || handles.length === 0) return;
  dropStore.getState().push(handles);
  navigate(PRINT_PATH);
}
