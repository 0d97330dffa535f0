import { describe, expect, it } from "vitest";
import { colorsBehind, cropResolution, fitImage, layoutSocialTemplate, lowestContrast, zoneHits, type StackEntry } from "./layout";
import { fitTextLayer } from "./fit";
import { wrapText } from "./wrap";
import { parseColor, contrastRatio } from "./color";
import type { LayoutEnv, Measure, SocialDocument, SocialLayer, SocialTemplate, TextLayer } from "./types";

// Every grapheme half as wide as the size: easy widths to reason about.
const mono: Measure = (text, size) => [...text].length * size * 0.5;

const textLayer = (over: Partial<TextLayer> = {}): TextLayer => ({
  type: "text",
  id: "titel",
  slot: "titel",
  rect: { x: 0, y: 0, width: 1000, height: 1000 },
  fontFamily: "Anybody",
  fontWeight: 800,
  sizePx: 40,
  minSizePx: 20,
  lineHeight: 1,
  letterSpacingEm: 0,
  color: "#000000",
  align: "left",
  valign: "top",
  transform: "none",
  maxLines: 3,
  defaultText: "Titel",
  ...over,
});

describe("wrapText", () => {
  it.each([
    ["breaks at blanks, longest line first", "eins zwei drei", 9, ["eins zwei", "drei"]],
    ["keeps a no-break space together", "10\u00A0km weit", 5, ["10\u00A0km", "weit"]],
    ["breaks at a soft hyphen and shows it", "Sommer\u00ADfest", 7, ["Sommer-", "fest"]],
    ["breaks after a hyphen before a word", "Sommer-Fest", 7, ["Sommer-", "Fest"]],
    ["never breaks between two years", "2019–2020 ab", 9, ["2019–2020", "ab"]],
    ["wraps each paragraph on its own", "a\n\nb", 9, ["a", "", "b"]],
    ["cuts a word too long by graphemes", "Donaudampfschiff", 6, ["Donaud", "ampfsc", "hiff"]],
  ])("%s", (_name, text, chars, lines) => {
    expect(wrapText(text, chars * 5, mono, 10).lines).toEqual(lines);
  });

  it("reports a broken word and gives nothing for blank text", () => {
    expect(wrapText("Donaudampfschiff", 30, mono, 10).brokeWord).toBe(true);
    expect(wrapText("zwei Worte", 30, mono, 10).brokeWord).toBe(false);
    expect(wrapText("  \n ", 100, mono, 10).lines).toEqual([]);
  });
});

describe("fitTextLayer", () => {
  it("takes the largest whole size that fits, between the minimum and the size", () => {
    // Ten graphemes fit on one line up to 31 px in a box 155 px wide.
    const layer = textLayer({ rect: { x: 0, y: 0, width: 155, height: 500 }, sizePx: 72, minSizePx: 24, maxLines: 1 });
    const fit = fitTextLayer(layer, "ABCDEFGHIJ", mono);
    expect(fit.sizePx).toBe(31);
    expect(fit.lines).toEqual(["ABCDEFGHIJ"]);
    expect(fit.truncated).toBe(false);
  });

  it("keeps the full size when it fits and sets the line height from it", () => {
    const fit = fitTextLayer(textLayer({ sizePx: 40, lineHeight: 1.25 }), "Hallo", mono);
    expect([fit.sizePx, fit.lineHeightPx]).toEqual([40, 50]);
  });

  it("upper-cases by German rules", () => {
    expect(fitTextLayer(textLayer({ transform: "uppercase" }), "straße", mono).lines).toEqual(["STRASSE"]);
  });

  it("breaks a single long word at the minimum without truncating while the rows suffice", () => {
    const layer = textLayer({ rect: { x: 0, y: 0, width: 60, height: 100 }, sizePx: 20, minSizePx: 10, maxLines: 3 });
    const fit = fitTextLayer(layer, "Donaudampfschiff", mono);
    expect(fit.sizePx).toBe(10);
    expect(fit.lines).toEqual(["Donaudampfsc", "hiff"]);
    expect(fit.truncated).toBe(false);
  });

  it("cuts what does not fit at the minimum behind an ellipsis", () => {
    const layer = textLayer({ rect: { x: 0, y: 0, width: 50, height: 10 }, sizePx: 20, minSizePx: 10, maxLines: 2 });
    const fit = fitTextLayer(layer, "eins zwei, drei vier", mono);
    expect(fit.sizePx).toBe(10);
    expect(fit.lines).toEqual(["eins zwei…"]);
    expect(fit.truncated).toBe(true);
    expect(fit.overflowsHeight).toBe(false);
  });
});

describe("fitImage and resolution", () => {
  it.each([
    // name, rect, image, focal, fit, src, dst
    ["cover centres on the focal point", [0, 0, 100, 100], [400, 200], { x: 100, y: 100 }, "cover", [0, 0, 200, 200], [0, 0, 100, 100]],
    ["cover keeps the window inside the image", [0, 0, 100, 100], [400, 200], { x: 390, y: 100 }, "cover", [200, 0, 200, 200], [0, 0, 100, 100]],
    ["cover without a finite focal point uses the centre", [0, 0, 100, 100], [400, 200], { x: NaN, y: 5 }, "cover", [100, 0, 200, 200], [0, 0, 100, 100]],
    ["contain centres the whole image", [0, 0, 100, 100], [400, 200], null, "contain", [0, 0, 400, 200], [0, 25, 100, 50]],
  ] as const)("%s", (_n, r, img, focal, fit, src, dst) => {
    const crop = fitImage({ x: r[0], y: r[1], width: r[2], height: r[3] }, { width: img[0], height: img[1] }, focal, fit)!;
    expect([crop.src.x, crop.src.y, crop.src.width, crop.src.height]).toEqual(src);
    expect([crop.dst.x, crop.dst.y, crop.dst.width, crop.dst.height]).toEqual(dst);
  });

  it("gives nothing for an empty image or box", () => {
    expect(fitImage({ x: 0, y: 0, width: 0, height: 10 }, { width: 5, height: 5 }, null, "cover")).toBeNull();
    expect(fitImage({ x: 0, y: 0, width: 10, height: 10 }, { width: 0, height: 5 }, null, "cover")).toBeNull();
  });

  it("measures the pixels available against the pixels needed", () => {
    const crop = fitImage({ x: 0, y: 0, width: 936, height: 760 }, { width: 600, height: 400 }, null, "cover")!;
    expect(cropResolution(crop)).toEqual({ sufficient: false, available: 492, needed: 936 });
  });
});

describe("safe zones", () => {
  const canvas = { width: 1080, height: 1920 };
  it.each([
    ["top", { x: 0, y: 0, width: 1080, height: 270 }, { x: 100, y: 200, width: 300, height: 100 }, 70],
    ["bottom", { x: 0, y: 1600, width: 1080, height: 320 }, { x: 100, y: 1500, width: 300, height: 150 }, 50],
    ["left", { x: 0, y: 0, width: 60, height: 1920 }, { x: 40, y: 500, width: 300, height: 100 }, 20],
    ["right", { x: 1000, y: 0, width: 80, height: 1920 }, { x: 900, y: 500, width: 130, height: 100 }, 30],
  ] as const)("measures the depth into a %s zone from its inner edge", (side, zone, box, depth) => {
    expect(zoneHits([box], [zone], canvas).map((h) => [h.side, h.depth])).toEqual([[side, depth]]);
  });

  it("merges several boxes per side and keeps the deepest", () => {
    const zone = { x: 0, y: 0, width: 1080, height: 270 };
    const hits = zoneHits(
      [{ x: 0, y: 250, width: 10, height: 50 }, { x: 0, y: 100, width: 10, height: 50 }, { x: 0, y: 400, width: 10, height: 50 }],
      [zone],
      canvas,
    );
    expect(hits).toHaveLength(1);
    expect(hits[0]?.depth).toBe(170);
  });
});

describe("colorsBehind", () => {
  const box = { x: 10, y: 10, width: 50, height: 20 };
  const white = { type: "solid" as const, color: "#ffffff" };
  const shape = (color: string, opacity: number, rect = { x: 0, y: 0, width: 100, height: 100 }): StackEntry => ({
    kind: "shape",
    rect,
    fill: { type: "solid", color },
    opacity,
  });
  it("takes only a covering opaque shape", () => {
    expect(colorsBehind([shape("#ff0000", 1), shape("#000000", 1)], box, white)).toEqual([parseColor("#000000")]);
  });
  it("mixes a translucent shape with what lies behind it", () => {
    const got = colorsBehind([shape("#000000", 0.5)], box, white)!;
    expect(got.map((c) => Math.round(c.r))).toEqual([128]);
  });
  it("adds what shows beside a shape that covers only part", () => {
    const got = colorsBehind([shape("#000000", 1, { x: 0, y: 0, width: 20, height: 100 })], box, white)!;
    expect(got.map((c) => c.r)).toEqual([0, 255]);
  });
  it("is undetermined over a photo, and skips what does not touch the box", () => {
    expect(colorsBehind([{ kind: "photo", rect: { x: 0, y: 0, width: 100, height: 100 } }], box, white)).toBeNull();
    expect(colorsBehind([{ kind: "photo", rect: { x: 500, y: 500, width: 10, height: 10 } }], box, white)).toEqual([
      parseColor("#fff"),
    ]);
  });
  it("mixes a translucent text colour over the ground", () => {
    const ratio = lowestContrast(parseColor("#00000080")!, [parseColor("#ffffff")!]);
    expect(ratio).toBeCloseTo(contrastRatio(parseColor("#7f7f7f")!, parseColor("#ffffff")!), 1);
  });
});

describe("layoutSocialTemplate", () => {
  const sizes = new Map([["vxfile://bild.jpg", { width: 600, height: 400 }]]);
  const env = (over: Partial<LayoutEnv> = {}): LayoutEnv => ({
    measureFor: () => mono,
    assetUrl: (rel) => `vxfile://${rel}`,
    logoUrl: (v) => `vxasset://logo-${v}.svg`,
    imageSize: (url) => sizes.get(url) ?? null,
    ...over,
  });
  const template = (layers: SocialLayer[], over: Partial<SocialTemplate> = {}): SocialTemplate => ({
    id: "post-test",
    title: "Test",
    format: "post",
    size: { width: 1080, height: 1350 },
    background: { type: "solid", color: "#ffffff" },
    layers,
    safeZones: [],
    gridCrop: null,
    ...over,
  });
  const doc = (over: Partial<SocialDocument> = {}): SocialDocument => ({
    templateId: "post-test",
    format: "post",
    texts: {},
    images: {},
    colorOverrides: {},
    exportFormat: "jpeg",
    ...over,
  });
  const image: SocialLayer = {
    type: "image",
    id: "bild",
    slot: "bild",
    rect: { x: 0, y: 0, width: 936, height: 760 },
    fit: "cover",
    radiusPx: 24,
    required: true,
  };
  const kinds = (t: SocialTemplate, d: SocialDocument, e = env()) =>
    layoutSocialTemplate(t, d, e).warnings.map((w) => w.kind);

  it("warns once per empty required slot and places the slot empty", () => {
    const l = layoutSocialTemplate(template([image, { ...image, id: "bild2" }]), doc(), env());
    expect(l.warnings).toEqual([{ kind: "missingRequiredImage", slot: "bild" }]);
    expect(l.layers[0]).toMatchObject({ type: "image", url: null, crop: null });
  });

  it("takes a named picture that does not load for a missing one, required or not", () => {
    const gone = doc({ images: { bild: { relPath: "weg.jpg", focal: { x: 0, y: 0 } } } });
    const failed = env({ imageFailed: (url) => url === "vxfile://weg.jpg" });
    const required = layoutSocialTemplate(template([image]), gone, failed);
    expect(required.warnings).toEqual([{ kind: "missingRequiredImage", slot: "bild" }]);
    expect(required.layers[0]).toMatchObject({ type: "image", url: null, crop: null });
    const optional = layoutSocialTemplate(template([{ ...image, required: false }]), gone, failed);
    expect(optional.warnings).toEqual([]);
    expect(optional.layers[0]).toMatchObject({ url: null });
    // Still loading is not missing: no warning until the load has failed.
    expect(layoutSocialTemplate(template([image]), gone, env()).warnings).toEqual([]);
  });

  it("crops a placed picture and flags an enlarged one and its reach into a zone", () => {
    const l = layoutSocialTemplate(
      template([image], { safeZones: [{ x: 0, y: 0, width: 1080, height: 120 }] }),
      doc({ images: { bild: { relPath: "bild.jpg", focal: { x: 300, y: 200 } } } }),
      env(),
    );
    expect(l.layers[0]).toMatchObject({ url: "vxfile://bild.jpg" });
    expect(l.warnings).toEqual([
      { kind: "lowResImage", layerId: "bild", widthPx: 492, neededPx: 936 },
      { kind: "imageInZone", layerId: "bild", side: "top", overlapPx: 120 },
    ]);
  });

  it("places the lines by alignment and reports a text reaching into a zone", () => {
    const layer = textLayer({ rect: { x: 100, y: 200, width: 800, height: 100 }, align: "center", valign: "middle", sizePx: 50 });
    const l = layoutSocialTemplate(
      template([layer], { safeZones: [{ x: 0, y: 0, width: 1080, height: 240 }] }),
      doc({ texts: { titel: "Hallo" } }),
      env(),
    );
    const t = l.layers[0];
    if (t?.type !== "text") throw new Error("no text layer");
    expect(t.lines).toEqual([{ text: "Hallo", x: 500, y: 250, width: 125 }]);
    expect(t.bounds).toEqual({ x: 437.5, y: 225, width: 125, height: 50 });
    expect(l.warnings).toEqual([{ kind: "textInZone", layerId: "titel", side: "top", overlapPx: 15 }]);
  });

  it.each([
    ["black on white", "#ffffff", [], []],
    ["black on a mostly black veil", "#ffffff", [{ type: "shape", id: "s", rect: { x: 0, y: 0, width: 1080, height: 1350 }, fill: { type: "solid", color: "#000000" }, radiusPx: 0, opacity: 0.8 }], ["lowContrast"]],
    ["black on a light veil", "#ffffff", [{ type: "shape", id: "s", rect: { x: 0, y: 0, width: 1080, height: 1350 }, fill: { type: "solid", color: "#000000" }, radiusPx: 0, opacity: 0.2 }], []],
        ["black on black", "#000000", [], ["lowContrast"]],
  ] as const)("contrast: %s", (_n, bg, below, expected) => {
    const t = template([...(below as unknown as SocialLayer[]), textLayer({ rect: { x: 0, y: 0, width: 900, height: 100 } })], {
      background: { type: "solid", color: bg },
    });
    expect(kinds(t, doc())).toEqual(expected);
  });

  it("gets no contrast warning over a placed photo", () => {
    const t = template([image, textLayer({ rect: { x: 0, y: 0, width: 900, height: 100 }, color: "#777777" })]);
    expect(kinds(t, doc({ images: { bild: { relPath: "bild.jpg", focal: { x: 0, y: 0 } } } }))).toEqual(["lowResImage"]);
  });

  it("applies colour overrides to a solid ground and text, and rounds the low ratio down", () => {
    const t = template([textLayer({ rect: { x: 0, y: 0, width: 900, height: 100 } })]);
    const l = layoutSocialTemplate(t, doc({ colorOverrides: { background: "#000000", titel: "#333333" } }), env());
    expect(l.background).toEqual({ type: "solid", color: "#000000" });
    expect(l.layers[0]).toMatchObject({ color: "#333333" });
    const ratio = contrastRatio(parseColor("#333333")!, parseColor("#000000")!);
    expect(l.warnings).toEqual([{ kind: "lowContrast", layerId: "titel", ratio: Math.floor(ratio * 100) / 100 }]);
    const gradient = template([], { background: { type: "linearGradient", angleDeg: 90, stops: [{ at: 0, color: "#fff" }] } });
    expect(layoutSocialTemplate(gradient, doc({ colorOverrides: { background: "#000" } }), env()).background.type).toBe(
      "linearGradient",
    );
  });

  it("warns of small text, truncation and a missing font once per family", () => {
    const small = textLayer({ id: "a", slot: "a", rect: { x: 0, y: 0, width: 50, height: 10 }, sizePx: 20, minSizePx: 10, maxLines: 1 });
    const other = textLayer({ id: "b", slot: "b", rect: { x: 0, y: 500, width: 900, height: 100 } });
    const l = layoutSocialTemplate(template([small, other]), doc({ texts: { a: "eins zwei drei" } }), env({ isFontAvailable: () => false }));
    expect(l.warnings).toEqual([
      { kind: "fontMissing", family: "Anybody" },
      { kind: "textTruncated", layerId: "a" },
      { kind: "smallText", layerId: "a", sizePx: 10, minPx: 28 },
    ]);
  });

  it("uses the default text for a slot without text and sets no lines for an empty one", () => {
    const l = layoutSocialTemplate(template([textLayer(), textLayer({ id: "u", slot: "u" })]), doc({ texts: { u: "" } }), env());
    expect(l.layers.map((x) => (x.type === "text" ? x.lines.map((ln) => ln.text) : null))).toEqual([["Titel"], []]);
  });

  it("stops at a layer type or alignment it does not know", () => {
    expect(() => layoutSocialTemplate(template([{ type: "video", id: "v" } as unknown as SocialLayer]), doc(), env())).toThrow(
      'SocialLayer nicht behandelt: {"type":"video","id":"v"}',
    );
    expect(() => layoutSocialTemplate(template([textLayer({ align: "justify" as "left" })]), doc(), env())).toThrow(
      'align nicht behandelt: "justify"',
    );
  });
});
