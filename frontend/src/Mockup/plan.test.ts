import { describe, expect, it } from "vitest";
import { MockupEngineError } from "./errors";
import { apply } from "./matrix";
import { buildMockupPlan, frameMatrix, outputSize, pickMockupVariant, printAreaFrame } from "./plan";
import { darkShot, garment, input, lightShot, teeTemplate } from "./testTemplates";
import type { MockupTemplate, RenderStep } from "./types";

function codeOf(fn: () => unknown): string | null {
  try {
    fn();
    return null;
  } catch (err) {
    expect(err).toBeInstanceOf(MockupEngineError);
    return (err as MockupEngineError).code;
  }
}

// A grey whose linear luminance is just below / at a threshold, found by search.
function greyWithLuminance(target: number, below: boolean): string {
  const lum = (v: number) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  let v = 0;
  while (lum(v + 1) < target) v++;
  const pick = below ? v : v + 1;
  const h = pick.toString(16).padStart(2, "0");
  return `#${h}${h}${h}`;
}

describe("print-area mapping", () => {
  const area = { width: 300, height: 400 };
  const cases: { name: string; quad: { x: number; y: number }[]; mm: { x: number; y: number }; px: { x: number; y: number } }[] = [
    {
      name: "axis-aligned quad: one px/mm from the top edge",
      quad: [{ x: 100, y: 50 }, { x: 400, y: 50 }, { x: 400, y: 450 }, { x: 100, y: 450 }],
      mm: { x: 150, y: 200 },
      px: { x: 250, y: 250 },
    },
    {
      name: "scale comes from the top edge alone, left edge length ignored",
      quad: [{ x: 0, y: 0 }, { x: 600, y: 0 }, { x: 600, y: 100 }, { x: 0, y: 100 }],
      mm: { x: 10, y: 10 },
      px: { x: 20, y: 20 },
    },
    {
      name: "rotated quad maps along its edges",
      quad: [{ x: 0, y: 0 }, { x: 0, y: 300 }, { x: -400, y: 300 }, { x: -400, y: 0 }],
      mm: { x: 100, y: 50 },
      px: { x: -50, y: 100 },
    },
    {
      name: "bottom-right corner does not shape the mapping",
      quad: [{ x: 10, y: 10 }, { x: 310, y: 10 }, { x: 999, y: 999 }, { x: 10, y: 410 }],
      mm: { x: 300, y: 400 },
      px: { x: 310, y: 410 },
    },
  ];
  it.each(cases)("$name", ({ quad, mm, px }) => {
    const p = apply(frameMatrix(printAreaFrame(quad, area)), mm);
    expect(p.x).toBeCloseTo(px.x, 9);
    expect(p.y).toBeCloseTo(px.y, 9);
  });

  const bad: { name: string; quad: { x: number; y: number }[]; mm?: { width: number; height: number }; code: string }[] = [
    {
      name: "mirrored corner order",
      quad: [{ x: 0, y: 0 }, { x: 0, y: 100 }, { x: 100, y: 100 }, { x: 100, y: 0 }],
      code: "invalid-quad",
    },
    {
      name: "parallel edges",
      quad: [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 300, y: 1 }, { x: 200, y: 1 }],
      code: "invalid-quad",
    },
    { name: "zero-length edge", quad: [{ x: 5, y: 5 }, { x: 5, y: 5 }, { x: 9, y: 9 }, { x: 5, y: 9 }], code: "invalid-quad" },
    { name: "corner not finite", quad: [{ x: NaN, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }], code: "invalid-quad" },
    {
      name: "print area without height",
      quad: [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }],
      mm: { width: 300, height: 0 },
      code: "invalid-input",
    },
  ];
  it.each(bad)("refuses $name", ({ quad, mm, code }) => {
    expect(codeOf(() => printAreaFrame(quad, mm ?? area))).toBe(code);
  });
});

describe("variant choice", () => {
  const threshold = 0.18;
  const lightFirst: MockupTemplate = {
    ...teeTemplate,
    variants: [
      { ...lightShot, colorIds: [] },
      { ...darkShot, colorIds: ["schwarz"] },
      { ...darkShot, colorIds: [] },
    ],
  };
  const cases = [
    { name: "listed colour wins over luminance", tpl: teeTemplate, id: "schwarz", hex: "#ffffff", index: 1, reason: "color-id" },
    { name: "unlisted colour just below 0.18 takes the first dark", tpl: lightFirst, id: "oliv", hex: greyWithLuminance(threshold, true), index: 1, reason: "luminance" },
    { name: "unlisted colour at 0.18 takes the first light", tpl: lightFirst, id: "oliv", hex: greyWithLuminance(threshold, false), index: 0, reason: "luminance" },
  ];
  it.each(cases)("$name", ({ tpl, id, hex, index, reason }) => {
    const picked = pickMockupVariant(tpl, id, garment(id, hex));
    expect(picked.index).toBe(index);
    expect(picked.reason).toBe(reason);
  });

  it("fails with no-variant when no shot of the wanted exposure exists", () => {
    const onlyLight = { ...teeTemplate, variants: [lightShot] };
    expect(() => pickMockupVariant(onlyLight, "navy", garment("navy", "#101830"))).toThrow(
      'Template "tee-front" has no variant for color "navy" and no "dark" variant to fall back to',
    );
  });
});

describe("output size and view", () => {
  it.each([
    { out: { width: 2000, height: 2500 }, scale: 0.5, want: { width: 1000, height: 1250, clamped: false } },
    { out: { width: 4000, height: 4000 }, scale: 1, want: { width: 3000, height: 3000, clamped: true } },
    { out: { width: 1000, height: 5000 }, scale: 1, want: { width: 750, height: 3750, clamped: true } },
    { out: { width: 3, height: 3 }, scale: 0.1, want: { width: 1, height: 1, clamped: false } },
    { out: { width: 1080, height: 1350 }, scale: 0.25, want: { width: 270, height: 338, clamped: false } },
  ])("$out.width×$out.height at $scale", ({ out, scale, want }) => {
    expect(outputSize(out, scale)).toEqual(want);
  });

  it("fits the template canvas whole and centred", () => {
    const plan = buildMockupPlan(input({ output: { width: 1080, height: 1920 } }));
    expect(plan.view).toEqual({ a: 0.9, b: 0, c: 0, d: 0.9, e: 0, f: (1920 - 1350) / 2 });
    const wide = buildMockupPlan(input({ output: { width: 3000, height: 1500 } }));
    expect(wide.view).toEqual({ a: 1, b: 0, c: 0, d: 1, e: 900, f: 0 });
  });
});

describe("plan steps", () => {
  const kinds = (steps: RenderStep[]) => steps.map((s) => (s.kind === "structure" ? `structure:${s.layer}` : s.kind));

  it("orders the layers with their blends, and lists each asset once", () => {
    const plan = buildMockupPlan(input({ garment: garment("weiss", "#f0f0f0", true), background: { kind: "template" } }));
    expect(kinds(plan.steps)).toEqual([
      "background", "fabric", "structure:heather", "structure:texture", "motif", "shade", "light", "mask", "composite",
    ]);
    expect(plan.steps[0]).toEqual({ kind: "background", fill: { type: "image", url: "c/scene.png" } });
    const blends = plan.steps.flatMap((s) => ("blend" in s ? [s.blend] : []));
    expect(blends).toEqual(["soft-light", "soft-light", "multiply", "screen"]);
    expect(plan.assets).toEqual([
      { url: "c/scene.png", role: "background" },
      { url: "c/heather.png", role: "layer" },
      { url: "c/texture.png", role: "layer" },
      { url: "vxfile://d/motiv.png", role: "design" },
      { url: "a/displace.png", role: "layer" },
      { url: "a/shade.png", role: "layer" },
      { url: "a/light.png", role: "layer" },
      { url: "a/mask.png", role: "layer" },
    ]);
  });

  it("leaves out heather for a plain garment, the motif without design, and layers the dark shot lacks", () => {
    const plain = buildMockupPlan(input());
    expect(kinds(plain.steps)).not.toContain("structure:heather");
    const bare = buildMockupPlan(input({ designUrl: null }));
    expect(kinds(bare.steps)).not.toContain("motif");
    expect(bare.assets.some((a) => a.role === "design")).toBe(false);
    const dark = buildMockupPlan(input({ colorId: "schwarz", garment: garment("schwarz", "#111111", true), background: { kind: "template" } }));
    expect(kinds(dark.steps)).toEqual(["background", "fabric", "motif", "shade", "light", "mask", "composite"]);
    expect(dark.steps[0]).toEqual({ kind: "background", fill: { type: "transparent" } });
    expect(dark.exposure).toBe("dark");
  });

  it("places the motif's millimetres on the output through view and frame", () => {
    const plan = buildMockupPlan(input({ output: { width: 600, height: 750 } }));
    const motif = plan.steps.find((s) => s.kind === "motif");
    if (motif?.kind !== "motif") throw new Error("no motif");
    // 360 px top edge over 300 mm: 1.2 px/mm in template pixels, halved by the view.
    expect(apply(motif.mmMatrix, { x: 0, y: 0 })).toEqual({ x: 210, y: 165 });
    const far = apply(motif.mmMatrix, { x: 300, y: 400 });
    expect(far.x).toBeCloseTo(390, 9);
    expect(far.y).toBeCloseTo(405, 9);
  });

  it.each([
    { strength: 0, out: 600, want: null },
    { strength: -3, out: 600, want: null },
    { strength: NaN, out: 600, want: null },
    { strength: 6, out: 600, want: 3 },
    { strength: 6, out: 1200, want: 6 },
  ])("displacement strength $strength at output $out gives $want", ({ strength, out, want }) => {
    const tpl = { ...teeTemplate, displaceStrengthPx: strength };
    const plan = buildMockupPlan(input({ template: tpl, output: { width: out, height: out * 1.25 } }));
    const motif = plan.steps.find((s) => s.kind === "motif");
    if (motif?.kind !== "motif") throw new Error("no motif");
    expect(motif.displace === null ? null : motif.displace.strengthPx).toBe(want);
  });

  it("backs a transparent export with white only when asked to be opaque", () => {
    expect(buildMockupPlan(input(), { opaque: true }).steps[0]).toEqual({ kind: "background", fill: { type: "color", color: "white" } });
    expect(buildMockupPlan(input()).steps[0]).toEqual({ kind: "background", fill: { type: "transparent" } });
    const coloured = buildMockupPlan(input({ background: { kind: "color", hex: "  #AbC " } }), { opaque: true });
    expect(coloured.steps[0]).toEqual({ kind: "background", fill: { type: "color", color: "#AbC" } });
  });

  it.each([
    { name: "scale 0", over: {}, opts: { scale: 0 }, msg: "scale must be a finite number greater than zero" },
    { name: "output height NaN", over: { output: { width: 10, height: NaN } }, opts: {}, msg: "output.height must be a finite number greater than zero" },
    { name: "garment of another colour", over: { colorId: "grau" }, opts: {}, msg: 'garment.id "weiss" does not match colorId "grau"' },
    { name: "bad background hex", over: { background: { kind: "color", hex: "#12" } as const }, opts: {}, msg: 'Invalid hex color: "#12"' },
    { name: "zero design width", over: { placement: { widthMm: 0, offsetTopMm: 0, offsetCenterMm: 0 } }, opts: {}, msg: "placement.widthMm must be a finite number greater than zero" },
    { name: "infinite offset", over: { placement: { widthMm: 10, offsetTopMm: Infinity, offsetCenterMm: 0 } }, opts: {}, msg: "placement offsets must be finite numbers" },
  ])("refuses $name as invalid input", ({ over, opts, msg }) => {
    let caught: unknown;
    try {
      buildMockupPlan(input(over), opts);
    } catch (err) {
      caught = err;
    }
    expect(caught).toBeInstanceOf(MockupEngineError);
    expect((caught as MockupEngineError).code).toBe("invalid-input");
    expect((caught as MockupEngineError).message).toBe(msg);
  });
});
