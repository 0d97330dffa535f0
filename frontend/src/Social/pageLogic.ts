// The social page's rules apart from React: shown templates, colour worlds,
// the document of a template, file names and the measurement lines.
import { texts } from "../text/texts";
import { formatDecimal } from "../text/format";
import { fileSlug } from "../documents/fileSlug";
import { contrastRatio, parseColor } from "./color";
import { cropResolution, minTextSize, zoneSide } from "./layout";
import type {
  Rect,
  SocialDocument,
  SocialFormat,
  SocialImageRef,
  SocialLayout,
  SocialTemplate,
  SocialWarning,
  ZoneSide,
} from "./types";

const t = texts.social;

export type FormatChoice = "post" | "story" | "reelCover" | "all";
export const FORMAT_CHOICES: FormatChoice[] = ["post", "story", "reelCover", "all"];

export const FORMAT_RATIO: Record<SocialFormat, string> = { post: "4:5", postTall: "3:4", story: "9:16", reelCover: "9:16" };
export const DEFAULT_EXPORT_FORMAT: Record<SocialFormat, "png" | "jpeg"> = {
  post: "jpeg",
  postTall: "jpeg",
  story: "png",
  reelCover: "jpeg",
};

export function formatLabel(f: SocialFormat | "all"): string {
  return t.formatLabel[f] ?? f;
}

export function formatChoiceLabel(f: FormatChoice): string {
  return f === "all" ? formatLabel(f) : `${formatLabel(f)} ${FORMAT_RATIO[f]}`;
}

export function shownFormats(choice: FormatChoice): SocialFormat[] {
  return choice === "all" ? ["post", "story", "reelCover"] : [choice];
}

export function shownTemplates(
  templates: SocialTemplate[],
  choice: FormatChoice,
  chosen: Partial<Record<SocialFormat, string>>,
): SocialTemplate[] {
  return shownFormats(choice).flatMap((f) => {
    const tpl = templates.find((x) => x.id === chosen[f] && x.format === f);
    return tpl ? [tpl] : [];
  });
}

export function listedTemplates(templates: SocialTemplate[], choice: FormatChoice): SocialTemplate[] {
  return choice === "all" ? templates : templates.filter((x) => x.format === choice);
}

export interface ColorWorld {
  id: string;
  name: string;
  bg: string;
  fg: string;
}

export interface BrandForSocial {
  palettes?: { colors: { name: string; hex: string }[] }[];
  collections?: { id: string; name: string; hex: string }[];
  logos?: { url: string; variant: "light" | "dark" }[];
}

function paletteColor(brand: BrandForSocial, name: string): string | null {
  for (const p of brand.palettes ?? []) {
    const c = p.colors.find((x) => x.name === name);
    if (c) return c.hex;
  }
  return null;
}

export function colorWorlds(brand: BrandForSocial | null | undefined): ColorWorld[] {
  if (!brand) return [];
  const tinte = paletteColor(brand, "Tinte");
  const papier = paletteColor(brand, "Papier");
  const ink = tinte ? parseColor(tinte) : null;
  const paper = papier ? parseColor(papier) : null;
  if (!ink || !paper) return [];
  const worlds: ColorWorld[] = [
    { id: "paper", name: "Papier", bg: papier!, fg: tinte! },
    { id: "ink", name: "Tinte", bg: tinte!, fg: papier! },
  ];
  for (const c of brand.collections ?? []) {
    const bg = parseColor(c.hex);
    if (!bg) continue;
    const fg = contrastRatio(ink, bg) >= contrastRatio(paper, bg) ? tinte! : papier!;
    worlds.push({ id: c.id, name: c.name, bg: c.hex, fg });
  }
  return worlds;
}

export function logoUrls(brand: BrandForSocial | null | undefined): Partial<Record<"light" | "dark", string>> {
  const out: Partial<Record<"light" | "dark", string>> = {};
  for (const l of brand?.logos ?? []) out[l.variant] = l.url;
  return out;
}

export interface Content {
  texts: Record<string, string>;
  images: Record<string, SocialImageRef | null>;
}

export const EMPTY_CONTENT: Content = { texts: {}, images: {} };

export function documentFor(
  template: SocialTemplate,
  content: Content,
  world: ColorWorld | null,
  exportFormat: "png" | "jpeg" | undefined,
): SocialDocument {
  const colorOverrides: Record<string, string> = {};
  if (world) {
    colorOverrides.background = world.bg;
    for (const l of template.layers) if (l.type === "text") colorOverrides[l.id] = world.fg;
  }
  return {
    templateId: template.id,
    format: template.format,
    texts: content.texts,
    images: content.images,
    colorOverrides,
    exportFormat: exportFormat ?? DEFAULT_EXPORT_FORMAT[template.format] ?? "png",
  };
}

export function documentRelPath(templateId: string): string {
  return `Social/${templateId}.social.json`;
}

export function exportFileName(projectName: string | null | undefined, template: SocialTemplate, format: "png" | "jpeg"): string {
  const base = (projectName && fileSlug(projectName)) || "projekt";
  const ext = format === "jpeg" ? "jpg" : "png";
  return `${base}_${template.id}_${template.size.width}x${template.size.height}.${ext}`;
}

export function slotLabel(slot: string): string {
  return t.slotLabel[slot] ?? slot;
}

export interface TextSlot {
  slot: string;
  defaultText: string;
}

export function textSlots(template: SocialTemplate): TextSlot[] {
  const out: TextSlot[] = [];
  for (const l of template.layers) {
    if (l.type === "text" && !out.some((s) => s.slot === l.slot)) out.push({ slot: l.slot, defaultText: l.defaultText });
  }
  return out;
}

export function imageSlots(template: SocialTemplate): { slot: string; required: boolean }[] {
  const out: { slot: string; required: boolean }[] = [];
  for (const l of template.layers) {
    if (l.type === "image" && !out.some((s) => s.slot === l.slot)) out.push({ slot: l.slot, required: l.required });
  }
  return out;
}

export interface ZoneMark {
  side: ZoneSide;
  rect: Rect;
  chip: string;
  vertical: boolean;
  // The chip sits at the zone's outer edge, where the platform's own controls
  // are, so it stays off the layers that reach into the zone from inside (a logo).
  chipAtBottom: boolean;
}

export function zoneMarks(template: SocialTemplate): ZoneMark[] {
  return (template.safeZones ?? []).flatMap((zone) => {
    const side = zoneSide(zone, template.size);
    if (!side) return [];
    const px = Math.round(side === "top" || side === "bottom" ? zone.height : zone.width);
    return [
      {
        side,
        rect: zone,
        chip: t.zoneChip(t.zoneName[side], px),
        vertical: side === "left" || side === "right",
        chipAtBottom: side === "bottom",
      },
    ];
  });
}

// Percent of the template size, for boxes laid over a pane.
export function percentBox(r: Rect, size: { width: number; height: number }) {
  return {
    left: `${(r.x / size.width) * 100}%`,
    top: `${(r.y / size.height) * 100}%`,
    width: `${(r.width / size.width) * 100}%`,
    height: `${(r.height / size.height) * 100}%`,
  };
}

const ratioText = (r: number) => formatDecimal(r, 2);

function zoneNameAt(side: ZoneSide): string {
  return t.zoneName[side];
}

// `slotOf` names the slot of a layer id, so a hint about a text says which field it means.
export function warningLine(w: SocialWarning, format: string, slotOf?: (layerId: string) => string | undefined): string {
  switch (w.kind) {
    case "textInZone":
      return t.warning.textInZone(Math.round(w.overlapPx), zoneNameAt(w.side), format);
    case "imageInZone":
      return t.warning.imageInZone(Math.round(w.overlapPx), zoneNameAt(w.side), format);
    case "lowContrast":
      return t.warning.lowContrast(ratioText(w.ratio));
    case "smallText":
      return t.warning.smallText(Math.round(w.sizePx), Math.round(w.minPx));
    case "lowResImage":
      return t.warning.lowResImage(Math.round(w.widthPx), Math.round(w.neededPx));
    case "textTruncated":
      return t.warning.textTruncated(slotLabel(slotOf?.(w.layerId) ?? w.layerId));
    case "missingRequiredImage":
      return t.warning.missingRequiredImage(slotLabel(w.slot));
    case "fontMissing":
      return t.warning.fontMissing(w.family);
  }
}

export interface MeasureRow {
  id: string;
  label: string;
  state: "ok" | "warn";
  lines: string[];
}

export interface Measurement {
  fontMissing: string | null;
  hints: number;
  rows: MeasureRow[];
  // Under hints, while the export can run all the same.
  note: string | null;
}

// `canExport`: the output bar offers the export (a template is shown and a project chosen).
export function measurement(layout: SocialLayout, format: string, canExport: boolean): Measurement {
  const ws = layout.warnings;
  const slotOf = (layerId: string) => {
    const layer = layout.layers.find((l) => l.type === "text" && l.id === layerId);
    return layer?.type === "text" ? layer.slot : undefined;
  };
  const zoneLines = ws.filter((w) => w.kind === "textInZone" || w.kind === "imageInZone").map((w) => warningLine(w, format));
  const low = ws.find((w) => w.kind === "lowContrast");
  const rows: MeasureRow[] = [
    { id: "zone", label: t.rows.zone, state: zoneLines.length ? "warn" : "ok", lines: zoneLines.length ? zoneLines : [t.rows.zoneOk] },
    {
      id: "contrast",
      label: t.rows.contrast,
      state: low ? "warn" : "ok",
      lines: [low && low.kind === "lowContrast" ? t.rows.contrastLow(ratioText(low.ratio)) : t.rows.contrastOk],
    },
  ];
  const min = Math.round(minTextSize(layout.size.width));
  const sizes = layout.layers.flatMap((l) => (l.type === "text" && l.lines.length > 0 ? [l.fontSizePx] : []));
  if (sizes.length) {
    const smallest = Math.min(...sizes);
    rows.push({
      id: "smallest",
      label: t.rows.smallest,
      state: smallest >= min ? "ok" : "warn",
      lines: [t.rows.smallestValue(Math.round(smallest), min)],
    });
  } else rows.push({ id: "smallest", label: t.rows.smallest, state: "ok", lines: [texts.common.none] });
  const cropped = layout.layers.find((l) => l.type === "image" && l.crop);
  if (cropped && cropped.type === "image" && cropped.crop) {
    const r = cropResolution(cropped.crop);
    rows.push({
      id: "resolution",
      label: t.rows.resolution,
      state: r.sufficient ? "ok" : "warn",
      lines: [r.sufficient ? t.rows.resolutionOk(r.available) : t.rows.resolutionLow(r.available, r.needed)],
    });
  } else {
    // No picture is fine only where none is required.
    const missing = ws.some((w) => w.kind === "missingRequiredImage");
    rows.push({ id: "resolution", label: t.rows.resolution, state: missing ? "warn" : "ok", lines: [t.rows.noImage] });
  }
  ws.forEach((w, i) => {
    if (w.kind === "textTruncated" || w.kind === "missingRequiredImage" || w.kind === "fontMissing") {
      rows.push({ id: `hint-${i}`, label: t.rows.hint, state: "warn", lines: [warningLine(w, format, slotOf)] });
    }
  });
  const missing = ws.find((w) => w.kind === "fontMissing");
  return {
    fontMissing: missing && missing.kind === "fontMissing" ? missing.family : null,
    hints: ws.length,
    rows,
    note: ws.length > 0 && canExport ? t.exportAnyway : null,
  };
}
