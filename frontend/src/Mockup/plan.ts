// Turns what the page wants to see (a MockupInput) into the renderer's plan:
// variant, output size, view, print-area mapping, layer order and blends.
import { checkedHex, relativeLuminance } from "./color";
import { MockupEngineError } from "./errors";
import { determinant, matrix, multiply, type AffineMatrix, type Point } from "./matrix";
import {
  MAX_OUTPUT,
  type BackgroundFill,
  type GarmentColor,
  type MockupInput,
  type MockupRenderPlan,
  type MockupTemplate,
  type MockupVariant,
  type PlanAsset,
  type RenderStep,
  type Size,
} from "./types";

export interface PrintAreaFrame {
  origin: Point;
  ex: Point;
  ey: Point;
  pxPerMm: number;
}

export interface PickedVariant {
  variant: MockupVariant;
  index: number;
  reason: "color-id" | "luminance";
}

// Garments darker than this take the template's dark shots.
const DARK_BELOW = 0.18;

export function pickMockupVariant(template: MockupTemplate, colorId: string, garment: GarmentColor): PickedVariant {
  const byId = template.variants.findIndex((v) => v.colorIds.includes(colorId));
  if (byId >= 0) return { variant: template.variants[byId]!, index: byId, reason: "color-id" };
  const exposure = relativeLuminance(garment.textileHex) < DARK_BELOW ? "dark" : "light";
  const byExposure = template.variants.findIndex((v) => v.exposure === exposure);
  if (byExposure >= 0) return { variant: template.variants[byExposure]!, index: byExposure, reason: "luminance" };
  throw new MockupEngineError(
    "no-variant",
    `Template "${template.id}" has no variant for color "${colorId}" and no "${exposure}" variant to fall back to`,
  );
}

const finitePositive = (v: number) => Number.isFinite(v) && v > 0;

function checkPrintArea(mm: Size): void {
  if (!finitePositive(mm.width) || !finitePositive(mm.height)) {
    throw new MockupEngineError("invalid-input", "printAreaMm must have finite positive width and height");
  }
}

export function printAreaFrame(quad: readonly Point[], printAreaMm: Size): PrintAreaFrame {
  checkPrintArea(printAreaMm);
  if (quad.length !== 4 || !quad.every((p) => Number.isFinite(p?.x) && Number.isFinite(p?.y))) {
    throw new MockupEngineError("invalid-quad", "Quad corners must be finite numbers");
  }
  const [tl, tr, , bl] = quad as [Point, Point, Point, Point];
  const u = { x: tr.x - tl.x, y: tr.y - tl.y };
  const v = { x: bl.x - tl.x, y: bl.y - tl.y };
  const lu = Math.hypot(u.x, u.y);
  const lv = Math.hypot(v.x, v.y);
  if (!(lu > 0) || !(lv > 0)) {
    throw new MockupEngineError("invalid-quad", "Quad edges must have a length greater than zero");
  }
  const ex = { x: u.x / lu, y: u.y / lu };
  const ey = { x: v.x / lv, y: v.y / lv };
  if (ex.x * ey.y - ex.y * ey.x < 0.05) {
    throw new MockupEngineError(
      "invalid-quad",
      "Quad is degenerate or mirrored (expected order: top left, top right, bottom right, bottom left)",
    );
  }
  return { origin: { x: tl.x, y: tl.y }, ex, ey, pxPerMm: lu / printAreaMm.width };
}

export function frameMatrix(frame: PrintAreaFrame): AffineMatrix {
  const k = frame.pxPerMm;
  return matrix(frame.ex.x * k, frame.ex.y * k, frame.ey.x * k, frame.ey.y * k, frame.origin.x, frame.origin.y);
}

function positive(value: number, name: string): void {
  if (!finitePositive(value)) throw new MockupEngineError("invalid-input", `${name} must be a finite number greater than zero`);
}

export function outputSize(output: Size, scaleBy: number): { width: number; height: number; clamped: boolean } {
  const w = output.width * scaleBy;
  const h = output.height * scaleBy;
  const f = Math.min(1, MAX_OUTPUT.width / w, MAX_OUTPUT.height / h);
  if (f < 1) {
    return { width: Math.max(1, Math.floor(w * f)), height: Math.max(1, Math.floor(h * f)), clamped: true };
  }
  return { width: Math.max(1, Math.round(w)), height: Math.max(1, Math.round(h)), clamped: false };
}

export function buildMockupPlan(input: MockupInput, options: { scale?: number; opaque?: boolean } = {}): MockupRenderPlan {
  const scaleBy = options.scale ?? 1;
  const { template, garment } = input;
  positive(scaleBy, "scale");
  positive(input.output.width, "output.width");
  positive(input.output.height, "output.height");
  positive(template.canvas.width, "template.canvas.width");
  positive(template.canvas.height, "template.canvas.height");
  if (garment.id !== input.colorId) {
    throw new MockupEngineError("invalid-input", `garment.id "${garment.id}" does not match colorId "${input.colorId}"`);
  }

  const picked = pickMockupVariant(template, input.colorId, garment);
  const layers = picked.variant.layers;
  const out = outputSize(input.output, scaleBy);
  const s = Math.min(out.width / template.canvas.width, out.height / template.canvas.height);
  const view = matrix(
    s,
    0,
    0,
    s,
    (out.width - template.canvas.width * s) / 2,
    (out.height - template.canvas.height * s) / 2,
  );

  let fill: BackgroundFill;
  if (input.background.kind === "color") fill = { type: "color", color: checkedHex(input.background.hex) };
  else if (input.background.kind === "template" && layers.background) fill = { type: "image", url: layers.background };
  else fill = { type: "transparent" };
  if (fill.type === "transparent" && options.opaque) fill = { type: "color", color: "white" };

  const steps: RenderStep[] = [{ kind: "background", fill }, { kind: "fabric", color: checkedHex(garment.textileHex) }];
  if (garment.heather && layers.heather) {
    steps.push({ kind: "structure", layer: "heather", url: layers.heather, blend: "soft-light" });
  }
  if (layers.texture) steps.push({ kind: "structure", layer: "texture", url: layers.texture, blend: "soft-light" });
  if (input.designUrl !== null) {
    const frame = printAreaFrame(template.printArea.quad, input.printAreaMm);
    const { widthMm, offsetTopMm, offsetCenterMm } = input.placement;
    if (!finitePositive(widthMm)) {
      throw new MockupEngineError("invalid-input", "placement.widthMm must be a finite number greater than zero");
    }
    if (!Number.isFinite(offsetTopMm) || !Number.isFinite(offsetCenterMm)) {
      throw new MockupEngineError("invalid-input", "placement offsets must be finite numbers");
    }
    const raw = template.displaceStrengthPx;
    const strength = Number.isFinite(raw) && raw >= 0 ? raw : 0;
    steps.push({
      kind: "motif",
      url: input.designUrl,
      placement: { widthMm, offsetTopMm, offsetCenterMm },
      printAreaMm: { width: input.printAreaMm.width, height: input.printAreaMm.height },
      mmMatrix: multiply(view, frameMatrix(frame)),
      displace:
        layers.displace && strength > 0
          ? { url: layers.displace, strengthPx: strength * Math.sqrt(Math.abs(determinant(view))) }
          : null,
    });
  }
  steps.push(
    { kind: "shade", url: layers.shade, blend: "multiply" },
    { kind: "light", url: layers.light, blend: "screen" },
    { kind: "mask", url: layers.mask },
    { kind: "composite" },
  );

  return {
    template: { id: template.id, size: { width: template.canvas.width, height: template.canvas.height } },
    output: { width: out.width, height: out.height },
    clamped: out.clamped,
    view,
    exposure: picked.variant.exposure,
    variantIndex: picked.index,
    variantReason: picked.reason,
    assets: collectAssets(steps),
    steps,
  };
}

function collectAssets(steps: readonly RenderStep[]): PlanAsset[] {
  const seen = new Set<string>();
  const assets: PlanAsset[] = [];
  const add = (url: string, role: PlanAsset["role"]) => {
    const key = `${role}|${url}`;
    if (seen.has(key)) return;
    seen.add(key);
    assets.push({ url, role });
  };
  for (const step of steps) {
    switch (step.kind) {
      case "background":
        if (step.fill.type === "image") add(step.fill.url, "background");
        break;
      case "structure":
      case "shade":
      case "light":
      case "mask":
        add(step.url, "layer");
        break;
      case "motif":
        add(step.url, "design");
        if (step.displace) add(step.displace.url, "layer");
        break;
      default:
        break;
    }
  }
  return assets;
}
