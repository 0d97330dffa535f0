// The start page's rules that need no window: names, banner figures, which
// state the projects panel is in, and the words of tiles and rows.
import type { AppError } from "../ipc/errors";
import type { OnboardingStatus, Settings } from "../ipc/types";
import { texts } from "../text/texts";
import { ellipsizeMiddle, splitFileName } from "../text/format";
import type { ProjectSummary, TemplateSummary } from "./types";

const t = texts.start;

export const SHOWN_PROJECTS = 6;
export const PROJECT_NAME_MAX = 80;
export const PROJECT_NAME_TYPED_MAX = 120;
export const LAST_FILE_MAX = 40;
export const PREVIEW_HEIGHT = 112;
export const ONBOARDING_STEPS = 6;

// Lower-case letters and digits joined by "-", with the German umlauts spelt out.
export function fileSafe(text: string): string {
  return text
    .toLowerCase()
    .replace(/ä/g, "ae")
    .replace(/ö/g, "oe")
    .replace(/ü/g, "ue")
    .replace(/ß/g, "ss")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

export function defaultFileName(projectName: string | null | undefined, templateTitle: string): string {
  return `${fileSafe(projectName ?? "projekt")}_${fileSafe(templateTitle)}`;
}

export function validProjectName(name: string): boolean {
  const n = Array.from(name.trim()).length;
  return n >= 1 && n <= PROJECT_NAME_MAX;
}

export interface ResumeBanner {
  percent: number;
  minutes: number;
}

export function resumeBanner(onboarding: { status: OnboardingStatus; step: number } | undefined): ResumeBanner | null {
  if (!onboarding || (onboarding.status !== "inProgress" && onboarding.status !== "skipped")) return null;
  const step = onboarding.step;
  return {
    percent: Math.round((step / ONBOARDING_STEPS) * 100),
    minutes: Math.max(2, (ONBOARDING_STEPS - step) * 4),
  };
}

export type ProjectsPanelState = "loading" | "noFolder" | "unreachable" | "error" | "empty" | "list";

export function projectsPanelState(input: {
  statusPending: boolean;
  configured: boolean;
  // The settings name a folder that no library could be opened for.
  away: boolean;
  settingsPending: boolean;
  projectsPending: boolean;
  projectsFailed: boolean;
  projectCount: number;
}): ProjectsPanelState {
  if (input.statusPending || (input.projectsPending && input.configured)) return "loading";
  if (!input.configured && input.settingsPending) return "loading";
  if (input.away) return "unreachable";
  // Without a shared folder the own projects folder is listed, once it holds a project.
  if (!input.configured) return !input.projectsPending && !input.projectsFailed && input.projectCount > 0 ? "list" : "noFolder";
  if (input.projectsFailed) return "error";
  if (input.projectCount === 0) return "empty";
  return "list";
}

export function projectsErrorTitle(error: AppError | null | undefined, root: string): string {
  if (error?.kind === "permissionDenied") return t.projects.error.permission(root);
  if (error?.kind === "io") return t.projects.error.unreachable(root);
  return t.projects.error.generic;
}

// The rows shown and, when there are more, the count for the button to the library.
export function projectRowsView(list: readonly ProjectSummary[]): { shown: ProjectSummary[]; more: number | null } {
  return {
    shown: list.slice(0, SHOWN_PROJECTS),
    more: list.length > SHOWN_PROJECTS ? list.length : null,
  };
}

// The folder a project's folder lies in, in the display form of its `dir`.
export function parentFolder(dir: string): string {
  return splitFileName(dir).folder.replace(/[\\/]$/, "") || dir;
}

export interface ProjectGroup {
  // Null: the panel's own folder, named in its head.
  folder: string | null;
  projects: ProjectSummary[];
}

// With a shared folder the panel's head names it: only its projects stand
// under it; any other is listed under the folder it lies in.
export function projectGroups(shown: readonly ProjectSummary[], shared: boolean): ProjectGroup[] {
  if (!shared) return [{ folder: null, projects: [...shown] }];
  const groups: ProjectGroup[] = [];
  // A project whose folder is gone lies in no folder any more: it stays in
  // the list as it comes and its row says so.
  const unplaced = (p: ProjectSummary) => p.inLibrary || p.missing;
  const inShared = shown.filter(unplaced);
  if (inShared.length > 0) groups.push({ folder: null, projects: inShared });
  for (const p of shown) {
    if (unplaced(p)) continue;
    const folder = parentFolder(p.dir);
    const group = groups.find((g) => g.folder === folder);
    if (group) group.projects.push(p);
    else groups.push({ folder, projects: [p] });
  }
  return groups;
}

export function lastSegment(relPath: string): string {
  const parts = relPath.split(/[\\/]/).filter((p) => p !== "");
  return parts[parts.length - 1] ?? relPath;
}

export function lastFileLine(project: Pick<ProjectSummary, "lastFile">): { text: string; full: string } | null {
  if (!project.lastFile) return null;
  const full = lastSegment(project.lastFile.relPath);
  return { text: t.projects.lastFile(ellipsizeMiddle(full, LAST_FILE_MAX)), full };
}

// What the launch toast names: the file that opens, else the project.
export function launchedName(project: Pick<ProjectSummary, "name" | "lastFile">): string {
  return project.lastFile ? lastSegment(project.lastFile.relPath) : project.name;
}

export interface ProgramName {
  id: string;
  name: string;
}

export function programName(programId: string, programs: readonly ProgramName[] | undefined): string {
  return programs?.find((p) => p.id === programId)?.name ?? programId;
}

// Where a file from the template opens, as the tile names it.
export function opensInWord(template: Pick<TemplateSummary, "target" | "programId">, programs: readonly ProgramName[] | undefined): string {
  if (template.target === "program") return programName(template.programId ?? "", programs);
  if (template.target === "mockup") return t.templates.opensInModule.mockup;
  return t.templates.opensInModule.social;
}

export function submitLabel(template: Pick<TemplateSummary, "programId">, programs: readonly ProgramName[] | undefined): string {
  return template.programId ? t.templates.popover.create(programName(template.programId, programs)) : t.templates.popover.createPlain;
}

export function previewWidth(aspect: number): number {
  return Math.round(PREVIEW_HEIGHT * (Number.isFinite(aspect) && aspect > 0 ? aspect : 1));
}

// The editor's address; the editor opens the named document itself.
export function modulePath(outcome: { module: "mockup" | "social"; projectId: string; relPath: string }): string {
  const query = new URLSearchParams({ projekt: outcome.projectId, datei: outcome.relPath });
  return `${outcome.module === "social" ? "/social" : "/mockups"}?${query.toString()}`;
}

// Files read so far of a running library scan, against the entries known.
export function scanRead(progress: number | null, entryCount: number): number {
  const p = typeof progress === "number" && Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0;
  return Math.round(p * entryCount);
}

// Where a new project's folder is made, as the back end decides it: in the
// shared folder's "Projekte" while one is set, else in the own projects folder.
export function newProjectHint(settings: Pick<Settings, "libraryRoot" | "projectsDir"> | undefined): string | null {
  if (!settings) return null;
  if (settings.libraryRoot) return t.newProjectDialog.hintShared(settings.libraryRoot);
  return settings.projectsDir ? t.newProjectDialog.hintOwn(settings.projectsDir) : null;
}

export function libraryPathFor(projectId: string): string {
  return `/bibliothek?projekt=${encodeURIComponent(projectId)}`;
}
