import { describe, expect, it } from "vitest";
import {
  addedTag,
  DAY_MS,
  entryAt,
  filterChips,
  gridLayout,
  keyboardMove,
  moveTarget,
  noMatchList,
  onlyProject,
  pageSetFor,
  parseBulkTags,
  periodTicked,
  pointerSelect,
  queryInUse,
  selectAllLoaded,
  setPeriod,
  toggleMember,
  topTags,
  visibleKinds,
  extensionLabel,
  type Blocks,
  type SelectionState,
} from "./logic";
import { entry } from "./fixtures";

describe("layout numbers", () => {
  it.each([
    // width, density, view, columns, cell width, image height, row height
    [960, "normal", "grid", 5, 172, 129, 181],
    [960, "compact", "grid", 7, 118, 89, 141],
    [960, "large", "grid", 4, 220, 165, 217],
    [100, "normal", "grid", 1, 68, 51, 103],
    [960, "normal", "list", 1, 160, 120, 36],
  ] as const)("%i px %s %s", (w, density, view, columns, cell, image, row) => {
    expect(gridLayout(w, density, view)).toEqual({ columns, cellWidth: cell, imageHeight: image, rowHeight: row });
  });
});

describe("blocks in use", () => {
  it.each([
    // first row, last row, columns, total, blocks
    [0, 7, 5, 450, [0]],
    // the last rows of 450 entries: 400 to 449 are block 2, block 0 stays
    [82, 89, 5, 450, [0, 2]],
    // rows that straddle a block border
    [36, 44, 5, 450, [0, 1]],
    [0, -1, 5, 0, [0]],
    // a last row past the end is cut at the last entry
    [0, 3, 200, 250, [0, 1]],
  ])("rows %i to %i", (first, last, columns, total, want) => {
    expect(pageSetFor(first, last, columns, total)).toEqual(want);
  });

  it("finds entry i in block i div 200", () => {
    const b0 = Array.from({ length: 200 }, (_, i) => entry(`a${i}`));
    const b2 = [entry("c0"), entry("c1")];
    const blocks: Blocks = new Map([
      [0, b0],
      [2, b2],
    ]);
    expect(entryAt(blocks, 199)?.id).toBe("a199");
    expect(entryAt(blocks, 200)).toBeUndefined();
    expect(entryAt(blocks, 401)?.id).toBe("c1");
  });
});

describe("filters", () => {
  it("drops a list member when its last value goes", () => {
    let f = toggleMember({ sort: "nameAsc" }, "kinds", "image", true);
    f = toggleMember(f, "kinds", "vector", true);
    expect(f.kinds).toEqual(["image", "vector"]);
    f = toggleMember(toggleMember(f, "kinds", "image", false), "kinds", "vector", false);
    expect(f).toEqual({ sort: "nameAsc" });
  });

  it("replaces the period and shows only the box near it ticked", () => {
    const now = Date.parse("2026-06-30T12:00:00Z");
    const seven = setPeriod({ sort: "modifiedDesc" }, 7, now);
    const thirty = setPeriod(seven, 30, now);
    expect(thirty.modifiedAfter).toBe(new Date(now - 30 * DAY_MS).toISOString());
    expect([7, 30, 365].map((d) => periodTicked(thirty.modifiedAfter, d, now))).toEqual([false, true, false]);
    // a period set two days ago still counts as the same period
    expect(periodTicked(thirty.modifiedAfter, 30, now + 2 * DAY_MS)).toBe(true);
    expect(periodTicked(thirty.modifiedAfter, 30, now + 4 * DAY_MS)).toBe(false);
    expect(setPeriod(thirty, null, now).modifiedAfter).toBeUndefined();
  });

  it("sends the trimmed text and the project only when set", () => {
    expect(queryInUse({ sort: "kind" }, "  logo ", "p1")).toEqual({ sort: "kind", text: "logo", projectId: "p1" });
    expect(queryInUse({ sort: "kind" }, "   ", null)).toEqual({ sort: "kind" });
  });

  it("labels chips in order and names the nothing-matches list", () => {
    const chips = filterChips(
      { sort: "modifiedDesc", kinds: ["image"], collections: ["shop", "gone"], tags: ["logo"], modifiedAfter: "x", onlyConflicts: true },
      [{ id: "shop", name: "Shop", hex: "#123456" }],
      "p9",
      () => undefined,
    );
    expect(chips.map((c) => c.label)).toEqual(["Bild", "Shop", "gone", "logo", "Zeitraum", "Konfliktkopien", "p9"]);
    expect(chips[1]!.remove!({ sort: "modifiedDesc", collections: ["shop", "gone"] })).toEqual({
      sort: "modifiedDesc",
      collections: ["gone"],
    });
    expect(noMatchList(["Bild", "logo"], " rot ")).toBe("‚Bild‘ + ‚logo‘ + ‚rot‘");
  });

  it("tells a project alone from filters and search that matched nothing", () => {
    const name = (id: string) => (id === "p1" ? "Herbst" : undefined);
    const project = filterChips({ sort: "nameAsc" }, [], "p1", name);
    expect(onlyProject(project, "")).toBe("Herbst");
    expect(onlyProject(project, "  ")).toBe("Herbst");
    expect(onlyProject(project, "rot")).toBeNull();
    expect(onlyProject(filterChips({ sort: "nameAsc", kinds: ["image"] }, [], "p1", name), "")).toBeNull();
    expect(onlyProject(filterChips({ sort: "nameAsc", tags: ["logo"] }, [], null, name), "")).toBeNull();
    expect(onlyProject([], "")).toBeNull();
  });

  it("shows the twelve most used tags, ties in facet order, and kinds with hits or ticks", () => {
    const tags: Record<string, number> = {};
    for (let i = 0; i < 14; i++) tags[`t${String(i).padStart(2, "0")}`] = i < 3 ? 5 : 1;
    const top = topTags(tags);
    expect(top).toHaveLength(12);
    expect(top.slice(0, 4).map((x) => x[0])).toEqual(["t00", "t01", "t02", "t03"]);
    expect(visibleKinds({ video: 2, image: 1, font: 0 }, ["audio"])).toEqual(["image", "video", "audio"]);
  });

  it.each([
    ["Logo.png", ".PNG"],
    ["archiv.tar.gz", ".GZ"],
    ["LIESMICH", ""],
    [".hidden", ""],
  ])("extension of %s", (name, want) => {
    expect(extensionLabel(name)).toBe(want);
  });
});

describe("selection", () => {
  // 0..199 loaded, 200..399 not, 400..409 loaded
  const blocks: Blocks = new Map([
    [0, Array.from({ length: 200 }, (_, i) => entry(`a${i}`))],
    [2, Array.from({ length: 10 }, (_, i) => entry(`c${i}`))],
  ]);
  const start: SelectionState = { selection: new Set(), anchor: 0, active: 0 };

  it("plain, Ctrl and Shift clicks", () => {
    let s = pointerSelect(start, 3, {}, blocks);
    expect([...s.selection]).toEqual(["a3"]);
    s = pointerSelect(s, 5, { mod: true }, blocks);
    expect([...s.selection].sort()).toEqual(["a3", "a5"]);
    s = pointerSelect(s, 3, { mod: true }, blocks);
    expect([...s.selection]).toEqual(["a5"]);
    // the Ctrl click moved the anchor to 3, so the range starts there again
    s = pointerSelect(s, 7, { shift: true }, blocks);
    expect([...s.selection].sort()).toEqual(["a3", "a4", "a5", "a6", "a7"]);
    expect(s.anchor).toBe(3);
    expect(s.active).toBe(7);
  });

  it("a Shift range over unloaded entries takes only the loaded ones", () => {
    const s = pointerSelect(pointerSelect(start, 198, {}, blocks), 401, { shift: true }, blocks);
    expect([...s.selection].sort()).toEqual(["a198", "a199", "c0", "c1"]);
    expect(selectAllLoaded(s, blocks).selection.size).toBe(210);
  });

  it.each([
    ["ArrowRight", 7, 8],
    ["ArrowLeft", 0, 0],
    ["ArrowDown", 7, 12],
    ["ArrowUp", 2, 0],
    ["Home", 7, 0],
    ["End", 7, 409],
    ["ArrowDown", 408, 409],
    ["x", 7, null],
  ])("%s from %i", (key, from, want) => {
    expect(moveTarget(key, from, 5, 410)).toBe(want);
  });

  it("moves select alone, with Shift extend, with Ctrl only focus", () => {
    const s = pointerSelect(start, 2, {}, blocks);
    expect([...keyboardMove(s, 3, {}, blocks).selection]).toEqual(["a3"]);
    expect([...keyboardMove(s, 4, { shift: true }, blocks).selection].sort()).toEqual(["a2", "a3", "a4"]);
    const ctrl = keyboardMove(s, 9, { mod: true }, blocks);
    expect([...ctrl.selection]).toEqual(["a2"]);
    expect(ctrl.active).toBe(9);
    expect(ctrl.anchor).toBe(2);
  });
});

describe("tag input", () => {
  it.each([
    [["logo"], "Logo ", null],
    [["logo"], "   ", null],
    [["logo"], " Sommer ", "sommer"],
  ])("%j plus %j", (tags, input, want) => {
    expect(addedTag(tags, input)).toEqual(want);
  });

  it.each([
    ["Sommer,Logo  neu", ["sommer", "logo", "neu"]],
    [" , ,  ,", []],
    ["rot,\tblau\nGrün", ["rot", "blau", "grün"]],
  ])("bulk text %j", (text, want) => {
    expect(parseBulkTags(text)).toEqual(want);
  });
});
