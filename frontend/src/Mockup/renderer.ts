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

// One turn of the event loop, so that a cancel message can be handled between
// steps. A message to our own port is not clamped the way nested zero-delay
// timers are (4 ms each after a few), which would eat a drag's frame budget.
const yieldPort: { port: MessagePort; waiting: (() => void)[] } | null = (() => {
  if (typeof MessageChannel === "undefined") return null;
  const channel = new MessageChannel();
  const state = { port: channel.port2, waiting: [] as (() => void)[] };
  channel.port1.onmessage = () => state.waiting.shift()?.();
  return state;
})();

// Steps follow one another without a yield until this much time has passed:
// in the web view a message to our own port travels through the page's
// thread, so each yield waits for whatever the page is doing, and a picture
// of a few milliseconds is not worth cancelling halfway.
const SLICE_MS = 8;

function nextTick(): Promise<void> {
  if (!yieldPort) return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    yieldPort.waiting.push(resolve);
    yieldPort.port.postMessage(null);
  });
}

interface Level {
  source: CanvasImageSource;
  width: number;
  height: number;
}

// Halved copies of large designs, so that a drag draws from a copy near the
// size on screen instead of scaling the full image down every time.
const MIN_LEVEL = 64;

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
  private readonly levels = new WeakMap<object, Level[]>();
  private readonly stretched = new WeakMap<object, { key: string; surface: RenderSurface }>();
  private kept: { key: string; surface: RenderSurface } | null = null;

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
    else this.forget(url ?? null);
  }

  dispose(): void {
    this.disposed = true;
    this.deferred = [];
    this.kept?.surface.dispose();
    this.kept = null;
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

  // Drops the images of a URL and the kept picture that may show them.
  private forget(url: string | null): void {
    this.cache.invalidate(url);
    this.kept?.surface.dispose();
    this.kept = null;
  }

  private settle(): void {
    const pending = this.deferred;
    this.deferred = [];
    for (const url of pending) this.forget(url);
    if (!this.disposed) this.cache.trim();
  }

  private async draw(plan: MockupRenderPlan, signal: AbortSignal | undefined): Promise<RenderSurface> {
    throwIfAborted(signal);
    checkOutputSize(plan.output);
    const loads = Promise.all(plan.assets.map((a) => this.cache.load(a)));
    await Promise.race([loads, whenAborted(signal)]);
    throwIfAborted(signal);

    const motif = plan.steps.find((s): s is MotifStep => s.kind === "motif");
    if (!motif) return this.runSteps(plan, plan.steps, null, null, signal);
    // Outside the design's padded box the picture is the garment without the
    // design: that picture is kept while only the placement changes, and each
    // render redraws the box alone.
    const design = this.image(motif.url, "design");
    const m = motifMatrix(motif, design);
    const box = displaceBox(m, design, motif.displace?.strengthPx ?? 0, plan.output);
    const still = await this.still(plan, signal);
    const main = this.surfaces(plan.output.width, plan.output.height);
    try {
      main.ctx.drawImage(still.source, 0, 0);
      if (box) await this.runSteps(plan, plan.steps, main, box, signal);
      return main;
    } catch (err) {
      main.dispose();
      throw err;
    }
  }

  private async still(plan: MockupRenderPlan, signal: AbortSignal | undefined): Promise<RenderSurface> {
    const steps = plan.steps.filter((s) => s.kind !== "motif");
    const key = JSON.stringify([plan.output, plan.view, plan.template.size, steps]);
    if (this.kept?.key === key) return this.kept.surface;
    const surface = await this.runSteps(plan, steps, null, null, signal);
    this.kept?.surface.dispose();
    this.kept = { key, surface };
    return surface;
  }

  // The steps on the main surface (a new one unless given) and a work surface,
  // both limited to `clip` when one is given.
  private async runSteps(
    plan: MockupRenderPlan,
    steps: readonly RenderStep[],
    given: RenderSurface | null,
    clip: { x0: number; y0: number; x1: number; y1: number } | null,
    signal: AbortSignal | undefined,
  ): Promise<RenderSurface> {
    const { width, height } = plan.output;
    const main = given ?? this.surfaces(width, height);
    let work: RenderSurface | null = null;
    try {
      // With a clip the garment is drawn on a surface of the clip's size, placed at its corner.
      work = clip ? this.surfaces(clip.x1 - clip.x0, clip.y1 - clip.y0) : this.surfaces(width, height);
      const origin = clip ? { x: clip.x0, y: clip.y0 } : { x: 0, y: 0 };
      if (clip) {
        main.ctx.save();
        main.ctx.beginPath();
        main.ctx.rect(clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0);
        main.ctx.clip();
      }
      let since = performance.now();
      for (let i = 0; i < steps.length; i++) {
        if (i > 0) {
          if (performance.now() - since >= SLICE_MS) {
            await nextTick();
            since = performance.now();
          }
          throwIfAborted(signal);
        }
        this.step(plan, steps[i]!, main, work, origin);
      }
      if (clip) main.ctx.restore();
      return main;
    } catch (err) {
      if (!given) main.dispose();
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

  // A layer drawn through the view, stretched to the template canvas. The
  // stretched copy is kept per image while view and output stay the same (as
  // during a drag), so each render blends it 1:1 instead of scaling it again.
  private viewed(img: LoadedImage, plan: MockupRenderPlan): CanvasImageSource {
    const { width, height } = plan.output;
    const v = plan.view;
    const key = [width, height, v.a, v.b, v.c, v.d, v.e, v.f, plan.template.size.width, plan.template.size.height].join(",");
    const kept = this.stretched.get(img.source);
    if (kept?.key === key) return kept.surface.source;
    kept?.surface.dispose();
    const surface = this.surfaces(width, height);
    setMatrix(surface.ctx, v);
    surface.ctx.drawImage(img.source, 0, 0, plan.template.size.width, plan.template.size.height);
    reset(surface.ctx);
    this.stretched.set(img.source, { key, surface });
    return surface.source;
  }

  private throughView(ctx: Ctx, plan: MockupRenderPlan, img: LoadedImage, op: GlobalCompositeOperation, origin = NO_SHIFT): void {
    const layer = this.viewed(img, plan);
    ctx.globalCompositeOperation = op;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(layer, -origin.x, -origin.y);
    reset(ctx);
  }

  // `origin`: where the work surface's corner lies in the output.
  private step(plan: MockupRenderPlan, step: RenderStep, main: RenderSurface, work: RenderSurface, origin: Shift): void {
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
        work.ctx.fillRect(0, 0, work.width, work.height);
        return;
      case "structure":
      case "shade":
      case "light":
        this.throughView(work.ctx, plan, this.image(step.url, "layer"), step.blend, origin);
        return;
      case "mask":
        this.throughView(work.ctx, plan, this.image(step.url, "layer"), "destination-in", origin);
        return;
      case "motif":
        this.motif(plan, step, work, origin);
        return;
      case "composite":
        reset(main.ctx);
        main.ctx.drawImage(work.source, origin.x, origin.y);
        return;
    }
  }

  // The smallest halved copy of the design that still covers its drawn size.
  private level(design: LoadedImage, drawnWidth: number, drawnHeight: number): Level {
    let chain = this.levels.get(design.source);
    if (!chain) {
      chain = [{ source: design.source, width: design.width, height: design.height }];
      this.levels.set(design.source, chain);
    }
    for (;;) {
      const last = chain[chain.length - 1]!;
      const w = Math.floor(last.width / 2);
      const h = Math.floor(last.height / 2);
      if (w < Math.max(MIN_LEVEL, drawnWidth) || h < Math.max(MIN_LEVEL, drawnHeight)) break;
      const next = this.surfaces(w, h);
      next.ctx.drawImage(last.source, 0, 0, w, h);
      chain.push({ source: next.source, width: w, height: h });
    }
    for (let i = chain.length - 1; i > 0; i--) {
      const l = chain[i]!;
      if (l.width >= drawnWidth && l.height >= drawnHeight) return l;
    }
    return chain[0]!;
  }

  private motif(plan: MockupRenderPlan, step: MotifStep, work: RenderSurface, origin: Shift): void {
    const design = this.image(step.url, "design");
    const designSize = { width: design.width, height: design.height };
    const m = motifMatrix(step, design);
    const ctx = work.ctx;
    const drawnWidth = Math.hypot(m.a, m.b) * designSize.width;
    const drawnHeight = Math.hypot(m.c, m.d) * designSize.height;
    const level = this.level(design, drawnWidth, drawnHeight);
    const drawDesign = (target: Ctx) => target.drawImage(level.source, 0, 0, designSize.width, designSize.height);
    const map = step.displace ? this.cache.get(step.displace.url, "layer") : null;
    if (!step.displace || !map) {
      ctx.globalCompositeOperation = "source-over";
      setMatrix(ctx, { ...m, e: m.e - origin.x, f: m.f - origin.y });
      drawDesign(ctx);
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
      drawDesign(designSurface.ctx);
      reset(designSurface.ctx);

      mapSurface.ctx.fillStyle = "rgb(128, 128, 128)";
      mapSurface.ctx.fillRect(0, 0, bw, bh);
      // The map lies exactly over the garment photo: its stretched copy, shifted by the box.
      mapSurface.ctx.drawImage(this.viewed(map, plan), -box.x0, -box.y0);

      const shifted = displacePixels(
        designSurface.readPixels(0, 0, bw, bh),
        mapSurface.readPixels(0, 0, bw, bh),
        step.displace.strengthPx,
      );
      designSurface.writePixels(shifted, 0, 0);
      reset(ctx);
      ctx.drawImage(designSurface.source, box.x0 - origin.x, box.y0 - origin.y);
    } finally {
      designSurface.dispose();
      mapSurface?.dispose();
    }
  }
}

type MotifStep = Extract<RenderStep, { kind: "motif" }>;

interface Shift {
  x: number;
  y: number;
}

const NO_SHIFT: Shift = { x: 0, y: 0 };

// Design pixels to output pixels, after the checks of the placement.
function motifMatrix(step: MotifStep, design: Size): AffineMatrix {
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
  return multiply(
    multiply(step.mmMatrix, translate(x, offsetTopMm)),
    scale(widthMm / designSize.width, heightMm / designSize.height),
  );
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
