// The social templates the program ships, laid out as the page lays them out:
// nothing the user cannot change may warn about the template's own geometry.
import { describe, expect, it } from "vitest";
import { layoutSocialTemplate } from "./layout";
import { imageSlots } from "./pageLogic";
import type { LayoutEnv, Measure, SocialDocument, SocialTemplate } from "./types";

const shipped = Object.entries(
  import.meta.glob<SocialTemplate>("../../../resources/packs/social/*/template.json", { eager: true, import: "default" }),
).map(([path, template]) => [path.split("/").at(-2)!, template] as const);

// Every grapheme half as wide as the size.
const mono: Measure = (text, size) => [...text].length * size * 0.5;

function withPictures(template: SocialTemplate, size: { width: number; height: number }) {
  const doc: SocialDocument = {
    templateId: template.id,
    format: template.format,
    texts: {},
    images: Object.fromEntries(
      imageSlots(template).map((s) => [s.slot, { relPath: `Motive/${s.slot}.png`, focal: { x: size.width / 2, y: size.height / 2 } }]),
    ),
    colorOverrides: {},
    exportFormat: "png",
  };
  const env: LayoutEnv = {
    measureFor: () => mono,
    assetUrl: (relPath) => relPath,
    logoUrl: () => null,
    imageSize: () => size,
  };
  return layoutSocialTemplate(template, doc, env);
}

describe("shipped social templates", () => {
  it("are all found", () => {
    expect(shipped.map(([id]) => id).sort()).toEqual(["post-drop", "post-zitat", "reel-cover", "story-termin"]);
  });

  const pictures = [
    ["a landscape picture", { width: 1600, height: 1000 }],
    ["a portrait picture", { width: 1000, height: 1600 }],
  ] as const;
  for (const [id, template] of shipped) {
    it.each(pictures)(`${id} with %s in every picture slot reaches into no safe zone`, (_what, size) => {
      const layout = withPictures(template, size);
      const inZone = layout.warnings.filter((w) => w.kind === "imageInZone" || w.kind === "textInZone");
      expect(inZone).toEqual([]);
    });
  }

  // Their pictures carry the template: left empty, the measurement says so.
  it.each(["post-drop", "reel-cover"])("%s without its picture says that it misses one", (id) => {
    const template = shipped.find(([name]) => name === id)![1];
    const empty: SocialDocument = { templateId: id, format: template.format, texts: {}, images: {}, colorOverrides: {}, exportFormat: "png" };
    const env: LayoutEnv = { measureFor: () => mono, assetUrl: (r) => r, logoUrl: () => null, imageSize: () => null };
    expect(layoutSocialTemplate(template, empty, env).warnings).toContainEqual({ kind: "missingRequiredImage", slot: "bild" });
  });

  it("the reel cover's profile grid is the middle 3:4 of the cover, as a profile shows it", () => {
    const template = shipped.find(([name]) => name === "reel-cover")![1];
    const grid = template.gridCrop!;
    expect(grid.y).toBeCloseTo((template.size.height - grid.height) / 2);
    expect(grid.x + grid.width / 2).toBeCloseTo(template.size.width / 2);
  });

  it.each(shipped.filter(([, t]) => t.gridCrop))("%s outlines a profile grid of 3:4, as its label says", (_id, template) => {
    const grid = template.gridCrop!;
    expect(grid.width / grid.height).toBeCloseTo(3 / 4, 2);
    expect(grid.x).toBeGreaterThanOrEqual(0);
    expect(grid.y).toBeGreaterThanOrEqual(0);
    expect(grid.x + grid.width).toBeLessThanOrEqual(template.size.width);
    expect(grid.y + grid.height).toBeLessThanOrEqual(template.size.height);
  });
});
