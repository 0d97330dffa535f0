// Draws a render plan: the garment on a work surface (fabric colour, structure,
// design, shading, light, mask), then over the background on the main surface.
// The same class runs in the worker and, as fallback, on the page.
import { DISPOSED_MESSAGE, MockupEngineError, abortedError, throwIfAborted } from "./errors";
import { LayerImageCache, type LoadedImage } from "./imageCache";
import { apply, multiply, scale, translate, type AffineMatrix } from "./matrix";
import { displacePixels } from "./pixels";
import { createSurface, type RenderSurface, type SurfaceFactory } from "./surface";
import { MAX_OUTPUT, type AssetRole, type MockupRenderPlan, type RenderStep, type Size } from "./types";

type Ctx = RenderSurface["ctx"];

function setMatrix(ctx: Ctx, m: AffineMatrix): void {
  ctx.setTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

function reset(ctx: Ctx): void {
  ctx.globalCompositeOperation = "source-over";
  ctx.setTransform(1, 0, 0, 1, 0, 0);
}

function nextTick(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function whenAborted(signal: AbortSignal | undefined): Promise<never> {
  return new Promise((_, reject) => {
    if (!signal) return;
    if (signal.aborted) reject(abortedError());
    else signal.addEventListener("abort", () => reject(abortedError()), { once: true });
  });
}

function checkPositive(size: Size, name: string): void {
  const ok = (v: number) => Number.isFinite(v) && v > 0;
  if (!ok(size.width) || !ok(size.height)) {
    throw new MockupEngineError("invalid-input", `${name} must have finite positive width and height`);
  }
}

export function checkOutputSize(output: Size): void {
  const ok = (v: number, max: number) => Number.isInteger(v) && v >= 1 && v <= max;
  if (!ok(output.width, MAX_OUTPUT.width) || !ok(output.height, MAX_OUTPUT.height)) {
    throw new MockupEngineError(
      "invalid-input",
      `Output ${output.width}×${output.height} exceeds the canvas limit ${MAX_OUTPUT.width}×${MAX_OUTPUT.height}`,
    );
  }
}

export class MockupRenderer {
  private readonly surfaces: SurfaceFactory;
  private readonly cache: LayerImageCache;
  private tail: Promise<unknown> = Promise.resolve();
  private running = 0;
  private deferred: (string | null)[] = [];
  private disposed = false;

  constructor(surfaceFactory?: SurfaceFactory, cache?: LayerImageCache) {
    this.surfaces = surfaceFactory ?? createSurface;
    this.cache = cache ?? new LayerImageCache();
  }

  renderBitmap(plan: MockupRenderPlan, signal?: AbortSignal): Promise<ImageBitmap> {
    return this.enqueue(signal, async () => {
      const surface = await this.draw(plan, signal);
      try {
        return await surface.toBitmap();
      } finally {
        surface.dispose();
      }
    });
  }

  renderBlob(plan: MockupRenderPlan, mime: string, quality: number | null, signal?: AbortSignal): Promise<Blob> {
    return this.enqueue(signal, async () => {
      const surface = await this.draw(plan, signal);
      try {
        return await surface.toBlob(mime, quality);
      } finally {
        surface.dispose();
      }
    });
  }

  invalidate(url?: string | null): void {
    if (this.disposed) return;
    if (this.running > 0) this.deferred.push(url ?? null);
    else this.cache.invalidate(url ?? null);
  }

  dispose(): void {
    this.disposed = true;
    this.deferred = [];
    this.cache.dispose();
  }

  // One request at a time, each started when the one before has settled.
  private enqueue<T>(signal: AbortSignal | undefined, job: () => Promise<T>): Promise<T> {
    const run = async (): Promise<T> => {
      if (this.disposed) throw new MockupEngineError("disposed", DISPOSED_MESSAGE);
      this.running++;
      try {
        throwIfAborted(signal);
        return await job();
      } finally {
        this.running--;
        if (this.running === 0) this.settle();
      }
    };
    const result = this.tail.then(run, run);
    this.tail = result.catch(() => undefined);
    return result;
  }

  private settle(): void {
    const pending = this.deferred;
    this.deferred = [];
    for (const url of pending) this.cache.invalidate(url);
    if (!this.disposed) this.cache.trim();
  }

  private async draw(plan: MockupRenderPlan, signal: AbortSignal | undefined): Promise<RenderSurface> {
    throwIfAborted(signal);
    checkOutputSize(plan.output);
    const loads = Promise.all(plan.assets.map((a) => this.cache.load(a)));
    await Promise.race([loads, whenAborted(signal)]);
    throwIfAborted(signal);

    const { width, height } = plan.output;
    const main = this.surfaces(width, height);
    let work: RenderSurface | null = null;
    try {
      work = this.surfaces(width, height);
      for (let i = 0; i < plan.steps.length; i++) {
        if (i > 0) {
          await nextTick();
          throwIfAborted(signal);
        }
        this.step(plan, plan.steps[i]!, main, work);
      }
      return main;
    } catch (err) {
      main.dispose();
      throw err;
    } finally {
      work?.dispose();
    }
  }

  private image(url: string, role: AssetRole): LoadedImage {
    const img = this.cache.get(url, role);
    if (!img) throw new MockupEngineError("layer-load-failed", `Image was not loaded: ${url}`);
    return img;
  }

  private throughView(ctx: Ctx, plan: MockupRenderPlan, img: LoadedImage, op: GlobalCompositeOperation): void {
    ctx.globalCompositeOperation = op;
    setMatrix(ctx, plan.view);
    ctx.drawImage(img.source, 0, 0, plan.template.size.width, plan.template.size.height);
    reset(ctx);
  }

  private step(plan: MockupRenderPlan, step: RenderStep, main: RenderSurface, work: RenderSurface): void {
    const { width, height } = plan.output;
    switch (step.kind) {
      case "background": {
        const ctx = main.ctx;
        reset(ctx);
        ctx.clearRect(0, 0, width, height);
        if (step.fill.type === "color") {
          ctx.fillStyle = step.fill.color;
          ctx.fillRect(0, 0, width, height);
        } else if (step.fill.type === "image") {
          this.throughView(ctx, plan, this.image(step.fill.url, "background"), "source-over");
        }
        return;
      }
      case "fabric":
        reset(work.ctx);
        work.ctx.fillStyle = step.color;
        work.ctx.fillRect(0, 0, width, height);
        return;
      case "structure":
      case "shade":
      case "light":
        this.throughView(work.ctx, plan, this.image(step.url, "layer"), step.blend);
        return;
      case "mask":
        this.throughView(work.ctx, plan, this.image(step.url, "layer"), "destination-in");
        return;
      case "motif":
        this.motif(plan, step, work);
        return;
      case "composite":
        reset(main.ctx);
        main.ctx.drawImage(work.source, 0, 0);
        return;
    }
  }

  private motif(plan: MockupRenderPlan, step: Extract<RenderStep, { kind: "motif" }>, work: RenderSurface): void {
    const design = this.image(step.url, "design");
    const designSize = { width: design.width, height: design.height };
    checkPositive(step.printAreaMm, "printAreaMm");
    checkPositive(designSize, "designSize");
    const { widthMm, offsetTopMm, offsetCenterMm } = step.placement;
    if (!Number.isFinite(widthMm) || widthMm <= 0) {
      throw new MockupEngineError("invalid-input", "placement.widthMm must be a finite number greater than zero");
    }
    if (!Number.isFinite(offsetTopMm) || !Number.isFinite(offsetCenterMm)) {
      throw new MockupEngineError("invalid-input", "placement offsets must be finite numbers");
    }
    const heightMm = (widthMm * designSize.height) / designSize.width;
    const x = step.printAreaMm.width / 2 + offsetCenterMm - widthMm / 2;
    const m = multiply(
      multiply(step.mmMatrix, translate(x, offsetTopMm)),
      scale(widthMm / designSize.width, heightMm / designSize.height),
    );
    const ctx = work.ctx;
    const map = step.displace ? this.cache.get(step.displace.url, "layer") : null;
    if (!step.displace || !map) {
      ctx.globalCompositeOperation = "source-over";
      setMatrix(ctx, m);
      ctx.drawImage(design.source, 0, 0);
      reset(ctx);
      return;
    }
    const box = displaceBox(m, designSize, step.displace.strengthPx, plan.output);
    if (!box) return;
    const bw = box.x1 - box.x0;
    const bh = box.y1 - box.y0;
    const designSurface = this.surfaces(bw, bh);
    let mapSurface: RenderSurface | null = null;
    try {
      mapSurface = this.surfaces(bw, bh);
      setMatrix(designSurface.ctx, { ...m, e: m.e - box.x0, f: m.f - box.y0 });
      designSurface.ctx.drawImage(design.source, 0, 0);
      reset(designSurface.ctx);

      mapSurface.ctx.fillStyle = "rgb(128, 128, 128)";
      mapSurface.ctx.fillRect(0, 0, bw, bh);
      setMatrix(mapSurface.ctx, { ...plan.view, e: plan.view.e - box.x0, f: plan.view.f - box.y0 });
      mapSurface.ctx.drawImage(map.source, 0, 0, plan.template.size.width, plan.template.size.height);
      reset(mapSurface.ctx);

      const shifted = displacePixels(
        designSurface.readPixels(0, 0, bw, bh),
        mapSurface.readPixels(0, 0, bw, bh),
        step.displace.strengthPx,
      );
      designSurface.writePixels(shifted, 0, 0);
      reset(ctx);
      ctx.drawImage(designSurface.source, box.x0, box.y0);
    } finally {
      designSurface.dispose();
      mapSurface?.dispose();
    }
  }
}

// The padded box around the placed design, cut to the output; null when empty.
export function displaceBox(
  m: AffineMatrix,
  design: Size,
  strengthPx: number,
  output: Size,
): { x0: number; y0: number; x1: number; y1: number } | null {
  const pad = Math.ceil(strengthPx) + 2;
  const corners = [
    apply(m, { x: 0, y: 0 }),
    apply(m, { x: design.width, y: 0 }),
    apply(m, { x: design.width, y: design.height }),
    apply(m, { x: 0, y: design.height }),
  ];
  const xs = corners.map((p) => p.x);
  const ys = corners.map((p) => p.y);
  const x0 = Math.max(0, Math.floor(Math.min(...xs) - pad));
  const y0 = Math.max(0, Math.floor(Math.min(...ys) - pad));
  const x1 = Math.min(output.width, Math.ceil(Math.max(...xs) + pad));
  const y1 = Math.min(output.height, Math.ceil(Math.max(...ys) + pad));
  if (x1 <= x0 || y1 <= y0) return null;
  return { x0, y0, x1, y1 };
}
