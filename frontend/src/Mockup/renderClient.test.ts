import { describe, expect, it, vi } from "vitest";
import { buildMockupPlan } from "./plan";
import { MockupRenderClient, type RenderRunner, type WorkerLike } from "./renderClient";
import { MockupRenderer } from "./renderer";
import { LayerImageCache } from "./imageCache";
import { fakeBitmap, fakeNet, recordingSurfaces } from "./testFakes";
import { input } from "./testTemplates";
import { createRenderHost } from "./worker/host";
import type { FromWorker } from "./worker/protocol";

function fakeWorker() {
  const posted: Record<string, unknown>[] = [];
  const worker: WorkerLike & { posted: typeof posted; answer(data: unknown): void; terminated: boolean } = {
    posted,
    terminated: false,
    onmessage: null,
    onerror: null,
    onmessageerror: null,
    postMessage(m) {
      posted.push(m as Record<string, unknown>);
    },
    terminate() {
      worker.terminated = true;
    },
    answer(data) {
      worker.onmessage?.({ data } as MessageEvent);
    },
  };
  return worker;
}

function localRunner(): RenderRunner & { bitmaps: ImageBitmap[] } {
  const bitmaps: ImageBitmap[] = [];
  return {
    bitmaps,
    renderBitmap: vi.fn(async () => {
      const b = fakeBitmap(1, 1, "local");
      bitmaps.push(b);
      return b;
    }),
    renderBlob: vi.fn(async () => new Blob(["x"], { type: "image/png" })),
    invalidate: vi.fn(),
    dispose: vi.fn(),
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("MockupRenderClient", () => {
  it("sends renders to the worker and matches answers by id", async () => {
    const worker = fakeWorker();
    const client = new MockupRenderClient({ workerFactory: () => worker, createRunner: localRunner });
    expect(client.mode).toBe("worker");
    const a = client.render(input(), { scale: 0.5 });
    const b = client.render(input(), { scale: 0.25 });
    expect(worker.posted.map((m) => [m.type, m.id])).toEqual([["render", 1], ["render", 2]]);
    const bmB = fakeBitmap();
    const bmA = fakeBitmap();
    worker.answer({ type: "bitmap", id: 2, bitmap: bmB });
    worker.answer({ type: "bitmap", id: 1, bitmap: bmA });
    expect(await a).toBe(bmA);
    expect(await b).toBe(bmB);
  });

  it("repeats a request on the page when the worker cannot draw, and stays there", async () => {
    const worker = fakeWorker();
    const runner = localRunner();
    const client = new MockupRenderClient({ workerFactory: () => worker, createRunner: () => runner });
    const first = client.render(input());
    worker.answer({ type: "error", id: 1, code: "canvas-unavailable", message: "no canvas" });
    expect(await first).toBe(runner.bitmaps[0]);
    expect(worker.terminated).toBe(true);
    expect(client.mode).toBe("main");
    await client.render(input());
    expect(worker.posted).toHaveLength(1);
    expect(runner.renderBitmap).toHaveBeenCalledTimes(2);
  });

  it.each([
    { name: "worker error event", fail: (w: ReturnType<typeof fakeWorker>) => w.onerror?.(new Event("error") as ErrorEvent) },
    { name: "undecodable message", fail: (w: ReturnType<typeof fakeWorker>) => w.onmessageerror?.({} as MessageEvent) },
  ])("moves pending requests to the page on a $name", async ({ fail }) => {
    const worker = fakeWorker();
    const runner = localRunner();
    const client = new MockupRenderClient({ workerFactory: () => worker, createRunner: () => runner });
    const pending = [client.render(input()), client.toBlob(input())];
    fail(worker);
    const [bitmap, blob] = await Promise.all(pending);
    expect(bitmap).toBe(runner.bitmaps[0]);
    expect(blob).toBeInstanceOf(Blob);
  });

  it("runs on the page when no worker can be made", async () => {
    const runner = localRunner();
    const client = new MockupRenderClient({
      workerFactory: () => {
        throw new Error("no workers here");
      },
      createRunner: () => runner,
    });
    expect(client.mode).toBe("main");
    expect(await client.render(input())).toBe(runner.bitmaps[0]);
  });

  it("cancels an aborted request at once and closes its bitmap when it still arrives", async () => {
    const worker = fakeWorker();
    const client = new MockupRenderClient({ workerFactory: () => worker, createRunner: localRunner });
    const controller = new AbortController();
    const p = client.render(input(), { signal: controller.signal });
    controller.abort();
    await expect(p).rejects.toMatchObject({ code: "aborted" });
    expect(worker.posted.at(-1)).toEqual({ type: "cancel", id: 1 });
    const late = fakeBitmap();
    worker.answer({ type: "bitmap", id: 1, bitmap: late });
    expect(late.close).toHaveBeenCalled();
  });

  it.each([
    { name: "blob for a bitmap request", job: "render", answer: { type: "blob", id: 1, blob: new Blob([]) }, msg: "Unexpected blob result for a bitmap request" },
    { name: "bitmap for an export", job: "export", answer: { type: "bitmap", id: 1, bitmap: fakeBitmap() }, msg: "Unexpected bitmap result for an export request" },
    { name: "engine error", job: "render", answer: { type: "error", id: 1, code: "design-load-failed", message: "gone" }, msg: "gone" },
  ])("rejects a $name", async ({ job, answer, msg }) => {
    const worker = fakeWorker();
    const client = new MockupRenderClient({ workerFactory: () => worker, createRunner: localRunner });
    const p = job === "render" ? client.render(input()) : client.toBlob(input());
    worker.answer(answer);
    await expect(p).rejects.toMatchObject({ message: msg });
  });

  it("drops malformed answers and keeps waiting", async () => {
    const worker = fakeWorker();
    const client = new MockupRenderClient({ workerFactory: () => worker, createRunner: localRunner });
    const p = client.render(input());
    worker.answer({ type: "bitmap", id: 1.5, bitmap: fakeBitmap() });
    worker.answer({ type: "error", id: 1, code: "no-such-code", message: "x" });
    worker.answer({ type: "bitmap", id: 1, bitmap: "not an object" });
    const bm = fakeBitmap();
    worker.answer({ type: "bitmap", id: 1, bitmap: bm });
    expect(await p).toBe(bm);
  });

  it("rejects plan errors and bad quality before sending anything", async () => {
    const worker = fakeWorker();
    const client = new MockupRenderClient({ workerFactory: () => worker, createRunner: localRunner });
    await expect(client.toBlob(input(), "image/jpeg", 1.5)).rejects.toMatchObject({
      code: "invalid-input",
      message: "quality must be a number between 0 and 1",
    });
    await expect(client.render(input({ colorId: "navy" }))).rejects.toMatchObject({ code: "invalid-input" });
    expect(worker.posted).toEqual([]);
  });

  it("exports jpeg over white and sends the quality", () => {
    const worker = fakeWorker();
    const client = new MockupRenderClient({ workerFactory: () => worker, createRunner: localRunner });
    void client.toBlob(input(), "image/jpeg", 0.8);
    const sent = worker.posted[0] as { plan: { steps: unknown[] }; quality: number; mime: string };
    expect(sent.mime).toBe("image/jpeg");
    expect(sent.quality).toBe(0.8);
    expect(sent.plan.steps[0]).toEqual({ kind: "background", fill: { type: "color", color: "white" } });
  });

  it("rejects pending requests with disposed and refuses new ones", async () => {
    const worker = fakeWorker();
    const runner = localRunner();
    const client = new MockupRenderClient({ workerFactory: () => worker, createRunner: () => runner });
    const p = client.render(input());
    client.dispose();
    await expect(p).rejects.toMatchObject({ code: "disposed", message: "Renderer was disposed" });
    await expect(client.render(input())).rejects.toMatchObject({ code: "disposed" });
    expect(worker.terminated).toBe(true);
  });
});

describe("render worker host", () => {
  function host() {
    const net = fakeNet();
    const surfaces = recordingSurfaces();
    const renderer = new MockupRenderer(surfaces.factory, new LayerImageCache({ fetch: net.fetch, decode: net.decode }));
    const posted: { message: FromWorker; transfer?: Transferable[] }[] = [];
    const h = createRenderHost(renderer, (message, transfer) => posted.push({ message, transfer }));
    return { h, posted, net };
  }
  const plan = buildMockupPlan(input(), { scale: 0.25 });

  it("answers a render with a moved bitmap and an export with a blob", async () => {
    const { h, posted } = host();
    h.handle({ type: "render", id: 7, plan });
    h.handle({ type: "export", id: 8, plan, mime: "image/png", quality: null });
    for (let i = 0; i < 30 && posted.length < 2; i++) await flush();
    expect(posted.map((p) => [p.message.type, p.message.id])).toEqual([["bitmap", 7], ["blob", 8]]);
    const first = posted[0]!.message;
    expect(posted[0]!.transfer).toEqual([first.type === "bitmap" ? first.bitmap : null]);
  });

  it.each([
    { name: "fractional id", msg: { type: "render", id: 1.5, plan } },
    { name: "webp export", msg: { type: "export", id: 2, plan, mime: "image/webp", quality: null } },
    { name: "plan without steps", msg: { type: "render", id: 3, plan: { output: {}, view: {} } } },
    { name: "unknown type", msg: { type: "paint", id: 4 } },
  ])("ignores a $name without reply", async ({ msg }) => {
    const { h, posted, net } = host();
    h.handle(msg);
    await flush();
    await flush();
    expect(posted).toEqual([]);
    expect(net.fetched).toEqual([]);
  });

  it("stays silent for a cancelled render and answers disposed after dispose", async () => {
    const { h, posted, net } = host();
    net.hold();
    h.handle({ type: "render", id: 1, plan });
    h.handle({ type: "cancel", id: 1 });
    net.release();
    for (let i = 0; i < 10; i++) await flush();
    expect(posted).toEqual([]);
    h.handle({ type: "dispose" });
    h.handle({ type: "render", id: 2, plan });
    for (let i = 0; i < 10 && posted.length === 0; i++) await flush();
    expect(posted.map((p) => p.message)).toEqual([{ type: "error", id: 2, code: "disposed", message: "Renderer was disposed" }]);
  });

  it("reports failures with their code", async () => {
    const { h, posted } = host();
    h.handle({ type: "render", id: 5, plan: { ...plan, output: { width: 5000, height: 10 } } });
    for (let i = 0; i < 10 && posted.length === 0; i++) await flush();
    expect(posted[0]?.message).toMatchObject({ type: "error", id: 5, code: "invalid-input" });
  });
});
