// Back-end values of the print check as this page reads them.
import type { FileHandleInfo } from "../ipc/types";

export type PrintTechnique = "dtg" | "dtf";
export type RuleSeverity = "info" | "warning" | "error";
export type FixKind = "cleanGhostPixels" | "semiTransparency" | "nearBlackToPureBlack" | "colorProfile";

export interface SizeMm {
  width: number;
  height: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PrintWidthPreset {
  id: string;
  label: string;
  widthMm: number;
}

export interface PrintProfile {
  id: string;
  title: string;
  assumption: boolean;
  printAreaMm: SizeMm;
  safeAreaMm: SizeMm | null;
  topMarginHintMm: number | null;
  widthPresets: PrintWidthPreset[];
  defaultWidthMm: number;
  techniques: PrintTechnique[];
  targetDpi: number;
  minPxPerSide: number;
  maxPxPerSide: number;
  warnFileBytes: number;
  maxFileBytes: number;
  alpha: { warnShare: number };
  strokes: { warnBelowPx: number };
  source: { urls: string[]; checkedAt: string | null };
}

export const PRINT_RULE_IDS = [
  "format.unreadable",
  "format.notUploadable",
  "format.jpegNoAlpha",
  "format.animated",
  "format.interlaced",
  "format.bitDepth16",
  "format.indexed",
  "size.belowMinPixels",
  "size.aboveMaxPixels",
  "resolution.tooLow",
  "resolution.belowTarget",
  "resolution.metadataMismatch",
  "resolution.upscaleNeeded",
  "layout.empty",
  "layout.exceedsPrintArea",
  "layout.exceedsSafeArea",
  "layout.touchesEdge",
  "alpha.missing",
  "alpha.opaqueBackground",
  "alpha.semiTransparent",
  "alpha.ghostPixels",
  "detail.thinLines",
  "color.cmyk",
  "color.noProfile",
  "color.unsupportedProfile",
  "color.profileDiffers",
  "color.grayscale",
  "color.nearBlack",
  "file.tooLarge",
  "contrast.lowOnGarment",
] as const;

export type PrintRuleId = (typeof PRINT_RULE_IDS)[number];

export interface Finding {
  ruleId: PrintRuleId;
  severity: RuleSeverity;
  params: Record<string, unknown>;
  region: Rect | null;
  fix: FixKind | null;
}

export type ImageColorProfile = "srgb" | "adobeRgb" | "displayP3" | "gray" | "cmyk" | "other" | "none";

export interface PrintReport {
  file: { name: string; format: string; widthPx: number; heightPx: number; fileBytes: number; channels?: string };
  color: { profile: ImageColorProfile };
  alpha: { present: boolean; semiAreaShareOfVisible: number; ghostPixelCount: number };
  bounds: Rect | null;
  trimmedPx: { width: number; height: number } | null;
  garment: { colorId: string; underbase: boolean } | null;
  placement: {
    plannedWidthMm: number;
    plannedHeightMm: number;
    effectiveDpi: number;
    maxWidthMmAtTargetDpi: number;
  };
  minStrokePx: number | null;
  findings: Finding[];
}

export interface GarmentColor {
  id: string;
  name: string;
  hex: string;
  textileHex?: string;
  providerColorName: string | null;
  heather?: boolean;
  textOnGarment: string;
}

export interface BrandLite {
  garmentColors: GarmentColor[];
}

export type SemiTransparency = "keep" | "threshold" | "blendWithGarment" | "halftone";

export type ExportDestination =
  | { kind: "dialog" }
  | { kind: "project"; projectId: string }
  | { kind: "library" }
  | { kind: "besideSource" };

export interface PrintExportOptions {
  mode: "trimmed" | "fullArea";
  plannedWidthMm: number;
  offsetTopMm: number;
  offsetCenterMm: number;
  allowUpscale: boolean;
  colorProfile: "adobeRgb" | "srgb";
  fixes: { cleanGhostPixels: boolean; semiTransparency: SemiTransparency; nearBlackToPureBlack: boolean };
  writePlacementJson: boolean;
  destination: ExportDestination;
}

export const EXPORT_STAGES = ["decode", "analyze", "fix", "resample", "colorConvert", "encode", "verify"] as const;
export type ExportStage = (typeof EXPORT_STAGES)[number];

export type PrintExportEvent =
  | { type: "started"; jobId: string }
  | { type: "stage"; stage: ExportStage }
  | { type: "finished" };

export interface PrintExportResult {
  output: FileHandleInfo;
  // Why no placement sidecar was written although one was asked for.
  placementNote?: string | null;
}

// Why the export refuses a request: the request field it names (none for the
// source as a whole) and the core's German reason.
export interface ExportRefusal {
  field: string | null;
  reason: string;
}

// The export's dry run (`printcheck_plan`): the motif as printed and the file
// written, or the refusal.
export type PrintExportPlan =
  | {
      widthMm: number;
      heightMm: number;
      widthPx: number;
      heightPx: number;
      fileWidthPx: number;
      fileHeightPx: number;
      refusal: null;
    }
  | {
      widthMm: null;
      heightMm: null;
      widthPx: null;
      heightPx: null;
      fileWidthPx: null;
      fileHeightPx: null;
      refusal: ExportRefusal;
    };
