import { afterEach, describe, expect, it, vi } from "vitest";
import { MockupEngineError } from "./errors";
import { LayerImageCache } from "./imageCache";
import { buildMockupPlan } from "./plan";
import { MockupRenderer } from "./renderer";
import { fakeNet, recordingSurfaces } from "./testFakes";
import { garment, input } from "./testTemplates";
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
    await renderer.renderBitmap(plan({ background: { kind: "template" }, designUrl: null }));
    const summary = surfaces.calls
      .filter((c) => c.surface < 2)
      .map((c) => `${c.surface}:${c.op}:${c.composite}:${c.what}`);
    expect(summary).toEqual([
      "0:clearRect:source-over:",
      "0:drawImage:source-over:c/scene.png",
      "1:fillRect:source-over:#ffffff",
      "1:drawImage:soft-light:c/texture.png",
      "1:drawImage:multiply:a/shade.png",
      "1:drawImage:screen:a/light.png",
      "1:drawImage:destination-in:a/mask.png",
      "0:drawImage:source-over:surface1",
    ]);
    // Output and work surfaces are released; the stretched layers stay for the next render.
    for (const s of surfaces.made) expect(s.disposed).toBe(s.holds === undefined);
  });

  it("redraws only the design's box over the garment drawn without it", async () => {
    const { renderer, surfaces } = setup();
    await renderer.renderBitmap(plan());
    // The garment without the design comes first, on surfaces 0 and 1; it is kept.
    expect(surfaces.made[0]!.disposed).toBe(false);
    const copy = surfaces.calls.find((c) => c.op === "drawImage" && c.what === "surface0")!;
    const main = copy.surface;
    const after = surfaces.calls.slice(surfaces.calls.indexOf(copy) + 1).filter((c) => c.surface >= main);
    const work = after.find((c) => c.surface !== main && c.op === "fillRect")!.surface;
    const named = (c: (typeof after)[number]) => `${c.surface === main ? "main" : c.surface === work ? "work" : "tmp"}:${c.op}:${c.composite}:${c.what}`;
    // 280 mm at 0.6 px/mm from x 216 and y 201, padded by 8 px.
    expect(after.filter((c) => c.op === "clip").map(named)).toEqual(["main:clip:source-over:208,193,184,184"]);
    // The garment of the box is drawn on a surface of the box's size.
    expect(surfaces.made[work]).toMatchObject({ width: 184, height: 184 });
    expect(after.filter((c) => c.surface === main || c.surface === work).filter((c) => c.op !== "clip").map(named)).toEqual([
      "main:clearRect:source-over:",
      "work:fillRect:source-over:#ffffff",
      "work:drawImage:soft-light:c/texture.png",
      "work:drawImage:source-over:vxfile://d/motiv.png",
      "work:drawImage:multiply:a/shade.png",
      "work:drawImage:screen:a/light.png",
      "work:drawImage:destination-in:a/mask.png",
      `main:drawImage:source-over:surface${work}`,
    ]);
    // Another colour draws the garment again; the same colour with another placement does not.
    const before = surfaces.made.length;
    await renderer.renderBitmap(plan({ placement: { widthMm: 250, offsetTopMm: 60, offsetCenterMm: 0 } }));
    expect(surfaces.made.length - before).toBe(4);
    await renderer.renderBitmap(plan({ colorId: "schwarz", garment: garment("schwarz", "#111111") }));
    expect(surfaces.made[0]!.disposed).toBe(true);
  });

  describe("yields between steps", () => {
    afterEach(() => vi.restoreAllMocks());
    // A yield is a message to the renderer's own port; steps that run
    // quickly follow one another without one.
    it.each([
      { name: "quick steps", msPerLook: 0, yields: 0 },
      { name: "steps of 10 ms each", msPerLook: 10, yields: 6 },
    ])("$name: $yields yields", async ({ msPerLook, yields }) => {
      const { renderer } = setup();
      const p = plan({ designUrl: null });
      await renderer.renderBitmap(p);
      let clock = 0;
      vi.spyOn(performance, "now").mockImplementation(() => (clock += msPerLook));
      const port = Object.getPrototypeOf(new MessageChannel().port1) as MessagePort;
      const sent = vi.spyOn(port, "postMessage");
      await renderer.renderBitmap(p);
      expect(sent).toHaveBeenCalledTimes(yields);
    });
  });

  it("stretches each layer once while view and output stay, and draws a large design from a halved copy", async () => {
    const net = fakeNet({ size: (url) => (url === "vxfile://d/motiv.png" ? [4000, 4000] : [240, 300]) });
    const { renderer, surfaces } = setup(net);
    await renderer.renderBitmap(plan());
    const first = surfaces.made.length;
    await renderer.renderBitmap(plan({ placement: { widthMm: 270, offsetTopMm: 60, offsetCenterMm: 0 } }));
    // The second render makes only its two output and two displacement surfaces.
    expect(surfaces.made.length - first).toBe(4);
    // 280 mm are about 168 px: halved down to 250 px, the smallest copy still as wide.
    const levels = surfaces.made.filter((s) => s.holds === "vxfile://d/motiv.png" && s.width === s.height).map((s) => s.width);
    expect(levels).toEqual(expect.arrayContaining([2000, 1000, 500, 250]));
    expect(levels).not.toContain(125);
    const designDraws = surfaces.calls.filter((c) => c.what === "vxfile://d/motiv.png" && c.surface >= first);
    expect(designDraws.length).toBeGreaterThan(0);
    await renderer.renderBitmap(plan({ output: { width: 1000, height: 1250 } }));
    // Another output size stretches the layers again.
    expect(surfaces.made.length - first - 4).toBeGreaterThan(4);
  });

  it("puts the displaced design into the padded box around it", async () => {
    const { renderer, surfaces } = setup();
    const p = plan();
    await renderer.renderBitmap(p);
    // The design surface is the first surface the design is drawn into; the map surface follows it.
    const into = surfaces.calls.find((c) => c.what === "vxfile://d/motiv.png" && c.surface >= 2)!;
    const box = surfaces.made[into.surface]!;
    const motif = p.steps.find((s) => s.kind === "motif");
    if (motif?.kind !== "motif" || !motif.displace) throw new Error("no displaced motif");
    const pad = Math.ceil(motif.displace.strengthPx) + 2;
    // 280 mm at 0.6 px/mm is 168 px (x 216 to 384), with the pad on both sides.
    expect(pad).toBe(8);
    expect(box.width).toBe(184);
    expect(surfaces.made[into.surface + 1]).toMatchObject({ width: box.width, height: box.height });
  });

  it("draws nothing for a displaced design wholly outside the output", async () => {
    const { renderer, surfaces } = setup();
    await renderer.renderBitmap(plan({ placement: { widthMm: 50, offsetTopMm: 0, offsetCenterMm: 5000 } }));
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
