import { describe, expect, it } from "vitest";
import {
  FIT_VIEW,
  fitScale,
  frameOf,
  keyOutcome,
  markRect,
  motifChipAt,
  placementBox,
  rulerTicks,
  wheelView,
  type PrintView,
} from "./geometry";

const area = { width: 300, height: 400 };

describe("scales", () => {
  it("fits the area inside rulers and margins and never below 0.05 px per mm", () => {
    expect(fitScale(1000, 1000, area)).toBeCloseTo((1000 - 24 - 88) / 400);
    expect(fitScale(50, 50, area)).toBe(0.05);
  });

  it("keeps every zoom within 0.2 … 40 px per mm and leaves fit mode on the first step", () => {
    let view: PrintView = FIT_VIEW;
    const first = keyOutcome({ key: "+" }, view, fitScale(800, 600, area), true);
    expect(first && "view" in first && first.view.scale).not.toBeNull();
    for (let i = 0; i < 60; i++) {
      const o = keyOutcome({ key: "+" }, view, view.scale ?? 1, true)!;
      view = (o as { view: PrintView }).view;
    }
    expect(view.scale).toBe(40);
    for (let i = 0; i < 120; i++) {
      const f = frameOf(800, 600, area, view);
      view = wheelView(view, f, 500, 300, 300);
    }
    expect(view.scale).toBe(0.2);
  });

  it("keeps the point under the pointer in place while the wheel zooms", () => {
    const view: PrintView = { scale: 2, panX: 10, panY: -5 };
    const f = frameOf(800, 600, area, view);
    const px = 500;
    const py = 200;
    const mmX = (px - f.x0) / f.s;
    const mmY = (py - f.y0) / f.s;
    const g = frameOf(800, 600, area, wheelView(view, f, -100, px, py));
    expect(g.x0 + mmX * g.s).toBeCloseTo(px);
    expect(g.y0 + mmY * g.s).toBeCloseTo(py);
  });
});

describe("keys", () => {
  const view: PrintView = { scale: 2, panX: 0, panY: 0 };
  it.each([
    [{ key: "ArrowLeft" }, { view: { scale: 2, panX: 48, panY: 0 } }],
    [{ key: "ArrowDown" }, { view: { scale: 2, panX: 0, panY: -48 } }],
    [{ key: "G" }, { action: "grid" }],
    [{ key: "0" }, { action: "fit" }],
    [{ key: "m" }, { action: "measure" }],
    [{ key: "ArrowLeft", ctrlKey: true }, null],
    [{ key: "x" }, null],
  ])("%o", (e, out) => {
    expect(keyOutcome(e, view, 2, true)).toEqual(out);
  });

  it("passes single letters on only when single-key shortcuts are on", () => {
    expect(keyOutcome({ key: "g" }, view, 2, false)).toBeNull();
    expect(keyOutcome({ key: "-" }, view, 2, false)).not.toBeNull();
  });
});

describe("rulers and placement", () => {
  it("draws only the 50 mm majors below 0.9 px per mm and skips ticks near the corner", () => {
    expect(rulerTicks(300, 30, 0.5, 1000).map((t) => t.mm)).toEqual([0, 50, 100, 150, 200, 250, 300]);
    const dense = rulerTicks(300, 10, 1, 200);
    expect(dense[0]).toEqual({ mm: 20, pos: 30, major: false });
    expect(dense.at(-1)!.pos).toBeLessThanOrEqual(200);
  });

  it("shows a zero-size finding region as a mark of at least 2 × 4 px", () => {
    const f = frameOf(800, 600, area, { scale: 1, panX: 0, panY: 0 });
    const box = placementBox(area, 200, 100, 10, 0);
    const r = markRect({ x: 50, y: 50, width: 0, height: 0 }, { x: 0, y: 0, width: 100, height: 50 }, box, f);
    expect(r.width).toBe(2);
    expect(r.height).toBe(4);
    expect(r.x).toBeCloseTo(f.x0 + (50 + 100) * f.s);
    expect(r.y).toBeCloseTo(f.y0 + (10 + 100) * f.s);
  });

  it("centres the box, falls back to 1.1 × width without a report, and moves the chip above near the bottom", () => {
    const box = placementBox(area, 200, null, 20, 5);
    expect(box).toMatchObject({ x: 55, y: 20, width: 200 });
    expect(box.height).toBeCloseTo(220);
    const f = frameOf(800, 600, area, { scale: 1, panX: 0, panY: 0 });
    const low = placementBox(area, 200, 100, 295, 0);
    expect(motifChipAt(low, area, f).y).toBe(f.y0 + 295 - 32);
    const high = placementBox(area, 200, 100, 10, 0);
    expect(motifChipAt(high, area, f).y).toBe(f.y0 + 110 + 8);
  });
});
