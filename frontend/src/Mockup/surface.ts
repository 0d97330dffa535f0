// Drawing surfaces of the renderer: an offscreen canvas where the environment
// has one (always inside the worker), else a canvas element of the page.
import { MockupEngineError } from "./errors";
import type { PixelBuffer } from "./pixels";

type Ctx2D = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

export interface RenderSurface {
  readonly width: number;
  readonly height: number;
  readonly ctx: Ctx2D;
  readonly source: OffscreenCanvas | HTMLCanvasElement;
  readPixels(x: number, y: number, width: number, height: number): PixelBuffer;
  writePixels(buffer: PixelBuffer, x: number, y: number): void;
  toBitmap(): Promise<ImageBitmap>;
  toBlob(mime: string, quality: number | null): Promise<Blob>;
  dispose(): void;
}

export type SurfaceFactory = (width: number, height: number) => RenderSurface;

const UNAVAILABLE = "No 2D canvas available (OffscreenCanvas and <canvas> both failed)";

function wrapSurface(canvas: OffscreenCanvas | HTMLCanvasElement, ctx: Ctx2D): RenderSurface {
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  const offscreen = typeof OffscreenCanvas !== "undefined" && canvas instanceof OffscreenCanvas;
  return {
    get width() {
      return canvas.width;
    },
    get height() {
      return canvas.height;
    },
    ctx,
    source: canvas,
    readPixels(x, y, width, height) {
      const img = ctx.getImageData(x, y, width, height);
      return { data: img.data, width: img.width, height: img.height };
    },
    writePixels(buffer, x, y) {
      // The buffer becomes the image's data as it is, without a copy.
      const data = buffer.data as Uint8ClampedArray<ArrayBuffer>;
      ctx.putImageData(new ImageData(data, buffer.width, buffer.height), x, y);
    },
    async toBitmap() {
      if (offscreen) return (canvas as OffscreenCanvas).transferToImageBitmap();
      return createImageBitmap(canvas as HTMLCanvasElement);
    },
    async toBlob(mime, quality) {
      if (offscreen) {
        const options: ImageEncodeOptions = quality === null ? { type: mime } : { type: mime, quality };
        return (canvas as OffscreenCanvas).convertToBlob(options);
      }
      const blob = await new Promise<Blob | null>((resolve) =>
        (canvas as HTMLCanvasElement).toBlob(resolve, mime, quality ?? undefined),
      );
      if (!blob) throw new MockupEngineError("encode-failed", `Canvas could not encode ${mime}`);
      return blob;
    },
    dispose() {
      canvas.width = 0;
      canvas.height = 0;
    },
  };
}

// Surfaces in memory: the renderer reads pixels back for the displacement and
// hands its pictures to the page, and a surface in graphics memory would wait
// for the graphics device at each of those (several milliseconds apiece).
const SETTINGS: CanvasRenderingContext2DSettings = { willReadFrequently: true };

export const createSurface: SurfaceFactory = (width, height) => {
  if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0) {
    throw new MockupEngineError("invalid-input", `Invalid surface size ${width}×${height}`);
  }
  if (typeof OffscreenCanvas !== "undefined") {
    try {
      const canvas = new OffscreenCanvas(width, height);
      const ctx = canvas.getContext("2d", SETTINGS);
      if (ctx) return wrapSurface(canvas, ctx);
    } catch {
      // fall through to a canvas element
    }
  }
  if (typeof document !== "undefined") {
    try {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext("2d", SETTINGS);
      if (ctx) return wrapSurface(canvas, ctx);
    } catch {
      // no canvas at all
    }
  }
  throw new MockupEngineError("canvas-unavailable", UNAVAILABLE);
};
