// Drawing a social layout on a 2D surface and encoding it as PNG or JPEG.
import { fitImage } from "./layout";
import type { ImageCrop, PlacedFill, PlacedLayer, Rect, SocialLayout } from "./types";

export type Ctx2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export interface Bitmap {
  width: number;
  height: number;
}

export type Bitmaps = ReadonlyMap<string, Bitmap>;

export const FALLBACK_FAMILY = "sans-serif";
export const JPEG_QUALITY = 0.9;

const round3 = (v: number) => Math.round(v * 1000) / 1000;

export function fontShorthand(weight: number, sizePx: number, family: string): string {
  const quoted = family.replace(/["\\]/g, (c) => `\\${c}`);
  return `${weight} ${round3(sizePx)}px "${quoted}", ${FALLBACK_FAMILY}`;
}

export function letterSpacingPx(letterSpacingEm: number, sizePx: number): string {
  return `${round3(letterSpacingEm * sizePx)}px`;
}

// The Mulberry32 generator: the same seed gives the same stream.
export function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Film grain on RGBA pixels in place; alpha stays.
export function addGrain(pixels: Uint8ClampedArray, opacity: number, seed: number): void {
  const amount = Math.max(0, opacity) * 255;
  const random = mulberry32(seed);
  for (let i = 0; i < pixels.length; i += 4) {
    const n = (random() * 2 - 1) * amount;
    pixels[i] += n;
    pixels[i + 1] += n;
    pixels[i + 2] += n;
  }
}

export function scanlineBars(spacingPx: number, height: number): { y: number; height: number }[] {
  if (!(spacingPx > 0) || !(height > 0)) return [];
  const h = Math.max(1, Math.round(spacingPx / 2));
  const bars: { y: number; height: number }[] = [];
  for (let y = 0; y < height; y += spacingPx) bars.push({ y, height: h });
  return bars;
}

export function gradientLine(rect: Rect, angleDeg: number): [number, number, number, number] {
  const a = (angleDeg * Math.PI) / 180;
  const dx = Math.sin(a);
  const dy = -Math.cos(a);
  const half = (Math.abs(rect.width * dx) + Math.abs(rect.height * dy)) / 2;
  const cx = rect.x + rect.width / 2;
  const cy = rect.y + rect.height / 2;
  return [cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half];
}

function roundedRect(ctx: Ctx2D, r: Rect, radius: number): void {
  const rad = Math.max(0, Math.min(radius, r.width / 2, r.height / 2));
  ctx.beginPath();
  if (!(rad > 0)) {
    ctx.rect(r.x, r.y, r.width, r.height);
    return;
  }
  const { x, y, width: w, height: h } = r;
  ctx.moveTo(x + rad, y);
  ctx.arc(x + w - rad, y + rad, rad, -Math.PI / 2, 0);
  ctx.arc(x + w - rad, y + h - rad, rad, 0, Math.PI / 2);
  ctx.arc(x + rad, y + h - rad, rad, Math.PI / 2, Math.PI);
  ctx.arc(x + rad, y + rad, rad, Math.PI, (3 * Math.PI) / 2);
  ctx.closePath();
}

function drawCropped(ctx: Ctx2D, bitmap: Bitmap, crop: ImageCrop): void {
  const { src, dst } = crop;
  ctx.drawImage(bitmap as CanvasImageSource, src.x, src.y, src.width, src.height, dst.x, dst.y, dst.width, dst.height);
}

function drawFill(ctx: Ctx2D, fill: PlacedFill, rect: Rect, radius: number, bitmaps: Bitmaps): void {
  switch (fill.type) {
    case "solid":
      roundedRect(ctx, rect, radius);
      ctx.fillStyle = fill.color;
      ctx.fill();
      return;
    case "linearGradient": {
      const g = ctx.createLinearGradient(...gradientLine(rect, fill.angleDeg));
      for (const s of fill.stops) g.addColorStop(Math.min(1, Math.max(0, s.at)), s.color);
      roundedRect(ctx, rect, radius);
      ctx.fillStyle = g;
      ctx.fill();
      return;
    }
    case "image": {
      const bitmap = bitmaps.get(fill.url);
      if (!bitmap) return;
      const crop = fill.crop ?? fitImage(rect, bitmap, null, fill.fit);
      if (!crop) return;
      ctx.save();
      roundedRect(ctx, rect, radius);
      ctx.clip();
      drawCropped(ctx, bitmap, crop);
      ctx.restore();
      return;
    }
  }
}

function drawLayer(ctx: Ctx2D, layer: PlacedLayer, size: { width: number; height: number }, bitmaps: Bitmaps): void {
  switch (layer.type) {
    case "image": {
      const bitmap = layer.url ? bitmaps.get(layer.url) : undefined;
      if (!bitmap) return;
      const crop = layer.crop ?? fitImage(layer.rect, bitmap, null, layer.fit);
      if (!crop) return;
      roundedRect(ctx, layer.rect, layer.radiusPx);
      ctx.clip();
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = "high";
      drawCropped(ctx, bitmap, crop);
      return;
    }
    case "text": {
      if (layer.lines.length === 0) return;
      ctx.font = fontShorthand(layer.fontWeight, layer.fontSizePx, layer.fontFamily);
      if ("letterSpacing" in ctx) ctx.letterSpacing = letterSpacingPx(layer.letterSpacingEm, layer.fontSizePx);
      ctx.fillStyle = layer.color;
      ctx.textAlign = layer.align;
      ctx.textBaseline = "middle";
      for (const line of layer.lines) ctx.fillText(line.text, line.x, line.y);
      return;
    }
    case "shape":
      ctx.globalAlpha = Math.min(1, Math.max(0, layer.opacity));
      drawFill(ctx, layer.fill, layer.rect, layer.radiusPx, bitmaps);
      return;
    case "logo": {
      const bitmap = layer.url ? bitmaps.get(layer.url) : undefined;
      if (!bitmap) return;
      const crop = fitImage(layer.rect, bitmap, null, "contain");
      if (crop) drawCropped(ctx, bitmap, crop);
      return;
    }
    case "grain": {
      const w = ctx.canvas.width;
      const h = ctx.canvas.height;
      if (!(w > 0 && h > 0)) return;
      const data = ctx.getImageData(0, 0, w, h);
      addGrain(data.data, layer.opacity, layer.seed);
      ctx.putImageData(data, 0, 0);
      return;
    }
    case "scanlines":
      ctx.globalAlpha = Math.min(1, Math.max(0, layer.opacity));
      ctx.fillStyle = "black";
      for (const bar of scanlineBars(layer.spacingPx, size.height)) ctx.fillRect(0, bar.y, size.width, bar.height);
      return;
  }
}

export function renderSocialLayout(ctx: Ctx2D, layout: SocialLayout, bitmaps: Bitmaps): void {
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = "source-over";
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  drawFill(ctx, layout.background, { x: 0, y: 0, ...layout.size }, 0, bitmaps);
  for (const layer of layout.layers) {
    ctx.save();
    drawLayer(ctx, layer, layout.size, bitmaps);
    ctx.restore();
  }
  ctx.restore();
}

export interface Surface {
  canvas: OffscreenCanvas | HTMLCanvasElement;
  ctx: Ctx2D;
}

export function createSurface(width: number, height: number): Surface {
  const canvas: OffscreenCanvas | HTMLCanvasElement =
    typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(width, height) : document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d", { colorSpace: "srgb", alpha: true, willReadFrequently: true }) as Ctx2D | null;
  if (!ctx) throw new Error("No 2D context available");
  return { canvas, ctx };
}

export async function encodeSocialLayout(
  layout: SocialLayout,
  bitmaps: Bitmaps,
  options: { format: "png" | "jpeg"; quality?: number },
): Promise<Blob> {
  const { canvas, ctx } = createSurface(layout.size.width, layout.size.height);
  renderSocialLayout(ctx, layout, bitmaps);
  const type = options.format === "jpeg" ? "image/jpeg" : "image/png";
  if (options.format === "jpeg") {
    ctx.save();
    ctx.globalCompositeOperation = "destination-over";
    ctx.fillStyle = "white";
    ctx.fillRect(0, 0, layout.size.width, layout.size.height);
    ctx.restore();
  }
  const quality = options.format === "jpeg" ? (options.quality ?? JPEG_QUALITY) : undefined;
  if ("convertToBlob" in canvas) return canvas.convertToBlob({ type, quality });
  return new Promise<Blob>((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("Image could not be encoded"))), type, quality);
  });
}
