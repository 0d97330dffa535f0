// The print check page's derived values: inputs parsed, width and offset in use,
// verdict and announcements. Pure, so the page stays a thin view over them.
import { texts } from "../text/texts";
import { clamp, formatDecimal, roundTo, NONE } from "../text/format";
import type { StatusKind } from "../controls/icons";
import type { AppError } from "../ipc/errors";
import type { FileHandleInfo, MeasureColor, SurroundValue } from "../ipc/types";
import { verdictWord, type CheckRow, type CheckSummary } from "./rules";
import type { GarmentColor, PrintProfile, PrintReport } from "./types";

const pt = texts.print;

export const FALLBACK_WIDTH_MM = 280;
export const MIN_WIDTH_MM = 10;
export const SLIDER_MIN_MM = 20;
export const ANALYZE_DEBOUNCE_MS = 160;

// A comma is the decimal point; anything that is not a whole finite number is null.
export function parseMm(text: string): number | null {
  const t = text.trim().replace(",", ".");
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(t)) return null;
  const v = Number(t);
  return Number.isFinite(v) ? v : null;
}

export function widthFromText(text: string, areaWidthMm: number): number | null {
  const v = parseMm(text);
  if (v === null || v <= 0) return null;
  return clamp(v, MIN_WIDTH_MM, areaWidthMm + 100);
}

export function offsetFromText(text: string, areaHeightMm: number): number | null {
  const v = parseMm(text);
  return v === null ? null : clamp(v, 0, areaHeightMm);
}

export function mmText(v: number): string {
  return formatDecimal(roundTo(v, 1), 1);
}

export function profileInUse(list: readonly PrintProfile[] | undefined, id: string): PrintProfile | null {
  if (!list || list.length === 0) return null;
  return list.find((p) => p.id === id) ?? list[0]!;
}

export function garmentInUse(list: readonly GarmentColor[] | undefined, id: string): GarmentColor | null {
  if (!list || list.length === 0) return null;
  return list.find((g) => g.id === id) ?? list[0]!;
}

export function plannedWidth(override: number | null, profile: PrintProfile | null): number {
  return override ?? profile?.defaultWidthMm ?? FALLBACK_WIDTH_MM;
}

export function plannedHeight(report: PrintReport | null | undefined, width: number): number {
  return report?.placement.plannedHeightMm ?? 1.1 * width;
}

export function offsetInUse(override: number | null, profile: PrintProfile | null, height: number): number {
  if (!profile) return 0;
  if (override !== null) return override;
  return Math.min(profile.topMarginHintMm ?? 0, Math.max(0, profile.printAreaMm.height - height));
}

export function isFileLoading(fetching: boolean, report: PrintReport | null | undefined, file: FileHandleInfo | null) {
  return fetching && (!report || (file !== null && report.file.name !== file.name));
}

export interface VerdictView {
  kind: StatusKind;
  word: string;
  count?: string;
}

// `failure` is the story of an analysis that did not succeed.
export function verdictView(
  file: FileHandleInfo | null,
  summary: CheckSummary | null,
  pending: boolean,
  failure: AnalysisFailure | null = null,
): VerdictView {
  if (!file) return { kind: "open", word: pt.verdict.none };
  if (failure) return { kind: "error", word: failure.verdict, count: NONE };
  if (!summary || pending) return { kind: "open", word: pt.verdict.pending, count: NONE };
  if (summary.verdict === "ok") return { kind: "ok", word: pt.verdict.ok, count: pt.verdict.countsOk(summary.satisfied) };
  const count = pt.verdict.counts(summary.warnings, summary.errors, summary.unchecked);
  const word = verdictWord(summary);
  return { kind: word === "error" ? "error" : "warn", word: pt.verdict[word], count };
}

export function liveText(summary: CheckSummary | null, pending: boolean): string {
  return summary && !pending ? pt.verdict.announce(summary.warnings, summary.errors) : "";
}

export function previewSummary(
  file: FileHandleInfo | null,
  report: PrintReport | null | undefined,
  profile: PrintProfile,
  width: number,
  height: number,
): string {
  const aw = String(profile.printAreaMm.width);
  const ah = String(profile.printAreaMm.height);
  if (file && report) return pt.preview.summary(file.name, formatDecimal(width, 1), formatDecimal(height, 1), aw, ah);
  return pt.empty.areaLabel(aw, ah);
}

// Of several dropped files the first image-like one, else simply the first.
export function pickDropped(handles: readonly FileHandleInfo[]): FileHandleInfo | null {
  return handles.find((h) => !!h.url || h.mime.startsWith("image/")) ?? handles[0] ?? null;
}

export function selectedPreset(profile: PrintProfile, width: number): string {
  return profile.widthPresets.find((p) => Math.abs(p.widthMm - width) <= 0.5)?.id ?? "";
}

// The rows say whether the motif's resolution was measured: a CMYK picture is
// not read pixel by pixel and a file without a visible motif has none, so no
// figure worked out from the pixel width stands beside the width as measured.
export function resolutionMeasured(rows: readonly CheckRow[]): boolean {
  return rows.some((r) => r.id === "resolution" && r.state !== "open");
}

export function resolutionStatus(
  report: PrintReport | null | undefined,
  rows: readonly CheckRow[],
  width: number,
  targetDpi: number,
): { kind: "warn" | "ok"; text: string } | null {
  if (!report || !resolutionMeasured(rows)) return null;
  const dpi = Math.round(report.placement.effectiveDpi);
  const kind = report.placement.effectiveDpi < targetDpi - 0.5 ? "warn" : "ok";
  return { kind, text: pt.size.effective(Math.round(width), dpi) };
}

export type ThemeWord = "paper" | "ink";
export type SurroundPair = { paper: SurroundValue; ink: SurroundValue };

const SURROUND_ORDER: SurroundValue[] = ["light", "mid", "dark"];
const MEASURE_ORDER: MeasureColor[] = ["cyan", "magenta", "ink", "paper"];
export const SURROUND_WORD = { light: "hell", mid: "mittel", dark: "dunkel" } as const;

export function surroundOf(pair: SurroundPair | undefined, theme: ThemeWord): SurroundValue {
  return pair?.[theme] ?? (theme === "paper" ? "light" : "dark");
}

export function nextSurround(pair: SurroundPair | undefined, theme: ThemeWord): SurroundPair {
  const stored = pair ?? { paper: "light", ink: "dark" };
  const now = surroundOf(pair, theme);
  const next = SURROUND_ORDER[(SURROUND_ORDER.indexOf(now) + 1) % SURROUND_ORDER.length]!;
  return { ...stored, [theme]: next };
}

export function nextMeasureColor(current: MeasureColor | undefined): MeasureColor {
  const now = current ?? "cyan";
  return MEASURE_ORDER[(MEASURE_ORDER.indexOf(now) + 1) % MEASURE_ORDER.length]!;
}

// Extensions of the formats the check reads: a file with one of them that the
// check cannot sniff is no picture at all, not a format it does not know.
const PICTURE_EXTENSIONS = new Set(["png", "jpg", "jpeg", "tif", "tiff", "webp"]);

// What is wrong with a file the check could not read, said as the user sees
// the file; the decoder's own words stay out of the page.
function unreadableTitle(file: FileHandleInfo, error: AppError, describe: (e: AppError) => string): string {
  if (file.size === 0) return pt.errors.empty(file.name);
  if (error.kind === "unsupportedFormat") {
    const format = String(error.format).toLowerCase();
    if (PICTURE_EXTENSIONS.has(format)) return pt.errors.notAPicture(file.name, format);
    return pt.errors.unsupportedFormat(file.name, format.toUpperCase());
  }
  if (error.kind === "imageDecode") {
    const reason = String(error.reason ?? "");
    // The readers pass a library's text on behind its format name.
    if (reason === "" || /^(PNG|TIFF|WebP): /.test(reason)) return pt.errors.damaged(file.name);
  }
  return pt.errors.unreadable(file.name, describe(error));
}

// One story for an analysis that failed, told alike by the verdict, the
// notice over the preview and the output bar.
export interface AnalysisFailure {
  verdict: string;
  title: string;
  bar: string;
}

export function analysisFailure(file: FileHandleInfo, error: AppError, describe: (e: AppError) => string): AnalysisFailure {
  switch (error.kind) {
    case "imageTooLarge":
      return { verdict: pt.verdict.tooLarge, title: pt.errors.tooLarge(file.name, describe(error)), bar: pt.output.tooLarge };
    case "imageUnsupported":
      return {
        verdict: pt.verdict.unsupported,
        title: pt.errors.unsupported(file.name, String(error.reason ?? "")),
        bar: pt.output.unsupported,
      };
    // The check itself broke off (out of memory, say): the file is not to blame.
    case "internal":
      return { verdict: pt.verdict.failed, title: pt.errors.failed(file.name, describe(error)), bar: pt.output.checkFailed };
    default:
      return { verdict: pt.verdict.unreadable, title: unreadableTitle(file, error, describe), bar: pt.output.unreadable };
  }
}
