// The mockup page's rules that need no rendering: template and colour choice,
// background options, automatic placement, measurement, names and the document.
import { contrastRatio, relativeLuminance } from "./color";
import type { GarmentColor, MockupBackground, MockupPlacement, MockupTemplate, Size } from "./types";
import { mockupTexts as mt } from "../text/mockupTexts";
import { formatDecimal } from "../text/format";
import { fileSlug } from "../documents/fileSlug";

export type OutputKey = "shop" | "post" | "story";

export const OUTPUT_SIZES: { key: OutputKey; width: number; height: number; name: string }[] = [
  { key: "shop", width: 2000, height: 2500, name: mt.sizes.shop },
  { key: "post", width: 1080, height: 1350, name: mt.sizes.post },
  { key: "story", width: 1080, height: 1920, name: mt.sizes.story },
];

export function outputOf(key: string) {
  return OUTPUT_SIZES.find((o) => o.key === key) ?? OUTPUT_SIZES[0]!;
}

export interface PrintWidthPreset {
  label: string;
  widthMm: number;
}

export interface MockupProfile {
  id: string;
  printAreaMm: Size;
  defaultWidthMm: number;
  widthPresets: PrintWidthPreset[];
}

export interface BrandKitLite {
  garmentColors: GarmentColor[];
  palettes?: { id: string; name: string; colors: { name: string; hex: string }[] }[];
  collections?: { id: string; name: string; hex: string }[];
}

export interface DesignAnalysis {
  luminances: number[];
  transparentShare: number;
  aspect: number;
}

export const DEFAULT_AREA: Size = { width: 330, height: 450 };

export function documentPath(designFileName: string): string {
  return `Mockups/${fileSlug(designFileName)}.mockup.json`;
}

export function exportFileName(designFileName: string | null, product: string | undefined, colorId: string): string {
  const stem = designFileName ? designFileName.replace(/\.[^.]*$/, "") : "";
  const base = stem ? fileSlug(stem) || "mockup" : "mockup";
  return `${base}_${product ?? "tee"}-${colorId}_mockup.png`;
}

export function pickTemplate(templates: readonly MockupTemplate[] | undefined, product: string, view: string) {
  if (!templates || templates.length === 0) return null;
  return (
    templates.find((t) => t.product === product && t.view === view) ??
    templates.find((t) => t.product === product) ??
    templates[0]!
  );
}

export function garmentColorsFor(template: MockupTemplate | null, brand: BrandKitLite | undefined): GarmentColor[] {
  if (!template || !brand) return [];
  const ids = new Set(template.variants.flatMap((v) => v.colorIds));
  return brand.garmentColors.filter((g) => ids.has(g.id));
}

export interface BackgroundOption {
  id: string;
  label: string;
  background: MockupBackground;
}

export function backgroundOptions(template: MockupTemplate | null, brand: BrandKitLite | undefined): BackgroundOption[] {
  const options: BackgroundOption[] = [{ id: "transparent", label: mt.backgrounds.transparent, background: { kind: "transparent" } }];
  const paper = brand?.palettes?.flatMap((p) => p.colors).find((c) => c.name === "Papier");
  if (paper) options.push({ id: "paper", label: mt.backgrounds.paper, background: { kind: "color", hex: paper.hex } });
  if (template?.variants.some((v) => v.layers.background)) {
    options.push({ id: "template", label: mt.backgrounds.template, background: { kind: "template" } });
  }
  for (const c of brand?.collections ?? []) {
    options.push({ id: c.id, label: mt.backgrounds.collections[c.id] ?? c.name, background: { kind: "color", hex: c.hex } });
  }
  return options;
}

// The stage id a stored background stands for.
export function stageOfBackground(bg: MockupBackground | undefined, options: readonly BackgroundOption[]): string {
  if (!bg || bg.kind === "transparent") return "transparent";
  if (bg.kind === "template") return "template";
  const hex = bg.hex.trim().toLowerCase();
  return options.find((o) => o.background.kind === "color" && o.background.hex.trim().toLowerCase() === hex)?.id ?? "transparent";
}

export function autoPlacement(area: Size, defaultWidthMm: number, analysis: DesignAnalysis | null): { widthMm: number; offsetTopMm: number } {
  const top = Math.round(Math.min(60, area.height * 0.14));
  const terms = [defaultWidthMm, area.width];
  if (analysis) terms.push(Math.floor((area.height - top) * analysis.aspect));
  return { widthMm: Math.max(20, Math.min(...terms)), offsetTopMm: top };
}

// The visible motif inside the design's pixels, as the print check measures it
// (its box leaves out the transparent margin). The print export crops to this
// box, so width, top and centre of the placement are the motif's.
export interface DesignMotif {
  size: Size;
  box: { x: number; y: number; width: number; height: number };
}

export interface MotifReport {
  file: { widthPx: number; heightPx: number };
  bounds: { x: number; y: number; width: number; height: number } | null;
}

export function motifOf(report: MotifReport | null | undefined): DesignMotif | null {
  const b = report?.bounds;
  const w = report?.file.widthPx ?? 0;
  const h = report?.file.heightPx ?? 0;
  if (!b || !(b.width > 0) || !(b.height > 0) || !(w > 0) || !(h > 0)) return null;
  return { size: { width: w, height: h }, box: { x: b.x, y: b.y, width: b.width, height: b.height } };
}

// The placement of the whole picture that puts its visible motif where the
// user placed it; without a known motif the picture counts as the motif.
export function canvasPlacement(placement: MockupPlacement, motif: DesignMotif | null): MockupPlacement {
  if (!motif) return placement;
  const { size, box } = motif;
  const mmPerPx = placement.widthMm / box.width;
  return {
    widthMm: size.width * mmPerPx,
    offsetTopMm: placement.offsetTopMm - box.y * mmPerPx,
    offsetCenterMm: placement.offsetCenterMm - (box.x + box.width / 2 - size.width / 2) * mmPerPx,
  };
}

// The analysis with the visible motif's aspect, which placement and measurement go by.
export function withMotifAspect(analysis: DesignAnalysis | null, motif: DesignMotif | null): DesignAnalysis | null {
  return analysis && motif ? { ...analysis, aspect: motif.box.width / motif.box.height } : analysis;
}

export function lowContrastShare(luminances: readonly number[], hex: string): number {
  if (luminances.length === 0) return 0;
  const g = relativeLuminance(hex);
  let low = 0;
  for (const l of luminances) if (contrastRatio(l, g) < 1.6) low++;
  return low / luminances.length;
}

export function isLowContrast(analysis: DesignAnalysis | null, hex: string): boolean {
  return !!analysis && lowContrastShare(analysis.luminances, hex) >= 0.5;
}

export type MeasureState = "ok" | "warn" | "open";

export interface MeasureRow {
  label: string;
  state: MeasureState;
  text: string;
}

export function measurementRows(args: {
  hasDesign: boolean;
  area: Size | null;
  placement: MockupPlacement;
  analysis: DesignAnalysis | null;
  // What the core said of a motif the mockup does not take: the design's rows
  // say that, and tick nothing.
  refused?: string | null;
  lowContrastNames: string[];
  // How many garment colours the contrast was measured against (shown and exported).
  contrastColours: number;
  noHoodie: boolean;
}): MeasureRow[] {
  const { hasDesign, area, placement, analysis } = args;
  const open = (label: string): MeasureRow => ({ label, state: "open", text: hasDesign ? mt.measure.measuring : mt.measure.noDesign });
  const rows: MeasureRow[] = [];
  const hoodie = (): MeasureRow[] =>
    args.noHoodie ? [{ label: mt.measure.hoodie, state: "warn", text: mt.measure.hoodieWarn }] : [];
  const refused = args.refused;
  if (hasDesign && refused) {
    const labels = [mt.measure.width, mt.measure.background, mt.measure.contrast];
    return [...labels.map((label): MeasureRow => ({ label, state: "warn", text: refused })), ...hoodie()];
  }
  if (hasDesign && area) {
    const height = analysis ? placement.widthMm / analysis.aspect : 0;
    const over = placement.widthMm > area.width || placement.offsetTopMm + height > area.height;
    rows.push(
      over
        ? { label: mt.measure.width, state: "warn", text: mt.measure.widthWarn }
        : {
            label: mt.measure.width,
            state: "ok",
            text: mt.measure.widthOk(formatDecimal(placement.widthMm, 0), formatDecimal(area.width, 0)),
          },
    );
  } else rows.push(open(mt.measure.width));
  if (hasDesign && analysis) {
    rows.push(
      analysis.transparentShare < 0.01
        ? { label: mt.measure.background, state: "warn", text: mt.measure.backgroundWarn }
        : { label: mt.measure.background, state: "ok", text: mt.measure.backgroundOk },
    );
    // Without a garment colour there is nothing the motif was held against.
    rows.push(
      args.lowContrastNames.length > 0
        ? { label: mt.measure.contrast, state: "warn", text: mt.measure.contrastWarn(args.lowContrastNames.join(", ")) }
        : args.contrastColours === 0
          ? { label: mt.measure.contrast, state: "open", text: mt.measure.contrastNoGarment }
          : { label: mt.measure.contrast, state: "ok", text: mt.measure.contrastOk },
    );
  } else {
    rows.push(open(mt.measure.background), open(mt.measure.contrast));
  }
  return [...rows, ...hoodie()];
}

// Millimetre fields: one decimal with a decimal comma; the first comma reads as a point.
export function mmText(value: number): string {
  return formatDecimal(Math.round(value * 10) / 10, 1);
}

export function parseMm(text: string, min: number, max: number): number | null {
  const v = Number(text.trim().replace(",", "."));
  if (text.trim() === "" || !Number.isFinite(v)) return null;
  return Math.min(max, Math.max(min, v));
}

export interface MockupDocumentData {
  templateId: string;
  colorId: string;
  design: { relPath: string };
  placement: MockupPlacement;
  background: MockupBackground;
  exportSizePx: Size;
}

// The loaded document, checked field by field; what is malformed is left out.
export function readMockupDocument(data: unknown): Partial<MockupDocumentData> {
  if (typeof data !== "object" || data === null) return {};
  const d = data as Record<string, unknown>;
  const out: Partial<MockupDocumentData> = {};
  if (typeof d.templateId === "string") out.templateId = d.templateId;
  if (typeof d.colorId === "string") out.colorId = d.colorId;
  const design = d.design as { relPath?: unknown } | undefined;
  if (design && typeof design.relPath === "string" && design.relPath !== "") out.design = { relPath: design.relPath };
  const p = d.placement as Record<string, unknown> | undefined;
  if (p && [p.widthMm, p.offsetTopMm, p.offsetCenterMm].every((v) => typeof v === "number" && Number.isFinite(v))) {
    out.placement = { widthMm: p.widthMm as number, offsetTopMm: p.offsetTopMm as number, offsetCenterMm: p.offsetCenterMm as number };
  }
  const bg = d.background as Record<string, unknown> | undefined;
  if (bg?.kind === "transparent" || bg?.kind === "template") out.background = { kind: bg.kind };
  else if (bg?.kind === "color" && typeof bg.hex === "string") out.background = { kind: "color", hex: bg.hex };
  const size = d.exportSizePx as Record<string, unknown> | undefined;
  if (size && typeof size.width === "number" && typeof size.height === "number") {
    out.exportSizePx = { width: size.width, height: size.height };
  }
  return out;
}

export function outputKeyOfSize(size: Size | undefined): OutputKey | null {
  return OUTPUT_SIZES.find((o) => o.width === size?.width && o.height === size?.height)?.key ?? null;
}

export type SurroundWord = "hell" | "mittel" | "dunkel";

export function surroundWord(value: "light" | "mid" | "dark", garmentHex: string | undefined): SurroundWord {
  if (value === "light") return "hell";
  if (value === "mid") return "mittel";
  let lum = 1;
  try {
    lum = garmentHex ? relativeLuminance(garmentHex) : 1;
  } catch {
    lum = 1;
  }
  return lum < 0.12 ? "mittel" : "dunkel";
}

export function lastSegment(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

export function folderOf(displayPath: string): string {
  const i = Math.max(displayPath.lastIndexOf("/"), displayPath.lastIndexOf("\\"));
  return i > 0 ? displayPath.slice(0, i) : displayPath;
}
