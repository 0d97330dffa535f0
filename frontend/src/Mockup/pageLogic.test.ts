import { describe, expect, it } from "vitest";
import {
  autoPlacement,
  canvasPlacement,
  motifOf,
  withMotifAspect,
  backgroundOptions,
  documentPath,
  exportFileName,
  garmentColorsFor,
  lowContrastShare,
  measurementRows,
  parseMm,
  mmText,
  pickTemplate,
  readMockupDocument,
  stageOfBackground,
  surroundWord,
} from "./pageLogic";
import { garment, teeTemplate } from "./testTemplates";
import type { MockupTemplate } from "./types";

describe("names", () => {
  it("names the document and the exports after the design file", () => {
    expect(documentPath("Übergröße Motiv.PNG")).toBe("Mockups/uebergroesse-motiv-png.mockup.json");
    expect(exportFileName("Übergröße Motiv.PNG", "tee", "schwarz")).toBe("uebergroesse-motiv_tee-schwarz_mockup.png");
    expect(exportFileName(null, undefined, "weiss")).toBe("mockup_tee-weiss_mockup.png");
    expect(exportFileName("---.png", "hoodie", "navy")).toBe("mockup_hoodie-navy_mockup.png");
  });
});

describe("automatic placement", () => {
  it.each([
    { name: "aspect 0.5 in 330 × 450", area: { width: 330, height: 450 }, def: 280, aspect: 0.5, want: { widthMm: 195, offsetTopMm: 60 } },
    { name: "300 mm high area", area: { width: 330, height: 300 }, def: 280, aspect: null, want: { widthMm: 280, offsetTopMm: 42 } },
    { name: "narrow area caps the width", area: { width: 100, height: 450 }, def: 280, aspect: 2, want: { widthMm: 100, offsetTopMm: 60 } },
    { name: "tall thin design never below 20", area: { width: 330, height: 450 }, def: 280, aspect: 0.01, want: { widthMm: 20, offsetTopMm: 60 } },
  ])("$name", ({ area, def, aspect, want }) => {
    const analysis = aspect === null ? null : { luminances: [], transparentShare: 0.5, aspect };
    expect(autoPlacement(area, def, analysis)).toEqual(want);
  });
});

describe("template, colours and backgrounds", () => {
  const hoodieBack: MockupTemplate = { ...teeTemplate, id: "hoodie-back", product: "hoodie", view: "back" };
  it.each([
    { product: "hoodie", view: "front", want: "hoodie-back" },
    { product: "tee", view: "back", want: "tee-front" },
    { product: "cap", view: "front", want: "tee-front" },
  ])("$product/$view picks $want", ({ product, view, want }) => {
    expect(pickTemplate([teeTemplate, hoodieBack], product, view)?.id).toBe(want);
  });

  it("offers the brand's colours that a variant lists, in brand order", () => {
    const brand = { garmentColors: [garment("navy", "#000080"), garment("schwarz", "#000"), garment("weiss", "#fff")] };
    expect(garmentColorsFor(teeTemplate, brand).map((g) => g.id)).toEqual(["schwarz", "weiss"]);
  });

  it("lists the background options in order, with the collection names", () => {
    const brand = {
      garmentColors: [],
      palettes: [{ id: "p", name: "Basis", colors: [{ name: "Papier", hex: "#F4F1EA" }] }],
      collections: [
        { id: "kupfer-salon", name: "kupfer salon", hex: "#B0643C" },
        { id: "eigene", name: "Eigene Linie", hex: "#123456" },
      ],
    };
    const opts = backgroundOptions(teeTemplate, brand);
    expect(opts.map((o) => [o.id, o.label])).toEqual([
      ["transparent", "Unbunt"],
      ["paper", "Papier"],
      ["template", "Vorlage"],
      ["kupfer-salon", "Kupfer-Salon"],
      ["eigene", "Eigene Linie"],
    ]);
    const noScene = { ...teeTemplate, variants: teeTemplate.variants.map((v) => ({ ...v, layers: { ...v.layers, background: null } })) };
    expect(backgroundOptions(noScene, undefined).map((o) => o.id)).toEqual(["transparent"]);
    expect(stageOfBackground({ kind: "color", hex: "#b0643c" }, opts)).toBe("kupfer-salon");
    expect(stageOfBackground({ kind: "color", hex: "#999999" }, opts)).toBe("transparent");
  });
});

describe("measurement", () => {
  const base = { hasDesign: true, area: { width: 330, height: 450 }, lowContrastNames: [], contrastColours: 2, noHoodie: false };
  const analysis = { luminances: [0.5], transparentShare: 0.3, aspect: 1 };
  it.each([
    { name: "fits", placement: { widthMm: 280, offsetTopMm: 60, offsetCenterMm: 0 }, a: analysis, state: "ok", text: "280 mm von 330 mm Druckfläche" },
    { name: "too wide", placement: { widthMm: 340, offsetTopMm: 0, offsetCenterMm: 0 }, a: null, state: "warn", text: "Das Motiv ragt über die Druckfläche" },
    { name: "too low for its height", placement: { widthMm: 300, offsetTopMm: 200, offsetCenterMm: 0 }, a: analysis, state: "warn", text: "Das Motiv ragt über die Druckfläche" },
    { name: "height unknown without analysis", placement: { widthMm: 300, offsetTopMm: 200, offsetCenterMm: 0 }, a: null, state: "ok", text: "300 mm von 330 mm Druckfläche" },
  ])("width row: $name", ({ placement, a, state, text }) => {
    expect(measurementRows({ ...base, placement, analysis: a })[0]).toMatchObject({ state, text });
  });

  it("reports background and contrast, open rows without a design", () => {
    const rows = measurementRows({
      ...base,
      placement: { widthMm: 100, offsetTopMm: 0, offsetCenterMm: 0 },
      analysis: { ...analysis, transparentShare: 0.005 },
      lowContrastNames: ["Schwarz", "Navy"],
      noHoodie: true,
    });
    expect(rows.map((r) => [r.state, r.text])).toEqual([
      ["ok", "100 mm von 330 mm Druckfläche"],
      ["warn", "ohne Transparenz, ein Kasten läge auf dem Shirt"],
      ["warn", "heben sich kaum ab auf Schwarz, Navy"],
      ["warn", "Es gibt keine Vorlage für den Hoodie."],
    ]);
    const empty = measurementRows({ ...base, hasDesign: false, placement: { widthMm: 1, offsetTopMm: 0, offsetCenterMm: 0 }, analysis: null });
    expect(empty.map((r) => r.text)).toEqual(["noch kein Motiv", "noch kein Motiv", "noch kein Motiv"]);
  });

  it.each([
    { name: "a low-contrast colour warns", low: ["Schwarz"], colours: 2, state: "warn", text: "heben sich kaum ab auf Schwarz" },
    { name: "measured colours without fault pass", low: [], colours: 1, state: "ok", text: "ausreichend" },
    { name: "no garment colour leaves it unchecked", low: [], colours: 0, state: "open", text: "nicht geprüft, keine Textilfarbe" },
  ])("contrast row: $name", ({ low, colours, state, text }) => {
    const rows = measurementRows({
      ...base,
      placement: { widthMm: 100, offsetTopMm: 0, offsetCenterMm: 0 },
      analysis,
      lowContrastNames: low,
      contrastColours: colours,
    });
    expect(rows.find((r) => r.label === "Kontrast zum Textil")).toMatchObject({ state, text });
  });

  it("counts the share of design pixels too close to the garment", () => {
    expect(lowContrastShare([], "#000000")).toBe(0);
    // Black pixels on black are too close; white on black are not.
    expect(lowContrastShare([0, 0, 1], "#000000")).toBeCloseTo(2 / 3, 9);
  });
});

describe("fields, document and surround", () => {
  it.each([
    { text: "12,5", want: 20 },
    { text: "123,45", want: 123.45 },
    { text: "400", want: 370 },
    { text: "abc", want: null },
    { text: "", want: null },
  ])("parses $text", ({ text, want }) => {
    expect(parseMm(text, 20, 370)).toBe(want);
  });

  it("shows one decimal with a comma", () => {
    expect(mmText(280)).toBe("280,0");
    expect(mmText(-12.34)).toBe("-12,3");
  });

  it("reads a stored document field by field, leaving out what is malformed", () => {
    expect(
      readMockupDocument({
        templateId: "tee-front",
        colorId: 7,
        design: { relPath: "Motive/a.png" },
        placement: { widthMm: 250, offsetTopMm: 40, offsetCenterMm: "x" },
        background: { kind: "color", hex: "#fff" },
        exportSizePx: { width: 1080, height: 1350 },
      }),
    ).toEqual({
      templateId: "tee-front",
      design: { relPath: "Motive/a.png" },
      background: { kind: "color", hex: "#fff" },
      exportSizePx: { width: 1080, height: 1350 },
    });
    expect(readMockupDocument(null)).toEqual({});
  });

  it.each([
    { value: "light", hex: "#000000", want: "hell" },
    { value: "mid", hex: "#000000", want: "mittel" },
    { value: "dark", hex: "#0d0d0d", want: "mittel" },
    { value: "dark", hex: "#ffffff", want: "dunkel" },
  ] as const)("surround $value on $hex is $want", ({ value, hex, want }) => {
    expect(surroundWord(value, hex)).toBe(want);
  });
});

describe("visible motif", () => {
  // A 1000 × 800 picture whose motif is the 500 × 200 box at (100, 300).
  const report = { file: { widthPx: 1000, heightPx: 800 }, bounds: { x: 100, y: 300, width: 500, height: 200 } };

  it("places the whole picture so that the motif gets the width, top and centre", () => {
    const motif = motifOf(report);
    const drawn = canvasPlacement({ widthMm: 280, offsetTopMm: 60, offsetCenterMm: 10 }, motif);
    // 280 mm over 500 px: 0.56 mm per pixel.
    expect(drawn.widthMm).toBeCloseTo(560, 9);
    expect(drawn.offsetTopMm).toBeCloseTo(60 - 300 * 0.56, 9);
    // The motif's centre lies 150 px left of the picture's.
    expect(drawn.offsetCenterMm).toBeCloseTo(10 + 150 * 0.56, 9);
    expect(withMotifAspect({ luminances: [], transparentShare: 0.5, aspect: 1.25 }, motif)?.aspect).toBe(2.5);
  });

  it.each([
    { name: "no report", r: null },
    { name: "no visible pixel", r: { ...report, bounds: null } },
    { name: "an empty box", r: { ...report, bounds: { x: 0, y: 0, width: 0, height: 5 } } },
  ])("without a motif ($name) the picture is placed as it is", ({ r }) => {
    const placement = { widthMm: 280, offsetTopMm: 60, offsetCenterMm: 0 };
    expect(motifOf(r)).toBeNull();
    expect(canvasPlacement(placement, motifOf(r))).toBe(placement);
  });
});
