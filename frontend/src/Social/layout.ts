// A social template filled with the user's document: texts fitted and broken
// into lines, pictures cropped around their focal point, colour overrides
// applied, and the legibility and safe-zone warnings.
import { unhandled } from "../ipc/errors";
import { contrastRatio, mix, parseColor, type Rgba } from "./color";
import { fitTextLayer } from "./fit";
import type {
  Fill,
  ImageCrop,
  LayoutEnv,
  PlacedFill,
  PlacedLayer,
  PlacedLine,
  Point,
  Rect,
  Size,
  SocialDocument,
  SocialLayout,
  SocialTemplate,
  SocialWarning,
  TextLayer,
  ZoneSide,
} from "./types";

const EPS = 1e-6;
export const CONTRAST_TARGET = 4.5;

export function minTextSize(templateWidth: number): number {
  return (28 * templateWidth) / 1080;
}

const round2 = (v: number) => Math.round(v * 100) / 100;

function isEmpty(r: Rect): boolean {
  return !(r.width > 0 && r.height > 0);
}

export function fitImage(
  r: Rect,
  size: Size,
  focal: Point | null,
  fit: "cover" | "contain",
): ImageCrop | null {
  const { width: w, height: h } = size;
  if (w <= EPS || h <= EPS || isEmpty(r)) return null;
  if (fit === "contain") {
    const scale = Math.min(r.width / w, r.height / h);
    const dw = w * scale;
    const dh = h * scale;
    return {
      src: { x: 0, y: 0, width: w, height: h },
      dst: { x: r.x + (r.width - dw) / 2, y: r.y + (r.height - dh) / 2, width: dw, height: dh },
      scale,
    };
  }
  const scale = Math.max(r.width / w, r.height / h);
  const ww = r.width / scale;
  const wh = r.height / scale;
  const fx = focal && Number.isFinite(focal.x) && Number.isFinite(focal.y) ? focal.x : w / 2;
  const fy = focal && Number.isFinite(focal.x) && Number.isFinite(focal.y) ? focal.y : h / 2;
  const x = Math.min(Math.max(fx - ww / 2, 0), Math.max(0, w - ww));
  const y = Math.min(Math.max(fy - wh / 2, 0), Math.max(0, h - wh));
  return { src: { x, y, width: ww, height: wh }, dst: { ...r }, scale };
}

export interface Resolution {
  sufficient: boolean;
  available: number;
  needed: number;
}

export function cropResolution(crop: ImageCrop): Resolution {
  return {
    sufficient: crop.src.width / crop.dst.width >= 1 - EPS,
    available: Math.floor(crop.src.width + EPS),
    needed: Math.ceil(crop.dst.width - EPS),
  };
}

export function zoneSide(zone: Rect, canvas: Size): ZoneSide | null {
  if (isEmpty(zone)) return null;
  if (zone.width >= zone.height) {
    return zone.y <= canvas.height - (zone.y + zone.height) ? "top" : "bottom";
  }
  return zone.x <= canvas.width - (zone.x + zone.width) ? "left" : "right";
}

function intersection(a: Rect, b: Rect): Rect | null {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const r = Math.min(a.x + a.width, b.x + b.width);
  const bt = Math.min(a.y + a.height, b.y + b.height);
  if (r - x <= EPS || bt - y <= EPS) return null;
  return { x, y, width: r - x, height: bt - y };
}

export function union(a: Rect, b: Rect): Rect {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return {
    x,
    y,
    width: Math.max(a.x + a.width, b.x + b.width) - x,
    height: Math.max(a.y + a.height, b.y + b.height) - y,
  };
}

export interface ZoneHit {
  side: ZoneSide;
  depth: number;
  overlap: Rect;
  zones: number[];
}

const SIDES: ZoneSide[] = ["top", "bottom", "left", "right"];

// The overlaps of a layer's boxes with the safe zones, merged per side.
export function zoneHits(boxes: Rect[], zones: Rect[], canvas: Size): ZoneHit[] {
  const bySide = new Map<ZoneSide, ZoneHit>();
  zones.forEach((zone, index) => {
    const side = zoneSide(zone, canvas);
    if (!side) return;
    for (const box of boxes) {
      const o = intersection(box, zone);
      if (!o) continue;
      const depth =
        side === "top"
          ? zone.y + zone.height - o.y
          : side === "bottom"
            ? o.y + o.height - zone.y
            : side === "left"
              ? zone.x + zone.width - o.x
              : o.x + o.width - zone.x;
      const hit = bySide.get(side);
      if (!hit) bySide.set(side, { side, depth, overlap: o, zones: [index] });
      else {
        hit.depth = Math.max(hit.depth, depth);
        hit.overlap = union(hit.overlap, o);
        if (!hit.zones.includes(index)) hit.zones.push(index);
      }
    }
  });
  return SIDES.flatMap((s) => (bySide.has(s) ? [bySide.get(s)!] : []));
}

export type StackEntry = { kind: "photo"; rect: Rect } | { kind: "shape"; rect: Rect; fill: PlacedFill; opacity: number };

function fillColors(fill: PlacedFill | Fill): Rgba[] | null {
  if (fill.type === "solid") {
    const c = parseColor(fill.color);
    return c ? [c] : null;
  }
  if (fill.type === "linearGradient") {
    const cs = fill.stops.map((s) => parseColor(s.color));
    return cs.length > 0 && cs.every((c) => c) ? (cs as Rgba[]) : null;
  }
  return null;
}

function covers(outer: Rect, inner: Rect): boolean {
  return (
    outer.x <= inner.x + EPS &&
    outer.y <= inner.y + EPS &&
    outer.x + outer.width >= inner.x + inner.width - EPS &&
    outer.y + outer.height >= inner.y + inner.height - EPS
  );
}

// What may lie behind `box`, walking the stack down from its top; null when undetermined.
export function colorsBehind(stack: StackEntry[], box: Rect, background: PlacedFill): Rgba[] | null {
  const walk = (top: number): Rgba[] | null => {
    for (let k = top; k >= 0; k--) {
      const e = stack[k];
      if (!e || !intersection(e.rect, box)) continue;
      if (e.kind === "photo") return null;
      const own = fillColors(e.fill);
      if (!own) return null;
      const covering = covers(e.rect, box);
      const opacity = Math.min(1, Math.max(0, e.opacity));
      if (covering && opacity >= 0.999) return own;
      const behind = walk(k - 1);
      if (!behind) return null;
      const mine = opacity >= 0.999 ? own : own.flatMap((c) => behind.map((b) => mix(c, b, opacity)));
      return covering ? mine : [...mine, ...behind];
    }
    return fillColors(background);
  };
  return walk(stack.length - 1);
}

export function lowestContrast(text: Rgba, behind: Rgba[]): number {
  let lowest = Infinity;
  for (const b of behind) {
    const t = text.a < 1 ? mix(text, b, text.a) : text;
    lowest = Math.min(lowest, contrastRatio(t, b));
  }
  return lowest;
}

function placeFill(fill: Fill, rect: Rect, override: string | undefined, env: LayoutEnv): PlacedFill {
  switch (fill.type) {
    case "solid":
      return { type: "solid", color: override ?? fill.color };
    case "linearGradient":
      return { type: "linearGradient", angleDeg: fill.angleDeg, stops: fill.stops.map((s) => ({ ...s })) };
    case "image": {
      const size = env.imageSize(fill.url);
      return { type: "image", url: fill.url, fit: fill.fit, crop: size ? fitImage(rect, size, null, fill.fit) : null };
    }
    default:
      return unhandled(fill, "Fill");
  }
}

function checkAlign(layer: TextLayer): void {
  if (!["left", "center", "right"].includes(layer.align)) unhandled(layer.align, "align");
  if (!["top", "middle", "bottom"].includes(layer.valign)) unhandled(layer.valign, "valign");
  if (!["none", "uppercase"].includes(layer.transform)) unhandled(layer.transform, "Text-Transform");
}

export function placeLines(layer: TextLayer, lines: string[], lineHeightPx: number, width: (t: string) => number): PlacedLine[] {
  const r = layer.rect;
  const block = lines.length * lineHeightPx;
  const top = layer.valign === "top" ? r.y : layer.valign === "middle" ? r.y + (r.height - block) / 2 : r.y + r.height - block;
  const x = layer.align === "left" ? r.x : layer.align === "center" ? r.x + r.width / 2 : r.x + r.width;
  return lines.map((text, i) => ({ text, x, y: top + (i + 0.5) * lineHeightPx, width: width(text) }));
}

export function lineBox(layer: Pick<TextLayer, "align">, line: PlacedLine, index: number, top: number, lineHeightPx: number): Rect {
  const left = layer.align === "left" ? line.x : layer.align === "center" ? line.x - line.width / 2 : line.x - line.width;
  return { x: left, y: top + index * lineHeightPx, width: line.width, height: lineHeightPx };
}

export function layoutSocialTemplate(template: SocialTemplate, doc: SocialDocument, env: LayoutEnv): SocialLayout {
  const size = { ...template.size };
  const canvas: Rect = { x: 0, y: 0, width: size.width, height: size.height };
  const overrides = doc.colorOverrides ?? {};
  const background = placeFill(template.background, canvas, overrides.background, env);
  const minText = minTextSize(size.width);
  const warnings: SocialWarning[] = [];
  const stack: StackEntry[] = [];
  const layers: PlacedLayer[] = [];
  const missingSlots = new Set<string>();
  const missingFonts = new Set<string>();

  const zoneWarnings = (kind: "textInZone" | "imageInZone", layerId: string, boxes: Rect[]) => {
    for (const hit of zoneHits(boxes, template.safeZones ?? [], size)) {
      warnings.push({ kind, layerId, side: hit.side, overlapPx: round2(hit.depth) });
    }
  };

  for (const layer of template.layers) {
    switch (layer.type) {
      case "image": {
        const ref = doc.images?.[layer.slot] ?? null;
        // A picture named but not to be had is as missing as one never chosen.
        if (!ref || env.imageFailed?.(env.assetUrl(ref.relPath))) {
          if (layer.required && !missingSlots.has(layer.slot)) {
            missingSlots.add(layer.slot);
            warnings.push({ kind: "missingRequiredImage", slot: layer.slot });
          }
          layers.push({ ...baseImage(layer), url: null, crop: null });
          break;
        }
        const url = env.assetUrl(ref.relPath);
        const known = env.imageSize(url);
        const crop = known ? fitImage(layer.rect, known, ref.focal, layer.fit) : null;
        if (crop) {
          const res = cropResolution(crop);
          if (!res.sufficient) {
            warnings.push({ kind: "lowResImage", layerId: layer.id, widthPx: res.available, neededPx: res.needed });
          }
          if (layer.required) zoneWarnings("imageInZone", layer.id, [crop.dst]);
        }
        layers.push({ ...baseImage(layer), url, crop });
        stack.push({ kind: "photo", rect: crop ? crop.dst : { ...layer.rect } });
        break;
      }
      case "text": {
        checkAlign(layer);
        const color = overrides[layer.id] ?? layer.color;
        const text = doc.texts?.[layer.slot] ?? layer.defaultText ?? "";
        const measure = env.measureFor({
          family: layer.fontFamily,
          weight: layer.fontWeight,
          letterSpacingEm: layer.letterSpacingEm,
        });
        const fitted = fitTextLayer(layer, text, measure);
        const lines = placeLines(layer, fitted.lines, fitted.lineHeightPx, (t) => measure(t, fitted.sizePx));
        const top = lines[0] ? lines[0].y - fitted.lineHeightPx / 2 : layer.rect.y;
        const boxes = lines.map((l, i) => lineBox(layer, l, i, top, fitted.lineHeightPx));
        const bounds = boxes.length > 0 ? boxes.reduce(union) : null;
        layers.push({
          type: "text",
          id: layer.id,
          slot: layer.slot,
          rect: { ...layer.rect },
          fontFamily: layer.fontFamily,
          fontWeight: layer.fontWeight,
          fontSizePx: fitted.sizePx,
          letterSpacingEm: layer.letterSpacingEm,
          color,
          align: layer.align,
          valign: layer.valign,
          lineHeightPx: fitted.lineHeightPx,
          lines,
          bounds,
          truncated: fitted.truncated,
          overflowsHeight: fitted.overflowsHeight,
        });
        if (env.isFontAvailable && !missingFonts.has(layer.fontFamily)) {
          if (!env.isFontAvailable(layer.fontFamily, layer.fontWeight)) {
            missingFonts.add(layer.fontFamily);
            warnings.push({ kind: "fontMissing", family: layer.fontFamily });
          }
        }
        if (!bounds) break;
        if (fitted.truncated) warnings.push({ kind: "textTruncated", layerId: layer.id });
        if (fitted.sizePx < minText - EPS) {
          warnings.push({ kind: "smallText", layerId: layer.id, sizePx: round2(fitted.sizePx), minPx: round2(minText) });
        }
        const fg = parseColor(color);
        const behind = colorsBehind(stack, bounds, background);
        if (fg && behind && behind.length > 0) {
          const ratio = lowestContrast(fg, behind);
          if (ratio < CONTRAST_TARGET - 1e-9) {
            warnings.push({ kind: "lowContrast", layerId: layer.id, ratio: Math.floor(ratio * 100 + 1e-6) / 100 });
          }
        }
        zoneWarnings("textInZone", layer.id, boxes);
        break;
      }
      case "shape": {
        const fill = placeFill(layer.fill, layer.rect, overrides[layer.id], env);
        layers.push({ type: "shape", id: layer.id, rect: { ...layer.rect }, fill, radiusPx: layer.radiusPx, opacity: layer.opacity });
        stack.push({ kind: "shape", rect: { ...layer.rect }, fill, opacity: layer.opacity });
        break;
      }
      case "logo":
        layers.push({ type: "logo", id: layer.id, rect: { ...layer.rect }, variant: layer.variant, url: env.logoUrl(layer.variant) });
        break;
      case "grain":
      case "scanlines":
        layers.push({ ...layer });
        break;
      default:
        unhandled(layer, "SocialLayer");
    }
  }
  return { size, background, layers, warnings };
}

function baseImage(layer: { id: string; slot: string; rect: Rect; fit: "cover" | "contain"; radiusPx: number }) {
  return {
    type: "image" as const,
    id: layer.id,
    slot: layer.slot,
    rect: { ...layer.rect },
    fit: layer.fit,
    radiusPx: layer.radiusPx,
  };
}

// Every address a layout draws from, each once.
export function layoutUrls(layout: SocialLayout): string[] {
  const urls = new Set<string>();
  if (layout.background.type === "image") urls.add(layout.background.url);
  for (const l of layout.layers) {
    if ((l.type === "image" || l.type === "logo") && l.url) urls.add(l.url);
    if (l.type === "shape" && l.fill.type === "image") urls.add(l.fill.url);
  }
  return [...urls];
}
