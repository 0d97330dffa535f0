// What the setup tab shows and sends, worked out from the plan and the user's choices.
import type { StatusKind } from "../controls/icons";
import { texts } from "../text/texts";
import { formatDateTime, formatTime } from "../text/format";
import type {
  ComponentStatus,
  ConflictChoice,
  PlanComponent,
  PlanConflict,
  SetupFailure,
  SetupPlan,
  SetupRecord,
  SetupUndoResult,
} from "./types";

const t = texts.setup;

export type Resolutions = Record<string, ConflictChoice>;

export interface Choices {
  planId: string | null;
  selected: string[];
  resolutions: Resolutions;
}

export interface Progress {
  index: number;
  total: number;
}

// A new plan starts from its default components and keepBoth for every conflict.
export function freshChoices(plan: SetupPlan): Choices {
  const resolutions: Resolutions = {};
  for (const c of plan.conflicts) resolutions[c.conflictId] = "keepBoth";
  return {
    planId: plan.planId,
    selected: plan.components.filter((c) => c.defaultSelected).map((c) => c.id),
    resolutions,
  };
}

// The choices that belong to this plan: the kept ones while the plan is the same, else fresh ones.
export function choicesFor(plan: SetupPlan, kept: Choices): Choices {
  return kept.planId === plan.planId ? kept : freshChoices(plan);
}

export function toggleComponent(choices: Choices, id: string, on: boolean): Choices {
  const rest = choices.selected.filter((s) => s !== id);
  return { ...choices, selected: on ? [...rest, id] : rest };
}

export function resolve(choices: Choices, conflictId: string, choice: ConflictChoice): Choices {
  return { ...choices, resolutions: { ...choices.resolutions, [conflictId]: choice } };
}

function selectedComponents(plan: SetupPlan, selected: readonly string[]): PlanComponent[] {
  const set = new Set(selected);
  return plan.components.filter((c) => set.has(c.id));
}

// The ids to apply, in plan order.
export function componentsToSend(plan: SetupPlan, selected: readonly string[]): string[] {
  return selectedComponents(plan, selected).map((c) => c.id);
}

// Every conflict of the plan goes out, hidden ones too: keepBoth unless the user chose otherwise.
export function resolutionsToSend(plan: SetupPlan, resolutions: Resolutions): Resolutions {
  const out: Resolutions = {};
  for (const c of plan.conflicts) out[c.conflictId] = resolutions[c.conflictId] ?? "keepBoth";
  return out;
}

export function applyTotal(plan: SetupPlan, selected: readonly string[]): number {
  return selectedComponents(plan, selected).reduce((n, c) => n + c.operations.length, 0);
}

export function planSummary(plan: SetupPlan | undefined): string {
  if (!plan) return t.comparing;
  const required = plan.components.filter((c) => !c.optional);
  const current = required.filter((c) => c.status === "current").length;
  if (current === required.length) return t.summaryApplied(plan.packLabel);
  if (current === 0) return t.summaryNotApplied(plan.packLabel);
  return t.summaryPartly(plan.packLabel, current, required.length);
}

export function statusMark(status: ComponentStatus): StatusKind {
  if (status === "current") return "ok";
  if (status === "new") return "info";
  return "warn";
}

export type PreviewView = { kind: "colors"; colors: string[] } | { kind: "text"; text: string };

export function previewOf(c: PlanComponent): PreviewView {
  const p = c.preview;
  if (p.colors.length > 0) return { kind: "colors", colors: p.colors };
  if (p.fonts.length > 0) return { kind: "text", text: p.fonts.join(" · ") };
  if (p.formats.length > 0) return { kind: "text", text: p.formats.join(" · ") };
  return { kind: "text", text: "—" };
}

// The failure of the last apply that hit one of this component's targets.
export function failureOf(c: PlanComponent, last: SetupRecord | null): SetupFailure | null {
  if (!last) return null;
  const targets = new Set(c.operations.map((o) => o.target));
  return last.failures.find((f) => targets.has(f.target)) ?? null;
}

// The conflict choice shown for a component: only while it is selected and changed by the user.
export function shownConflict(plan: SetupPlan, c: PlanComponent, selected: readonly string[]): PlanConflict | null {
  if (c.status !== "userModified" || !selected.includes(c.id)) return null;
  return plan.conflicts.find((k) => k.componentId === c.id) ?? null;
}

export function lastPathPart(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

export interface SummaryItem {
  label: string;
  value: string;
}

export function outputSummary(plan: SetupPlan, choices: Choices): SummaryItem[] {
  const chosen = selectedComponents(plan, choices.selected);
  const pending = chosen.filter((c) => c.status !== "current");
  const items: SummaryItem[] = [{ label: t.statusLabel, value: t.components(pending.length) }];
  const fresh = pending.filter((c) => c.status === "new").length;
  if (fresh > 0) items.push({ label: t.newLabel, value: t.newValue(fresh) });
  const updated = pending.length - fresh;
  if (updated > 0) items.push({ label: t.updatedLabel, value: t.updatedValue(updated) });
  if (takesBackup(chosen, choices.resolutions)) items.push({ label: t.backupLabel, value: t.backupValue });
  return items;
}

// A backup is taken only where a file is replaced: by an update the plan
// marks, or by overwriting a file in the way. Skipping it or placing the
// pack's file beside it saves nothing.
function takesBackup(chosen: readonly PlanComponent[], resolutions: Resolutions): boolean {
  return chosen.some((c) =>
    c.operations.some(
      (o) => o.backup === true || (o.kind === "conflict" && !!o.conflictId && resolutions[o.conflictId] === "overwrite"),
    ),
  );
}

// The core answers an apply that changed nothing with the newest setup's
// record, naming no component as changed.
export function changedNothing(record: SetupRecord): boolean {
  return record.componentsChanged.length === 0;
}

// After an apply the bar counts what it changed, as the announcement does.
export function doneSummary(record: SetupRecord): SummaryItem[] {
  return [{ label: t.statusLabel, value: t.componentsApplied(record.componentsChanged.length) }];
}

export function doneAnnouncement(record: SetupRecord): string {
  return changedNothing(record) ? t.announceNothing : t.announce(record.componentsChanged.length);
}

// The result of the last apply, with the plan it applied.
export interface LastApply {
  record: SetupRecord;
  planId: string;
}

export type OutputKind =
  | { kind: "running"; progress: number | null }
  | { kind: "done"; record: SetupRecord }
  | { kind: "ready" }
  | { kind: "blocked"; reason: string };

// After an apply the bar says so while the plan in view is the applied one
// or a fresh one with nothing left to do; a fresh plan with work (a file
// changed since, a target that failed) is ready to apply again. An apply
// that changed nothing leaves that work in the fresh plan; its result stays
// until the user changes a choice.
export function outputKind(
  plan: SetupPlan | undefined,
  choices: Choices | null,
  progress: Progress | null,
  last: LastApply | null,
): OutputKind {
  if (progress) return { kind: "running", progress: progress.total > 0 ? progress.index / progress.total : null };
  const work = !!plan && !!choices && selectedComponents(plan, choices.selected).some((c) => c.status !== "current");
  if (last && (!plan || plan.planId === last.planId || !work || changedNothing(last.record))) {
    return { kind: "done", record: last.record };
  }
  if (!plan || !choices) return { kind: "blocked", reason: t.comparing };
  return work ? { kind: "ready" } : { kind: "blocked", reason: t.upToDate };
}

export function doneMessage(record: SetupRecord, restartHint: boolean, name: string, timeZone?: string): string {
  if (changedNothing(record)) return t.nothingApplied;
  let m = t.applied(formatTime(record.appliedAt, timeZone));
  if (record.backupsTaken > 0) m += t.backupTaken;
  if (restartHint) m += t.restart(name);
  return m;
}

export function undoToast(result: SetupUndoResult): string {
  const base = t.undone(result.restored, result.removed);
  return result.keptModified.length > 0 ? `${base} ${t.kept(result.keptModified.length)}` : base;
}

export function historyTitle(record: SetupRecord): string {
  if (record.status === "undone") return t.history.undone;
  if (record.status === "partial") return t.history.partial;
  return t.history.applied;
}

export function historyLine(record: SetupRecord, timeZone?: string): string {
  return [
    formatDateTime(record.appliedAt, timeZone),
    record.packVersion,
    t.history.files(record.filesWritten),
    t.history.backups(record.backupsTaken),
  ].join(" · ");
}
