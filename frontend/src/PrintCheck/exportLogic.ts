// The export half of the print check: default options, planned fixes, the reset
// key and what the output bar offers.
import { texts } from "../text/texts";
import { clamp, formatBytes, formatDecimal, roundTo, NONE } from "../text/format";
import { pathMessage, type MessageParts } from "../controls/OutputBar";
import type { AppError } from "../ipc/errors";
import type { MeasureItem } from "../controls/Status";
import { exportPixelSize, type CheckRow, type CheckSummary } from "./rules";
import {
  EXPORT_STAGES,
  type ExportStage,
  type Finding,
  type FixKind,
  type PrintExportOptions,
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

// A motif too small for the planned width is exported at its own pixels
// unless upscaling is allowed: at 300 dpi it then prints narrower.
export function printedWidthMm(
  plannedWidthMm: number,
  trimmed: { width: number; height: number } | null | undefined,
  allowUpscale: boolean,
): number {
  const target = exportPixelSize(plannedWidthMm, null, true).outW;
  const { outW } = exportPixelSize(plannedWidthMm, trimmed, allowUpscale);
  return outW < target ? (outW / 300) * 25.4 : plannedWidthMm;
}

// Why the export would refuse this source, or null when it takes it. The
// export needs pixels (a CMYK picture is not decoded) and a visible motif;
// the report has a trimmed size exactly when both are there.
export function exportRefusal(report: PrintReport | null | undefined): string | null {
  if (!report || report.trimmedPx) return null;
  return report.file.channels === "cmyk" ? po.refusedCmyk : po.refusedEmpty;
}

export function outputSummary(
  report: PrintReport | null | undefined,
  plannedWidthMm: number,
  options: PrintExportOptions,
): MeasureItem[] {
  // A source the export refuses has no export size to show.
  if (!report || exportRefusal(report)) return [{ label: po.format, value: NONE }];
  const { outW, outH } = exportPixelSize(plannedWidthMm, report.trimmedPx, options.allowUpscale);
  const bytes = estimatedBytes(report.file.fileBytes, outW, report.trimmedPx?.width);
  const printed = printedWidthMm(plannedWidthMm, report.trimmedPx, options.allowUpscale);
  const mm = (v: number) => formatDecimal(roundTo(v, 1), 1);
  const width =
    printed === plannedWidthMm
      ? po.printedWidth(mm(plannedWidthMm))
      : po.printedWidthLimited(mm(printed), mm(plannedWidthMm));
  return [
    { label: po.format, value: "PNG" },
    { label: po.dims, value: `${outW} × ${outH} px` },
    { label: po.printWidth, value: width },
    { label: po.dpi, value: "300 dpi" },
    { label: po.profile, value: texts.print.values.colorProfile[options.colorProfile] },
    { label: po.size, value: po.estimated(formatBytes(bytes)) },
  ];
}

export type OutputView =
  | { kind: "running"; progress: number }
  | { kind: "done"; message: string; parts: MessageParts; announce: string }
  | { kind: "error"; message: string; announce: string }
  | { kind: "needFile" }
  | { kind: "unreadable" }
  | { kind: "pending" }
  | { kind: "errors"; reason: string; first: CheckRow; count: number; refused: boolean }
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
): OutputView {
  switch (state.kind) {
    case "running":
      return { kind: "running", progress: state.stage / EXPORT_STAGES.length };
    case "done":
      return {
        kind: "done",
        ...pathMessage(po.saved, state.result.output.displayPath),
        announce: po.announceSaved(state.result.output.name),
      };
    case "error":
      return { kind: "error", message: `${po.failed}: ${describe(state.error)}`, announce: po.failed };
  }
  if (!hasFile) return { kind: "needFile" };
  // A file the check could not read is no check still running.
  if (unreadable) return { kind: "unreadable" };
  if (pending || !summary) return { kind: "pending" };
  if (summary.errors > 0) {
    const first = rows.find((r) => r.state === "error")!;
    // An export that can only fail is not offered "anyway"; the bar says why.
    if (refusal) return { kind: "errors", reason: refusal, first, count: summary.errors, refused: true };
    return { kind: "errors", reason: po.errorsFirst(summary.errors, first.title), first, count: summary.errors, refused: false };
  }
  return { kind: "ready" };
}
