import { describe, expect, it } from "vitest";
import {
  buildPrintChecks,
  findingText,
  markPlannedFixes,
  sortChecks,
  summarizeChecks,
  type CheckRow,
} from "./rules";
import { PRINT_RULE_IDS, type FixKind } from "./types";
import { finding, garment, printProfile, printReport } from "../test/printFixtures";

const profile = printProfile("front");
const stateOf = (rows: CheckRow[], id: string) => rows.find((r) => r.id === id)!.state;

describe("buildPrintChecks", () => {
  it("gives eleven rows in group order, strokes open without a measured stroke", () => {
    const rows = buildPrintChecks(printReport({ minStrokePx: null }), profile);
    expect(rows.map((r) => r.id)).toEqual([
      "format", "size", "resolution", "fit", "alphaBg", "semi", "ghost", "strokes", "color", "fileSize", "contrast",
    ]);
    expect(rows.filter((r) => r.state === "ok")).toHaveLength(10);
    const strokes = rows.find((r) => r.id === "strokes")!;
    expect(strokes.state).toBe("open");
    expect(strokes.notCheckedWhy).toMatch(/nur bei Bildern mit Alphakanal/);
    expect(strokes.measured).toBe("—");
    const s = summarizeChecks(rows);
    expect(s).toMatchObject({ unchecked: 1, verdict: "warning", satisfied: 10, errors: 0 });
  });

  it("leaves contrast open and without a reason when no garment was measured", () => {
    const contrast = buildPrintChecks(printReport({ garment: null }), profile).find((r) => r.id === "contrast")!;
    expect(contrast).toMatchObject({ state: "open", notCheckedWhy: null, measured: "—" });
  });

  it("takes the highest severity of a group and keeps its findings in report order", () => {
    const a = finding("layout.touchesEdge", { severity: "info" });
    const b = finding("layout.exceedsPrintArea", { severity: "error" });
    const fit = buildPrintChecks(printReport({ findings: [a, b] }), profile).find((r) => r.id === "fit")!;
    expect(fit.state).toBe("error");
    expect(fit.findings).toEqual([a, b]);
  });

  it("puts every one of the thirty rules into exactly one row", () => {
    const findings = PRINT_RULE_IDS.map((id) => finding(id));
    const rows = buildPrintChecks(printReport({ findings }), profile);
    expect(rows.reduce((n, r) => n + r.findings.length, 0)).toBe(PRINT_RULE_IDS.length);
    expect(rows.find((r) => r.id === "alphaBg")!.findings.map((f) => f.ruleId)).toEqual([
      "alpha.missing",
      "alpha.opaqueBackground",
    ]);
  });

  it("writes measured values and limits in German", () => {
    const rows = buildPrintChecks(
      printReport({ file: { name: "a.jpg", format: "jpeg", widthPx: 2000, heightPx: 2500, fileBytes: 1_000_000 } }),
      profile,
    );
    const by = (id: string) => rows.find((r) => r.id === id)!;
    expect(by("format").measured).toBe("JPEG");
    expect(by("size")).toMatchObject({ measured: "2000 × 2500 px", limit: "erlaubt 500–10000 px je Seite" });
    expect(by("resolution")).toMatchObject({ measured: "203 dpi bei 250 mm", limit: "nötig ≥ 300 dpi" });
    expect(by("fit")).toMatchObject({ measured: "250,0 × 312,5 mm", limit: "erlaubt ≤ 300 × 400 mm" });
    expect(by("semi")).toMatchObject({ measured: "20,0 %", limit: "erlaubt ≤ 5,0 %" });
    expect(by("strokes")).toMatchObject({ measured: "1,0 mm", limit: "nötig ≥ 0,8 mm" });
    expect(by("color").measured).toBe("sRGB");
    expect(by("contrast").measured).toBe("kein Befund");
  });
});

describe("rules the analysis left out", () => {
  // A CMYK picture as the analysis reports it: not decoded, so no motif, no
  // alpha and of the pixel rules only the colour, file and maximum size ones.
  const cmyk = (findings: ReturnType<typeof finding>[]) =>
    printReport({
      file: { name: "karte.jpg", format: "jpeg", widthPx: 600, heightPx: 400, fileBytes: 90_000, channels: "cmyk" },
      color: { profile: "cmyk" },
      alpha: { present: false, semiAreaShareOfVisible: 0, ghostPixelCount: 0 },
      bounds: null,
      trimmedPx: null,
      minStrokePx: null,
      findings,
    });
  const empty = printReport({ bounds: null, trimmedPx: null, findings: [finding("layout.empty", { severity: "error" })] });
  const cases: {
    name: string;
    report: ReturnType<typeof printReport>;
    garments?: ReturnType<typeof garment>[];
    open: string[];
    kept: Record<string, string>;
  }[] = [
    {
      name: "a CMYK picture leaves its pixel rules unchecked",
      report: cmyk([
        finding("format.jpegNoAlpha"),
        finding("resolution.metadataMismatch", { severity: "info" }),
        finding("color.cmyk", { severity: "error" }),
      ]),
      open: ["size", "resolution", "fit", "alphaBg", "semi", "ghost", "strokes", "contrast"],
      kept: { format: "warning", color: "error", fileSize: "ok" },
    },
    {
      name: "a rule that ran and found fault keeps its row",
      report: cmyk([finding("size.aboveMaxPixels", { severity: "error" }), finding("color.cmyk", { severity: "error" })]),
      open: ["resolution", "fit", "alphaBg", "semi", "ghost", "strokes", "contrast"],
      kept: { size: "error", color: "error" },
    },
    {
      name: "without a visible motif resolution and contrast stay unchecked",
      report: empty,
      open: ["resolution", "contrast"],
      kept: { fit: "error", size: "ok", alphaBg: "ok", ghost: "ok", strokes: "ok" },
    },
    {
      name: "a garment whose textile colour does not read leaves contrast unchecked",
      report: printReport(),
      garments: [garment("weiss", { textileHex: "#fff" }), garment("schwarz", { textileHex: "#12345" })],
      open: ["contrast"],
      kept: { semi: "ok", alphaBg: "ok", strokes: "ok" },
    },
  ];
  it.each(cases)("$name", ({ report, garments, open, kept }) => {
    const rows = buildPrintChecks(report, profile, garments);
    expect(rows.filter((r) => r.state === "open").map((r) => r.id)).toEqual(open);
    for (const [id, state] of Object.entries(kept)) expect(stateOf(rows, id)).toBe(state);
    for (const r of rows.filter((r) => r.state === "open" && r.id !== "strokes")) expect(r.notCheckedWhy).not.toBeNull();
    const summary = summarizeChecks(rows);
    expect(summary.unchecked).toBe(open.length);
    expect(summary.satisfied).toBe(rows.filter((r) => r.state === "ok" || r.state === "info").length);
  });

  it("reads a textile colour as the analysis does", () => {
    const contrastOf = (textileHex: string) =>
      buildPrintChecks(printReport(), profile, [garment("schwarz", { textileHex })]).find((r) => r.id === "contrast")!;
    for (const hex of ["#FFF", " ##ffffff ", "FFFFFF", "#1a1A1a"]) expect(contrastOf(hex).state, hex).toBe("ok");
    for (const hex of ["#ffff", "#GGG", "", "#1234567", "rgb(0,0,0)"]) {
      expect(contrastOf(hex), hex).toMatchObject({ state: "open", notCheckedWhy: expect.stringMatching(/Textilfarbe/) });
    }
  });

  it("names why a CMYK picture's rule was not checked", () => {
    const size = buildPrintChecks(cmyk([finding("color.cmyk", { severity: "error" })]), profile).find((r) => r.id === "size")!;
    expect(size.notCheckedWhy).toMatch(/CMYK.*RGB/);
  });
});

describe("markPlannedFixes", () => {
  const semi = finding("alpha.semiTransparent", { fix: "semiTransparency" });
  const cases: { name: string; findings: ReturnType<typeof finding>[]; planned: FixKind[]; group: string; state: string }[] = [
    { name: "a planned fix lowers its warning to info", findings: [semi], planned: ["semiTransparency"], group: "semi", state: "info" },
    { name: "an unplanned fix keeps the warning", findings: [semi], planned: ["cleanGhostPixels"], group: "semi", state: "warning" },
    {
      name: "one of two warnings covered keeps the row",
      findings: [
        finding("color.nearBlack", { fix: "nearBlackToPureBlack" }),
        finding("color.cmyk"),
      ],
      planned: ["nearBlackToPureBlack"],
      group: "color",
      state: "warning",
    },
    {
      name: "an info-only row is never changed",
      findings: [finding("color.noProfile", { severity: "info", fix: "colorProfile" })],
      planned: ["colorProfile"],
      group: "color",
      state: "info",
    },
    {
      name: "an error with a planned fix becomes info",
      findings: [finding("alpha.ghostPixels", { severity: "error", fix: "cleanGhostPixels" })],
      planned: ["cleanGhostPixels"],
      group: "ghost",
      state: "info",
    },
  ];
  it.each(cases)("$name", ({ findings, planned, group, state }) => {
    const rows = markPlannedFixes(buildPrintChecks(printReport({ findings }), profile), new Set(planned));
    expect(stateOf(rows, group)).toBe(state);
  });

  it("counts an info row as satisfied and lets the verdict reach ok", () => {
    const rows = markPlannedFixes(buildPrintChecks(printReport({ findings: [semi] }), profile), new Set(["semiTransparency"]));
    expect(summarizeChecks(rows)).toMatchObject({ verdict: "ok", satisfied: 11, infos: 1, warnings: 0 });
  });
});

describe("sortChecks", () => {
  it("puts errors first and ok last, keeping group order within a state, without touching the input", () => {
    const rows = buildPrintChecks(
      printReport({
        minStrokePx: null,
        findings: [
          finding("file.tooLarge", { severity: "error" }),
          finding("size.belowMinPixels", { severity: "warning" }),
          finding("format.interlaced", { severity: "warning" }),
          finding("color.noProfile", { severity: "info" }),
        ],
      }),
      profile,
    );
    const before = rows.map((r) => r.id);
    const sorted = sortChecks(rows).map((r) => `${r.state}:${r.id}`);
    expect(sorted.slice(0, 5)).toEqual(["error:fileSize", "warning:format", "warning:size", "info:color", "open:strokes"]);
    expect(sorted.at(-1)).toBe("ok:contrast");
    expect(rows.map((r) => r.id)).toEqual(before);
  });
});

describe("findingText", () => {
  it.each([
    ["size.belowMinPixels", { widthPx: 300, heightPx: 200, minPx: 500 }, "300 × 200 px: Je Seite braucht es mindestens 500 px."],
    ["alpha.semiTransparent", { sharePercent: 12.345 }, "12,3 % der sichtbaren Pixel"],
    ["detail.thinLines", { minStrokeMm: 0.25 }, "Die dünnste Linie ist 0,3 mm breit"],
    [
      "layout.exceedsPrintArea",
      { widthMm: 320, heightMm: 412.5, areaWidthMm: 300, areaHeightMm: 400 },
      "320 mm × 412,5 mm passen nicht in 300 mm × 400 mm.",
    ],
    ["file.tooLarge", { fileBytes: 31457280, limitBytes: 31457280 }, "30 MB bei einer Grenze von 30 MB."],
    ["contrast.lowOnGarment", { garment: "Schwarz" }, "kaum von „Schwarz“ ab"],
    ["resolution.belowTarget", { effectiveDpi: 203.2, targetDpi: 300, maxWidthMm: 169.3 }, "203.2 dpi bei dieser Druckbreite, Ziel sind 300 dpi. Bis 169.3 mm"],
  ] as const)("%s", (ruleId, params, text) => {
    expect(findingText(finding(ruleId, { params })).detail).toContain(text);
  });

  it("prints missing numbers as 0 and names sRGB and Adobe RGB for missing profiles", () => {
    expect(findingText(finding("alpha.ghostPixels", { params: { count: "viele" } })).detail).toMatch(/^0 fast unsichtbare/);
    expect(findingText(finding("color.profileDiffers")).detail).toMatch(/^sRGB wird nach Adobe RGB umgerechnet/);
  });

  it("names no single format for an animation, which a PNG or a WebP can be", () => {
    expect(findingText(finding("format.animated"))).toEqual({
      title: "Animierte Datei",
      detail: "Nur das erste Bild zählt. Exportiere das Motiv als einfaches PNG.",
    });
  });

  it("has a title and a detail for every rule and refuses an unknown one", () => {
    for (const id of PRINT_RULE_IDS) {
      const t = findingText(finding(id));
      expect(t.title.length).toBeGreaterThan(0);
      expect(t.detail).not.toMatch(/undefined|NaN/);
    }
    expect(() => findingText(finding("alpha.unknown" as never))).toThrow();
  });
});
