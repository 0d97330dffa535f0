// The export half of the print check: default options, planned fixes, the reset
// key and what the output bar offers.
import { texts } from "../text/texts";
import { clamp, formatBytes, formatDecimal, roundTo, NONE } from "../text/format";
import { pathMessage, type MessageParts } from "../controls/OutputBar";
import type { AppError } from "../ipc/errors";
import type { MeasureItem } from "../controls/Status";
import type { CheckRow, CheckSummary } from "./rules";
import {
  EXPORT_STAGES,
  type ExportStage,
  type Finding,
  type FixKind,
  type PrintExportOptions,
  type PrintExportPlan,
  type PrintExportResult,
  type PrintReport,
} from "./types";

const po = texts.print.output;

export const DEFAULT_EXPORT_OPTIONS: PrintExportOptions = {
  mode: "trimmed",
  plannedWidthMm: 280,
  offsetTopMm: 0,
  offsetCenterMm: 0,
  allowUpscale: false,
  colorProfile: "adobeRgb",
  fixes: { cleanGhostPixels: true, semiTransparency: "keep", nearBlackToPureBlack: false },
  writePlacementJson: true,
  destination: { kind: "dialog" },
};

export type ExportState =
  | { kind: "idle" }
  | { kind: "running"; stage: number }
  | { kind: "done"; result: PrintExportResult }
  | { kind: "error"; error: AppError };

// "Beheben" sets the export option that repairs the finding.
export function applyPlannedFix(options: PrintExportOptions, finding: Pick<Finding, "fix">): PrintExportOptions {
  switch (finding.fix) {
    case "cleanGhostPixels":
      return { ...options, fixes: { ...options.fixes, cleanGhostPixels: true } };
    case "semiTransparency":
      return { ...options, fixes: { ...options.fixes, semiTransparency: "threshold" } };
    case "nearBlackToPureBlack":
      return { ...options, fixes: { ...options.fixes, nearBlackToPureBlack: true } };
    case "colorProfile":
      return { ...options, colorProfile: "adobeRgb" };
    default:
      return options;
  }
}

// The fixes the export will apply with these options, however they were set:
// the report marks exactly these as handled, for every file.
export function plannedFixes(options: PrintExportOptions): Set<FixKind> {
  const planned = new Set<FixKind>();
  if (options.fixes.cleanGhostPixels) planned.add("cleanGhostPixels");
  if (options.fixes.semiTransparency !== "keep") planned.add("semiTransparency");
  if (options.fixes.nearBlackToPureBlack) planned.add("nearBlackToPureBlack");
  if (options.colorProfile === "adobeRgb") planned.add("colorProfile");
  return planned;
}

// The offset is not part of the key: moving the motif alone keeps a shown result.
export function exportResetKey(
  fileId: string | undefined,
  profileId: string,
  garmentId: string,
  technique: string,
  plannedWidthMm: number,
  options: PrintExportOptions,
): string {
  return JSON.stringify([fileId ?? "", profileId, garmentId, technique, Math.round(plannedWidthMm * 10), options]);
}

// Stages count from 1 in pipeline order; an unknown stage keeps the count.
export function stageNumber(stage: ExportStage, current: number): number {
  const i = EXPORT_STAGES.indexOf(stage);
  return i < 0 ? current : i + 1;
}

export function estimatedBytes(fileBytes: number, outW: number, trimmedWidth: number | null | undefined): number {
  const tw = trimmedWidth && trimmedWidth > 0 ? trimmedWidth : 1;
  return Math.round(fileBytes * clamp((outW / tw) ** 2, 0.2, 1.5));
}

// The request of the export, which its dry run receives unchanged: the
// export options with the planned width and the offset in use.
export function exportRequest(
  fileId: string,
  profileId: string,
  garmentId: string | undefined,
  technique: string,
  options: PrintExportOptions,
  plannedWidthMm: number,
  offsetTopMm: number,
) {
  return {
    handleId: fileId,
    profileId,
    garmentColorId: garmentId,
    technique,
    options: { ...options, plannedWidthMm, offsetTopMm },
  };
}

const mmText = (v: number) => formatDecimal(roundTo(v, 1), 1);

// The width the export prints, when the plan makes it narrower than planned:
// a motif too small for the width is exported at its own pixels unless it may
// be upscaled.
export function narrowerWidth(plan: PrintExportPlan | null | undefined, plannedWidthMm: number) {
  if (!plan || plan.refusal || mmText(plan.widthMm) === mmText(plannedWidthMm)) return null;
  return { printed: mmText(plan.widthMm), planned: mmText(plannedWidthMm) };
}

// The plan's refusal of a width or an offset fails the fit check, with the
// export's own reason.
const FIT_FIELDS: readonly (string | null)[] = ["plannedWidthMm", "offsetTopMm", "offsetCenterMm"];

export function markExportRefusal(rows: readonly CheckRow[], plan: PrintExportPlan | null | undefined): CheckRow[] {
  const refusal = plan?.refusal;
  if (!refusal || !FIT_FIELDS.includes(refusal.field)) return [...rows];
  return rows.map((r) => (r.id === "fit" ? { ...r, state: "error", refusal: refusal.reason } : r));
}

// The bar's first line: the service and the width the export prints. A
// narrow bar that is blocked hides its summary but keeps this line.
export function outputTarget(plan: PrintExportPlan | null | undefined, plannedWidthMm: number): string {
  if (!plan || plan.refusal) return po.target;
  const narrower = narrowerWidth(plan, plannedWidthMm);
  const width = narrower
    ? po.printedWidthLimited(narrower.printed, narrower.planned)
    : po.printedWidth(mmText(plan.widthMm));
  return po.targetWidth(width);
}

// Sizes come from the export's dry run; a request it refuses has none to show.
export function outputSummary(
  report: PrintReport | null | undefined,
  plan: PrintExportPlan | null | undefined,
  options: PrintExportOptions,
): MeasureItem[] {
  if (!report || !plan || plan.refusal) return [{ label: po.format, value: NONE }];
  const bytes = estimatedBytes(report.file.fileBytes, plan.widthPx, report.trimmedPx?.width);
  return [
    { label: po.format, value: "PNG" },
    { label: po.dims, value: `${plan.fileWidthPx} × ${plan.fileHeightPx} px` },
    { label: po.dpi, value: "300 dpi" },
    { label: po.profile, value: texts.print.values.colorProfile[options.colorProfile] },
    { label: po.size, value: po.estimated(formatBytes(bytes)) },
  ];
}

export type OutputView =
  | { kind: "running"; progress: number }
  | { kind: "done"; message: string; parts: MessageParts; announce: string; note?: string }
  | { kind: "error"; message: string; announce: string }
  | { kind: "needFile" }
  | { kind: "unreadable" }
  | { kind: "pending" }
  | { kind: "planning" }
  | { kind: "refused"; reason: string; first: CheckRow | null }
  | { kind: "errors"; reason: string; first: CheckRow; count: number }
  | { kind: "ready" };

export function outputView(
  state: ExportState,
  hasFile: boolean,
  pending: boolean,
  rows: readonly CheckRow[],
  summary: CheckSummary | null,
  describe: (e: AppError) => string,
  unreadable = false,
  refusal: string | null = null,
  planning = false,
): OutputView {
  switch (state.kind) {
    case "running":
      return { kind: "running", progress: state.stage / EXPORT_STAGES.length };
    case "done": {
      const note = state.result.placementNote ?? undefined;
      const announce = po.announceSaved(state.result.output.name);
      return {
        kind: "done",
        ...pathMessage(po.saved, state.result.output.displayPath),
        announce: note ? `${announce}. ${note}` : announce,
        note,
      };
    }
    case "error":
      return { kind: "error", message: `${po.failed}: ${describe(state.error)}`, announce: po.failed };
  }
  if (!hasFile) return { kind: "needFile" };
  // A file the check could not read is no check still running.
  if (unreadable) return { kind: "unreadable" };
  if (pending || !summary) return { kind: "pending" };
  // Until the plan of the values shown is in, neither an export nor its
  // refusal is known.
  if (planning) return { kind: "planning" };
  const first = rows.find((r) => r.state === "error");
  // An export that can only fail is not offered, not even "anyway"; the bar says why.
  // Its action opens the check that carries the refusal, else the first error.
  if (refusal) return { kind: "refused", reason: refusal, first: rows.find((r) => r.refusal) ?? first ?? null };
  if (first && summary.errors > 0) {
    return { kind: "errors", reason: po.errorsFirst(summary.errors, first.title), first, count: summary.errors };
  }
  return { kind: "ready" };
}
