import { describe, expect, it } from "vitest";
import { MockupEngineError } from "./errors";
import { LayerImageCache } from "./imageCache";
import { buildMockupPlan } from "./plan";
import { MockupRenderer } from "./renderer";
import { fakeNet, recordingSurfaces } from "./testFakes";
import { input } from "./testTemplates";
import type { MockupRenderPlan } from "./types";

function setup(net = fakeNet()) {
  const cache = new LayerImageCache({ fetch: net.fetch, decode: net.decode });
  const surfaces = recordingSurfaces();
  return { net, cache, surfaces, renderer: new MockupRenderer(surfaces.factory, cache) };
}

async function codeOf(p: Promise<unknown>): Promise<string> {
  try {
    await p;
    return "resolved";
  } catch (err) {
    expect(err).toBeInstanceOf(MockupEngineError);
    return (err as MockupEngineError).code;
  }
}

const plan = (over = {}, scale = 0.5) => buildMockupPlan(input(over), { scale });

describe("MockupRenderer", () => {
  it("draws the garment layers in order and then the garment over the background", async () => {
    const { renderer, surfaces } = setup();
    await renderer.renderBitmap(plan({ background: { kind: "template" } }));
    const summary = surfaces.calls
      .filter((c) => c.surface < 2)
      .map((c) => `${c.surface}:${c.op}:${c.composite}:${c.what}`);
    expect(summary).toEqual([
      "0:clearRect:source-over:",
      "0:drawImage:source-over:c/scene.png",
      "1:fillRect:source-over:#ffffff",
      "1:drawImage:soft-light:c/texture.png",
      "1:drawImage:source-over:surface2",
      "1:drawImage:multiply:a/shade.png",
      "1:drawImage:screen:a/light.png",
      "1:drawImage:destination-in:a/mask.png",
      "0:drawImage:source-over:surface1",
    ]);
    expect(surfaces.made.every((s) => s.disposed)).toBe(true);
  });

  it("puts the displaced design into the padded box around it", async () => {
    const { renderer, surfaces } = setup();
    const p = plan();
    await renderer.renderBitmap(p);
    // Design surface and map surface are the third and fourth made.
    const box = surfaces.made[2]!;
    const motif = p.steps.find((s) => s.kind === "motif");
    if (motif?.kind !== "motif" || !motif.displace) throw new Error("no displaced motif");
    const pad = Math.ceil(motif.displace.strengthPx) + 2;
    // 280 mm at 0.6 px/mm is 168 px (x 216 to 384), with the pad on both sides.
    expect(pad).toBe(8);
    expect(box.width).toBe(184);
    expect(surfaces.made[3]).toMatchObject({ width: box.width, height: box.height });
  });

  it("draws nothing for a displaced design wholly outside the output", async () => {
    const { renderer, surfaces } = setup();
    await renderer.renderBitmap(plan({ placement: { widthMm: 50, offsetTopMm: 0, offsetCenterMm: 5000 } }));
    expect(surfaces.made).toHaveLength(2);
    expect(surfaces.calls.some((c) => c.what === "vxfile://d/motiv.png")).toBe(false);
  });

  it.each([
    { width: 3000, height: 3750, code: "resolved" },
    { width: 3001, height: 100, code: "invalid-input" },
    { width: 100, height: 3751, code: "invalid-input" },
  ])("output $width×$height: $code", async ({ width, height, code }) => {
    const { renderer, net } = setup();
    const p: MockupRenderPlan = { ...plan(), output: { width, height } };
    expect(await codeOf(renderer.renderBitmap(p))).toBe(code);
    if (code !== "resolved") expect(net.fetched).toEqual([]);
  });

  it("ends a request cancelled during loading, keeps the images for the next", async () => {
    const { renderer, net, cache } = setup();
    net.hold();
    const controller = new AbortController();
    const first = renderer.renderBitmap(plan(), controller.signal);
    await Promise.resolve();
    controller.abort();
    expect(await codeOf(first)).toBe("aborted");
    net.release();
    const fetchedOnce = net.fetched.length;
    await new Promise((r) => setTimeout(r, 0));
    expect(cache.size).toBe(plan().assets.length);
    expect(await codeOf(renderer.renderBitmap(plan()))).toBe("resolved");
    expect(net.fetched.length).toBe(fetchedOnce);
  });

  it("applies an invalidate sent during a render only after it", async () => {
    const { renderer, cache, net } = setup();
    net.hold();
    const running = renderer.renderBitmap(plan());
    await Promise.resolve();
    renderer.invalidate(null);
    net.release();
    await running;
    expect(cache.size).toBe(0);
    await renderer.renderBitmap(plan());
    expect(cache.size).toBe(plan().assets.length);
  });

  it("reports a missing layer as layer-load-failed and fetches it again next time", async () => {
    const net = fakeNet({ status: { "a/shade.png": 404 } });
    const { renderer } = setup(net);
    let caught: unknown;
    await renderer.renderBitmap(plan()).catch((e: unknown) => (caught = e));
    expect(caught).toMatchObject({ code: "layer-load-failed", message: "Could not load layer image: HTTP 404 for a/shade.png" });
    await renderer.renderBitmap(plan()).catch(() => undefined);
    expect(net.fetched.filter((u) => u === "a/shade.png")).toHaveLength(2);
  });

  it("answers disposed for requests after dispose", async () => {
    const { renderer } = setup();
    renderer.dispose();
    expect(await codeOf(renderer.renderBitmap(plan()))).toBe("disposed");
  });
});

describe("LayerImageCache", () => {
  it("caches the same URL once per role", async () => {
    const net = fakeNet();
    const cache = new LayerImageCache({ fetch: net.fetch, decode: net.decode });
    await cache.load({ url: "x.png", role: "design" });
    await cache.load({ url: "x.png", role: "layer" });
    await cache.load({ url: "x.png", role: "layer" });
    expect(cache.size).toBe(2);
    expect(net.fetched).toEqual(["x.png", "x.png"]);
  });

  it("decodes layers without colour conversion, falling back when refused", async () => {
    const seen: (ImageBitmapOptions | undefined)[] = [];
    const cache = new LayerImageCache({
      fetch: fakeNet().fetch,
      decode: async (_blob, opts) => {
        seen.push(opts);
        if (opts) throw new Error("unsupported");
        return { width: 1, height: 1, close() {} } as ImageBitmap;
      },
    });
    await cache.load({ url: "m.png", role: "layer" });
    await cache.load({ url: "d.png", role: "design" });
    expect(seen).toEqual([{ colorSpaceConversion: "none" }, undefined, undefined]);
  });

  it("trims oldest use first down to its budget, refreshing on a hit", async () => {
    const net = fakeNet({ size: () => [10, 10] });
    const cache = new LayerImageCache({ fetch: net.fetch, decode: net.decode, maxBytes: 800 });
    const a = await cache.load({ url: "a", role: "layer" });
    const b = await cache.load({ url: "b", role: "layer" });
    await cache.load({ url: "c", role: "layer" });
    await cache.load({ url: "a", role: "layer" });
    cache.trim();
    expect(cache.cachedBytes).toBe(800);
    expect(cache.get("b", "layer")).toBeNull();
    expect(cache.get("a", "layer")).not.toBeNull();
    expect((b.source as unknown as { close: { mock: unknown[] } }).close).toHaveBeenCalled();
    expect((a.source as unknown as { close: () => void }).close).not.toHaveBeenCalled();
  });

  it("closes an image that arrives after its entry was dropped", async () => {
    const net = fakeNet();
    const cache = new LayerImageCache({ fetch: net.fetch, decode: net.decode });
    net.hold();
    const loading = cache.load({ url: "late.png", role: "layer" });
    cache.invalidate("late.png");
    net.release();
    await expect(loading).rejects.toMatchObject({ code: "disposed", message: "Image was discarded while loading" });
    cache.dispose();
    await expect(cache.load({ url: "x", role: "layer" })).rejects.toMatchObject({ code: "disposed" });
  });
});
