import { describe, expect, it } from "vitest";
import { fileSlug } from "../documents/fileSlug";
import {
  colorWorlds,
  documentFor,
  exportFileName,
  formatChoiceLabel,
  measurement,
  shownTemplates,
  warningLine,
  zoneMarks,
  EMPTY_CONTENT,
} from "./pageLogic";
import type { SocialLayout, SocialTemplate, SocialWarning } from "./types";

const tpl = (id: string, format: SocialTemplate["format"], over: Partial<SocialTemplate> = {}): SocialTemplate => ({
  id,
  title: id,
  format,
  size: format === "post" ? { width: 1080, height: 1350 } : { width: 1080, height: 1920 },
  background: { type: "solid", color: "#fff" },
  layers: [],
  safeZones: [],
  gridCrop: null,
  ...over,
});

describe("colour worlds", () => {
  const palettes = [{ colors: [{ name: "Tinte", hex: "#000000" }, { name: "Papier", hex: "#ffffff" }] }];
  it("pairs Tinte and Papier and gives each collection the text colour with more contrast", () => {
    const worlds = colorWorlds({
      palettes,
      collections: [
        { id: "gelb", name: "Gelb", hex: "#e4f531" },
        { id: "blau", name: "Blau", hex: "#1f2bd0" },
        { id: "kaputt", name: "Kaputt", hex: "blau" },
      ],
    });
    expect(worlds.map((w) => [w.id, w.bg, w.fg])).toEqual([
      ["paper", "#ffffff", "#000000"],
      ["ink", "#000000", "#ffffff"],
      ["gelb", "#e4f531", "#000000"],
      ["blau", "#1f2bd0", "#ffffff"],
    ]);
  });
  it("gives Tinte the text on a colour where both contrast alike", () => {
    // Tinte and Papier the same grey: equal contrast on anything.
    const same = [{ colors: [{ name: "Tinte", hex: "#808080" }, { name: "Papier", hex: "#808080" }] }];
    const w = colorWorlds({ palettes: same, collections: [{ id: "c", name: "C", hex: "#123456" }] });
    expect(w[2]?.fg).toBe("#808080");
    const distinct = [{ colors: [{ name: "Tinte", hex: "#111" }, { name: "Papier", hex: "#111111" }] }];
    expect(colorWorlds({ palettes: distinct, collections: [{ id: "c", name: "C", hex: "#555" }] })[2]?.fg).toBe("#111");
  });
  it.each([
    ["no Papier", [{ colors: [{ name: "Tinte", hex: "#000" }] }]],
    ["an unreadable Tinte", [{ colors: [{ name: "Tinte", hex: "schwarz" }, { name: "Papier", hex: "#fff" }] }]],
  ])("offers no world with %s", (_n, p) => {
    expect(colorWorlds({ palettes: p, collections: [{ id: "c", name: "C", hex: "#123456" }] })).toEqual([]);
  });
});

describe("documents and files", () => {
  it("sets the world's ground and text colours and the format's export default", () => {
    const t = tpl("post-a", "post", {
      layers: [
        { type: "text", id: "titel", slot: "titel" } as SocialTemplate["layers"][number],
        { type: "shape", id: "balken" } as SocialTemplate["layers"][number],
      ],
    });
    const d = documentFor(t, EMPTY_CONTENT, { id: "ink", name: "Tinte", bg: "#000", fg: "#fff" }, undefined);
    expect(d.colorOverrides).toEqual({ background: "#000", titel: "#fff" });
    expect(d.exportFormat).toBe("jpeg");
    expect(documentFor(tpl("s", "story"), EMPTY_CONTENT, null, undefined)).toMatchObject({ colorOverrides: {}, exportFormat: "png" });
    expect(documentFor(tpl("s", "story"), EMPTY_CONTENT, null, "jpeg").exportFormat).toBe("jpeg");
  });

  it.each([
    ["Sommer Fest", tpl("story-01", "story"), "png", "sommer-fest_story-01_1080x1920.png"],
    ["", tpl("post-drop", "post"), "jpeg", "projekt_post-drop_1080x1350.jpg"],
    ["Übergröße Motiv.PNG", tpl("p", "post"), "png", "uebergroesse-motiv-png_p_1080x1350.png"],
  ] as const)("names the export of %s", (project, t, format, name) => {
    expect(exportFileName(project, t, format)).toBe(name);
  });

  it("slugs German file names", () => {
    expect(fileSlug("--Äpfel & Öl: Süß--")).toBe("aepfel-oel-suess");
  });
});

describe("shown templates", () => {
  const all = [tpl("p1", "post"), tpl("p2", "post"), tpl("s1", "story"), tpl("r1", "reelCover")];
  it("shows the chosen template of each format under Alle, in format order", () => {
    expect(shownTemplates(all, "all", { story: "s1", post: "p2" }).map((x) => x.id)).toEqual(["p2", "s1"]);
    expect(shownTemplates(all, "story", { post: "p2" })).toEqual([]);
    expect(shownTemplates(all, "post", { post: "s1" })).toEqual([]);
  });
  it("labels the choice with its ratio", () => {
    expect(["post", "story", "reelCover", "all"].map((f) => formatChoiceLabel(f as "post"))).toEqual([
      "Post 4:5",
      "Story 9:16",
      "Reel-Cover 9:16",
      "Alle",
    ]);
  });
  it("names zones by side with their depth, and the side zones run vertically", () => {
    const t = tpl("s", "story", {
      safeZones: [
        { x: 0, y: 0, width: 1080, height: 250.4 },
        { x: 0, y: 1580, width: 1080, height: 340 },
        { x: 1000, y: 0, width: 80, height: 1920 },
        { x: 0, y: 0, width: 0, height: 100 },
      ],
    });
    // The chips sit at the outer edge of their zone: the caption zone's at its bottom.
    expect(zoneMarks(t).map((z) => [z.chip, z.vertical, z.chipAtBottom])).toEqual([
      ["Profil und Titel · 250 px", false, false],
      ["Bildunterschrift und Knöpfe · 340 px", false, true],
      ["Rand rechts · 80 px", true, false],
    ]);
  });
});

describe("measurement", () => {
  it.each<[SocialWarning, string]>([
    [{ kind: "textInZone", layerId: "t", side: "top", overlapPx: 69.6 }, "Text liegt 70 px in der Zone ‚Profil und Titel‘ (Story)"],
    [{ kind: "imageInZone", layerId: "b", side: "bottom", overlapPx: 12 }, "Bild reicht 12 px in die Zone ‚Bildunterschrift und Knöpfe‘ (Story)"],
    [{ kind: "lowContrast", layerId: "t", ratio: 3.1 }, "Kontrast 3,10:1 ist zu niedrig für gut lesbaren Text"],
    [{ kind: "smallText", layerId: "t", sizePx: 20.4, minPx: 28 }, "Schrift 20 px ist kleiner als 28 px"],
    [{ kind: "lowResImage", layerId: "b", widthPx: 492, neededPx: 936 }, "Das Bild ist nur 492 px breit, 936 px sind nötig"],
    [{ kind: "missingRequiredImage", slot: "bild" }, "Für „Bild“ fehlt ein Bild"],
    [{ kind: "fontMissing", family: "Anybody" }, "Anybody ist nicht installiert"],
  ])("words %j", (w, line) => {
    expect(warningLine(w, "Story")).toBe(line);
  });

  it("rows the layout: zones, contrast, smallest size, resolution and the extra hints", () => {
    const layout: SocialLayout = {
      size: { width: 1080, height: 1350 },
      background: { type: "solid", color: "#fff" },
      layers: [
        { type: "image", id: "b", slot: "bild", rect: { x: 0, y: 0, width: 100, height: 100 }, fit: "cover", radiusPx: 0, url: "u",
          crop: { src: { x: 0, y: 0, width: 50, height: 50 }, dst: { x: 0, y: 0, width: 100, height: 100 }, scale: 2 } },
        { type: "text", id: "t", slot: "titel", rect: { x: 0, y: 0, width: 1, height: 1 }, fontFamily: "A", fontWeight: 400, fontSizePx: 24,
          letterSpacingEm: 0, color: "#000", align: "left", valign: "top", lineHeightPx: 24, lines: [{ text: "x", x: 0, y: 0, width: 1 }],
          bounds: null, truncated: true, overflowsHeight: false },
        { type: "text", id: "u", slot: "unterzeile", rect: { x: 0, y: 0, width: 1, height: 1 }, fontFamily: "A", fontWeight: 400, fontSizePx: 30,
          letterSpacingEm: 0, color: "#000", align: "left", valign: "top", lineHeightPx: 30, lines: [{ text: "x", x: 0, y: 0, width: 1 }],
          bounds: null, truncated: true, overflowsHeight: false },
      ],
      warnings: [
        { kind: "textTruncated", layerId: "t" },
        { kind: "lowContrast", layerId: "t", ratio: 2.5 },
        { kind: "textTruncated", layerId: "u" },
      ],
    };
    const m = measurement(layout, "Post", true);
    expect(m.hints).toBe(3);
    expect(m.note).toBe("Export trotzdem möglich");
    expect(m.rows.map((r) => [r.label, r.state, r.lines.join(" / ")])).toEqual([
      ["Text in Sicherheitszone", "ok", "keine Überschneidung"],
      ["Kontrast Text/Grund", "warn", "2,50:1 (Ziel ≥ 4,5:1)"],
      ["Kleinste Schrift", "warn", "24 px (Richtwert ≥ 28 px)"],
      ["Bildauflösung", "warn", "50 px breit, 100 px wären nötig"],
      // Each cut text names its field.
      ["Hinweis", "warn", "Der Text in „Überschrift“ ist zu lang und wurde mit „…“ gekürzt"],
      ["Hinweis", "warn", "Der Text in „Unterzeile“ ist zu lang und wurde mit „…“ gekürzt"],
    ]);
  });

  const noPicture = (required: boolean, warnings: SocialWarning[]): SocialLayout => ({
    size: { width: 1080, height: 1920 },
    background: { type: "solid", color: "#000" },
    layers: [
      { type: "image", id: "bild", slot: "bild", rect: { x: 0, y: 220, width: 1080, height: 1280 }, fit: "cover", radiusPx: 0, url: null, crop: null },
    ],
    warnings: required ? [{ kind: "missingRequiredImage", slot: "bild" }, ...warnings] : warnings,
  });

  it.each([
    // required picture, other warnings, export possible, the resolution row, the note
    [true, [], true, "warn", "Export trotzdem möglich"],
    [true, [], false, "warn", null],
    [false, [], true, "ok", null],
    [false, [{ kind: "lowContrast", layerId: "t", ratio: 2 }], false, "ok", null],
    [false, [{ kind: "lowContrast", layerId: "t", ratio: 2 }], true, "ok", "Export trotzdem möglich"],
  ] as const)(
    "without a picture (required %s, warnings %j, export %s) rows the resolution %s and notes %s",
    (required, warnings, canExport, state, note) => {
      const m = measurement(noPicture(required, [...warnings]), "Reel-Cover", canExport);
      expect(m.rows.find((r) => r.id === "resolution")).toMatchObject({ state, lines: ["kein Bild"] });
      expect(m.note).toBe(note);
    },
  );
});
