// The page's way to the renderer: prefers the module worker, and moves to a
// renderer on the page's own thread when no worker can be made or the worker
// fails, without the caller noticing.
import {
  DISPOSED_MESSAGE,
  MockupEngineError,
  abortedError,
  isAbortError,
  wrapMockupError,
} from "./errors";
import { buildMockupPlan } from "./plan";
import { MockupRenderer } from "./renderer";
import type { MockupInput, MockupRenderPlan } from "./types";
import { readFromWorker, type ExportMime, type ToWorker } from "./worker/protocol";

export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
}

export interface RenderRunner {
  renderBitmap(plan: MockupRenderPlan, signal?: AbortSignal): Promise<ImageBitmap>;
  renderBlob(plan: MockupRenderPlan, mime: string, quality: number | null, signal?: AbortSignal): Promise<Blob>;
  invalidate(url?: string | null): void;
  dispose(): void;
}

export interface RenderClientOptions {
  workerFactory?: () => WorkerLike | null;
  createRunner?: () => RenderRunner;
}

type Job =
  | { kind: "bitmap"; plan: MockupRenderPlan }
  | { kind: "blob"; plan: MockupRenderPlan; mime: ExportMime; quality: number | null };

interface Pending {
  id: number;
  job: Job;
  resolve(value: ImageBitmap | Blob): void;
  reject(err: unknown): void;
  controller: AbortController;
  detach(): void;
}

function canRenderOffThread(): boolean {
  if (typeof Worker === "undefined" || typeof createImageBitmap === "undefined") return false;
  if (typeof OffscreenCanvas === "undefined") return false;
  try {
    return new OffscreenCanvas(1, 1).getContext("2d") !== null;
  } catch {
    return false;
  }
}

export function defaultWorkerFactory(): WorkerLike | null {
  if (!canRenderOffThread()) return null;
  try {
    return new Worker(new URL("./worker/renderWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
}

export class MockupRenderClient {
  private worker: WorkerLike | null = null;
  private local: RenderRunner | null = null;
  private readonly createRunner: () => RenderRunner;
  private readonly pending = new Map<number, Pending>();
  private nextId = 1;
  private disposed = false;

  constructor(options: RenderClientOptions = {}) {
    this.createRunner = options.createRunner ?? (() => new MockupRenderer());
    let worker: WorkerLike | null = null;
    try {
      worker = (options.workerFactory ?? defaultWorkerFactory)();
    } catch {
      worker = null;
    }
    if (worker) this.attach(worker);
  }

  get mode(): "worker" | "main" {
    return this.worker ? "worker" : "main";
  }

  render(input: MockupInput, options: { scale?: number; signal?: AbortSignal } = {}): Promise<ImageBitmap> {
    const makeJob = (): Job => ({
      kind: "bitmap",
      plan: buildMockupPlan(input, { scale: options.scale ?? 1, opaque: false }),
    });
    return this.start(makeJob, options.signal) as Promise<ImageBitmap>;
  }

  toBlob(
    input: MockupInput,
    mime: ExportMime = "image/png",
    quality?: number | null,
    options: { signal?: AbortSignal } = {},
  ): Promise<Blob> {
    return this.start(() => {
      if (quality != null && !(Number.isFinite(quality) && quality >= 0 && quality <= 1)) {
        throw new MockupEngineError("invalid-input", "quality must be a number between 0 and 1");
      }
      const plan = buildMockupPlan(input, { scale: 1, opaque: mime === "image/jpeg" });
      return { kind: "blob", plan, mime, quality: quality ?? null };
    }, options.signal) as Promise<Blob>;
  }

  invalidate(url?: string | null): void {
    if (this.disposed) return;
    if (this.worker) {
      try {
        this.worker.postMessage({ type: "invalidate", url: url ?? null } satisfies ToWorker);
      } catch {
        // the worker is gone; the fail-over will follow with its next request
      }
    }
    this.local?.invalidate(url ?? null);
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    const worker = this.worker;
    this.detachWorker();
    worker?.terminate();
    const pending = [...this.pending.values()];
    this.pending.clear();
    for (const p of pending) {
      p.detach();
      p.controller.abort();
      p.reject(new MockupEngineError("disposed", DISPOSED_MESSAGE));
    }
    this.local?.dispose();
    this.local = null;
  }

  private start(makeJob: () => Job, signal: AbortSignal | undefined): Promise<ImageBitmap | Blob> {
    if (this.disposed) return Promise.reject(new MockupEngineError("disposed", DISPOSED_MESSAGE));
    if (signal?.aborted) return Promise.reject(abortedError());
    let job: Job;
    try {
      job = makeJob();
    } catch (err) {
      return Promise.reject(wrapMockupError(err, "invalid-input"));
    }
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      const controller = new AbortController();
      const onAbort = () => {
        if (this.pending.get(id) !== entry) return;
        this.pending.delete(id);
        controller.abort();
        if (this.worker) {
          try {
            this.worker.postMessage({ type: "cancel", id } satisfies ToWorker);
          } catch {
            // nothing to cancel once the worker is gone
          }
        }
        reject(abortedError());
      };
      const entry: Pending = {
        id,
        job,
        resolve,
        reject,
        controller,
        detach: () => signal?.removeEventListener("abort", onAbort),
      };
      signal?.addEventListener("abort", onAbort, { once: true });
      this.pending.set(id, entry);
      this.dispatch(entry);
    });
  }

  private dispatch(entry: Pending): void {
    if (!this.worker) {
      this.runLocally(entry);
      return;
    }
    const { job, id } = entry;
    const message: ToWorker =
      job.kind === "bitmap"
        ? { type: "render", id, plan: job.plan }
        : { type: "export", id, plan: job.plan, mime: job.mime, quality: job.quality };
    try {
      this.worker.postMessage(message);
    } catch {
      this.failOver();
    }
  }

  private attach(worker: WorkerLike): void {
    this.worker = worker;
    worker.onmessage = (event) => {
      if (this.worker === worker) this.onAnswer(event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      if (this.worker === worker) this.failOver();
    };
    worker.onmessageerror = () => {
      if (this.worker === worker) this.failOver();
    };
  }

  private detachWorker(): void {
    const worker = this.worker;
    if (!worker) return;
    worker.onmessage = null;
    worker.onerror = null;
    worker.onmessageerror = null;
    this.worker = null;
  }

  private failOver(): void {
    const worker = this.worker;
    if (!worker) return;
    this.detachWorker();
    worker.terminate();
    for (const entry of [...this.pending.values()]) this.runLocally(entry);
  }

  private settle(entry: Pending): boolean {
    if (this.pending.get(entry.id) !== entry) return false;
    this.pending.delete(entry.id);
    entry.detach();
    return true;
  }

  private runLocally(entry: Pending): void {
    if (!this.local) this.local = this.createRunner();
    const { job, controller } = entry;
    const run: Promise<ImageBitmap | Blob> =
      job.kind === "bitmap"
        ? this.local.renderBitmap(job.plan, controller.signal)
        : this.local.renderBlob(job.plan, job.mime, job.quality, controller.signal);
    run.then(
      (result) => {
        if (this.settle(entry)) entry.resolve(result);
        else if (job.kind === "bitmap") (result as ImageBitmap).close();
      },
      (err: unknown) => {
        if (!this.settle(entry)) return;
        entry.reject(isAbortError(err) ? abortedError() : wrapMockupError(err, "worker-failed"));
      },
    );
  }

  private onAnswer(data: unknown): void {
    const answer = readFromWorker(data);
    if (!answer) return;
    const entry = this.pending.get(answer.id);
    if (answer.type === "bitmap" && (!entry || entry.job.kind !== "bitmap")) {
      answer.bitmap.close?.();
      if (entry && this.settle(entry)) {
        entry.reject(new MockupEngineError("worker-failed", "Unexpected bitmap result for an export request"));
      }
      return;
    }
    if (!entry) return;
    if (answer.type === "error" && answer.code === "canvas-unavailable") {
      this.failOver();
      return;
    }
    this.settle(entry);
    switch (answer.type) {
      case "bitmap":
        entry.resolve(answer.bitmap);
        return;
      case "blob":
        if (entry.job.kind === "blob") entry.resolve(answer.blob);
        else entry.reject(new MockupEngineError("worker-failed", "Unexpected blob result for a bitmap request"));
        return;
      case "error":
        entry.reject(new MockupEngineError(answer.code, answer.message));
        return;
    }
  }
}
