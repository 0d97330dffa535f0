// A quick look at a design: luminances of its opaque pixels, its transparent
// share and its aspect, measured on a copy at most 64 pixels on its longer side.
import type { DesignAnalysis } from "./pageLogic";
import { luminanceOfRgb } from "./color";
import { mockupTexts } from "../text/mockupTexts";

export function analysePixels(data: Uint8ClampedArray, width: number, height: number): Omit<DesignAnalysis, "aspect"> {
  const luminances: number[] = [];
  let transparent = 0;
  const count = width * height;
  for (let i = 0; i < count; i++) {
    const a = data[i * 4 + 3]!;
    if (a < 250) transparent++;
    if (a >= 128) luminances.push(luminanceOfRgb({ r: data[i * 4]!, g: data[i * 4 + 1]!, b: data[i * 4 + 2]! }));
  }
  return { luminances, transparentShare: count === 0 ? 0 : transparent / count };
}

export async function analyseDesign(url: string): Promise<DesignAnalysis> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status} for ${url}`);
  const bitmap = await createImageBitmap(await response.blob());
  try {
    const f = Math.min(1, 64 / Math.max(bitmap.width, bitmap.height));
    const w = Math.max(1, Math.round(bitmap.width * f));
    const h = Math.max(1, Math.round(bitmap.height * f));
    const canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(w, h) : Object.assign(document.createElement("canvas"), { width: w, height: h });
    const ctx = canvas.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
    if (!ctx) throw new Error(mockupTexts.noContext);
    ctx.drawImage(bitmap, 0, 0, w, h);
    const px = ctx.getImageData(0, 0, w, h);
    return { ...analysePixels(px.data, w, h), aspect: bitmap.width / Math.max(1, bitmap.height) };
  } finally {
    bitmap.close();
  }
}
