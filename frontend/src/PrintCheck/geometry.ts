// Screen geometry of the print area preview: scales, placement, ruler ticks, marks
// and the view changes of keys and wheel. Millimetres in, CSS pixels out.
import { clamp } from "../text/format";
import type { Rect, SizeMm } from "./types";

export const RULER = 24;
export const FIT_MARGIN = 44;
export const MIN_FIT_SCALE = 0.05;
export const MIN_SCALE = 0.2;
export const MAX_SCALE = 40;
export const ZOOM_BASE = 1.0018;
export const KEY_ZOOM_UNITS = 120;
export const KEY_PAN = 48;
export const MINOR_TICKS_FROM = 0.9;
export const TICK_EDGE = 28;

export interface PrintView {
  scale: number | null;
  panX: number;
  panY: number;
}

export const FIT_VIEW: PrintView = { scale: null, panX: 0, panY: 0 };

export function fitScale(w: number, h: number, area: SizeMm): number {
  const inner = (v: number) => Math.max(1, v - RULER - 2 * FIT_MARGIN);
  return Math.max(MIN_FIT_SCALE, Math.min(inner(w) / area.width, inner(h) / area.height));
}

export interface Frame {
  s: number;
  midX: number;
  midY: number;
  x0: number;
  y0: number;
}

export function frameOf(w: number, h: number, area: SizeMm, view: PrintView): Frame {
  const s = view.scale ?? fitScale(w, h, area);
  const midX = RULER + (w - RULER) / 2 + view.panX;
  const midY = RULER + (h - RULER) / 2 + view.panY;
  return { s, midX, midY, x0: midX - (area.width * s) / 2, y0: midY - (area.height * s) / 2 };
}

export function placementBox(
  area: SizeMm,
  plannedWidthMm: number,
  plannedHeightMm: number | null | undefined,
  offsetTopMm: number,
  offsetCenterMm: number,
): Rect {
  const height = plannedHeightMm ?? 1.1 * plannedWidthMm;
  return {
    x: (area.width - plannedWidthMm) / 2 + offsetCenterMm,
    y: offsetTopMm,
    width: plannedWidthMm,
    height,
  };
}

export interface Tick {
  mm: number;
  pos: number;
  major: boolean;
}

// Ticks every 10 mm along one ruler; `origin` is the area's screen edge, `limit`
// the element's size along the ruler.
export function rulerTicks(lengthMm: number, origin: number, s: number, limit: number): Tick[] {
  const out: Tick[] = [];
  for (let mm = 0; mm <= lengthMm + 0.001; mm += 10) {
    const major = mm % 50 === 0;
    if (!major && s < MINOR_TICKS_FROM) continue;
    const pos = origin + mm * s;
    if (pos < TICK_EDGE || pos > limit) continue;
    out.push({ mm, pos, major });
  }
  return out;
}

export function gridLines(lengthMm: number): number[] {
  const out: number[] = [];
  for (let mm = 0; mm <= Math.floor(lengthMm / 10) * 10; mm += 10) out.push(mm);
  return out;
}

// A finding's region (image pixels) mapped onto the placement box (mm), then to
// screen pixels with a floor so that a zero-size region still shows.
export function markRect(region: Rect, bounds: Rect, box: Rect, f: Frame): Rect {
  const kx = box.width / (bounds.width || 1);
  const ky = box.height / (bounds.height || 1);
  const mx = box.x + (region.x - bounds.x) * kx;
  const my = box.y + (region.y - bounds.y) * ky;
  return {
    x: f.x0 + mx * f.s,
    y: f.y0 + my * f.s,
    width: Math.max(2, region.width * kx * f.s),
    height: Math.max(4, region.height * ky * f.s),
  };
}

export function chipWidth(text: string): number {
  return Array.from(text).length * 8.7 + 12;
}

// The box's size chip sits below the box unless the box reaches within 9 mm of the
// area's bottom; then it moves above.
export function motifChipAt(box: Rect, area: SizeMm, f: Frame): { x: number; y: number } {
  const left = f.x0 + box.x * f.s;
  const top = f.y0 + box.y * f.s;
  const x = Math.max(f.x0 + 2, left);
  if (box.y + box.height + 9 < area.height) return { x, y: top + box.height * f.s + 8 };
  return { x, y: Math.max(f.y0 + 2, top - 32) };
}

export function zoomed(s: number, units: number): number {
  return clamp(s * ZOOM_BASE ** units, MIN_SCALE, MAX_SCALE);
}

export type CanvasAction = "fit" | "full" | "actual" | "surround" | "grid" | "zones" | "marks" | "measure";

const SINGLE_KEYS: Record<string, CanvasAction> = {
  "0": "fit",
  "1": "full",
  e: "actual",
  u: "surround",
  g: "grid",
  s: "zones",
  p: "marks",
  m: "measure",
};

export interface KeyInput {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
}

export type KeyOutcome = { view: PrintView } | { action: CanvasAction } | null;

// What a key does to the view, given the scale in use; null when the key is not ours.
export function keyOutcome(e: KeyInput, view: PrintView, s: number, singleKeys: boolean): KeyOutcome {
  if (e.ctrlKey || e.metaKey || e.altKey) return null;
  switch (e.key) {
    case "ArrowLeft":
      return { view: { ...view, panX: view.panX + KEY_PAN } };
    case "ArrowRight":
      return { view: { ...view, panX: view.panX - KEY_PAN } };
    case "ArrowUp":
      return { view: { ...view, panY: view.panY + KEY_PAN } };
    case "ArrowDown":
      return { view: { ...view, panY: view.panY - KEY_PAN } };
    case "+":
    case "=":
      return { view: { ...view, scale: zoomed(s, KEY_ZOOM_UNITS) } };
    case "-":
      return { view: { ...view, scale: zoomed(s, -KEY_ZOOM_UNITS) } };
  }
  if (!singleKeys) return null;
  const action = SINGLE_KEYS[e.key.toLowerCase()];
  return action ? { action } : null;
}

// Wheel zoom keeps the point under the pointer in place.
export function wheelView(view: PrintView, f: Frame, deltaY: number, px: number, py: number): PrintView {
  const a = zoomed(f.s, -deltaY);
  const k = 1 - a / f.s;
  return { scale: a, panX: view.panX + (px - f.midX) * k, panY: view.panY + (py - f.midY) * k };
}
