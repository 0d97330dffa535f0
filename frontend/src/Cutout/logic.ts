// The cut-out page's pure rules: the request, the stage words, the measured
// values and the output bar's state.
import { texts } from "../text/texts";
import { clamp, formatDecimal, formatPercent, formatPixels } from "../text/format";
import { pathMessage, type MessageParts } from "../controls/OutputBar";
import type { SurroundWord } from "../appearance/ui";
import type { FileHandleInfo } from "../ipc/types";
import type { PrintProfile, PrintReport } from "../PrintCheck/types";
import type { BgRemoveMethod, BgRemoveStage, BgRemoveStatus, ColorKeySample, CutoutMethodKind, CutoutRemoved } from "./types";

const ct = texts.cutout;
const STAGES: readonly BgRemoveStage[] = ["load", "infer", "compose", "encode"];

export const DEFAULT_TOLERANCE = 24;
export const DEFAULT_WARN_SHARE = 0.001;

export function methodRequest(
  kind: CutoutMethodKind,
  tolerance: number,
  sample: ColorKeySample,
  status: BgRemoveStatus | undefined,
  refineEdges: boolean,
): BgRemoveMethod {
  if (kind === "colorKey") return { kind, tolerance: Math.round(clamp(tolerance, 0, 100)), sample };
  return { kind, modelId: status?.models[0]?.id ?? "", refineEdges };
}

// 1 to 4 for the stage that arrived; an unknown word keeps the stage reached.
export function stageNumber(stage: string, current: number): number {
  const i = STAGES.indexOf(stage as BgRemoveStage);
  return i < 0 ? current : i + 1;
}

export function stageText(stage: number): string {
  return stage <= 0 ? ct.run.running : (ct.run.stages[stage - 1] ?? ct.run.running);
}

export function runButtonText(stage: number | null, hasResult: boolean): string {
  if (stage !== null) return stageText(stage);
  return hasResult ? ct.run.again : ct.run.start;
}

export function canRun(
  image: FileHandleInfo | null,
  stage: number | null,
  method: CutoutMethodKind,
  status: BgRemoveStatus | undefined,
): boolean {
  if (!image || stage !== null) return false;
  if (method === "colorKey") return true;
  return !!status?.modelFeature && !!status.models[0]?.installed;
}

export function surroundWord(
  surround: { paper?: string; ink?: string } | undefined,
  theme: "paper" | "ink",
): SurroundWord {
  const value = surround?.[theme];
  return value === "mid" ? "mittel" : value === "dark" ? "dunkel" : "hell";
}

export function warnShare(profiles: readonly PrintProfile[] | undefined): number {
  const share = profiles?.[0]?.alpha?.warnShare;
  return typeof share === "number" && Number.isFinite(share) ? share : DEFAULT_WARN_SHARE;
}

export interface MeasureValues {
  semi: string;
  softEdge: string;
  size: string;
  overLimit: boolean;
}

// A cut that kept nothing or removed nothing has no edge to soften.
export function measureValues(report: PrintReport, share: number, removed: CutoutRemoved = "part"): MeasureValues {
  const dpi = report.placement.effectiveDpi;
  const pixelMm = dpi > 0 ? 25.4 / dpi : 0.085;
  const semiShare = report.alpha.semiAreaShareOfVisible;
  return {
    semi: formatPercent(semiShare, 1),
    softEdge: removed === "part" ? `${formatDecimal(Math.max(0.1, 4 * pixelMm), 1)} ${texts.common.unitMm}` : ct.measure.noEdge,
    size: formatPixels(report.file.widthPx, report.file.heightPx),
    overLimit: semiShare > share,
  };
}

export type CutoutOutput =
  | { kind: "saving" }
  | { kind: "saved"; message: string; parts: MessageParts; announce: string }
  | { kind: "ready" }
  | { kind: "needRun" }
  | { kind: "needOther" }
  | { kind: "needImage" };

// `refused`: the cut-out cannot take the image, so no run is offered.
export function outputOf(
  saving: boolean,
  saved: FileHandleInfo | null,
  image: FileHandleInfo | null,
  result: FileHandleInfo | null,
  refused = false,
): CutoutOutput {
  if (saving) return { kind: "saving" };
  if (saved) {
    return {
      kind: "saved",
      ...pathMessage(ct.output.saved, saved.displayPath),
      announce: ct.output.saved(saved.name),
    };
  }
  if (image && result) return { kind: "ready" };
  if (image) return refused ? { kind: "needOther" } : { kind: "needRun" };
  return { kind: "needImage" };
}

// The divider after a key on its handle; null for keys it ignores.
export function dividerAfterKey(position: number, key: string, shift: boolean): number | null {
  const step = shift ? 25 : 5;
  switch (key) {
    case "ArrowLeft":
      return clamp(position - step, 0, 100);
    case "ArrowRight":
      return clamp(position + step, 0, 100);
    case "Home":
      return 0;
    case "End":
      return 100;
    default:
      return null;
  }
}

// The divider under the pointer, in percent of the view's width.
export function dividerAt(pointerX: number, left: number, width: number): number {
  if (!(width > 0)) return 50;
  return clamp(((pointerX - left) / width) * 100, 0, 100);
}
