import { describe, expect, it } from "vitest";
import { printReport } from "../test/printFixtures";
import type { FileHandleInfo } from "../ipc/types";
import { dividerAt, measureValues, outputOf, stageNumber, surroundWord, warnShare } from "./logic";
import { printProfile } from "../test/printFixtures";

const handle = (id: string): FileHandleInfo => ({
  id,
  name: `${id}.png`,
  displayPath: `~/${id}.png`,
  mime: "image/png",
  size: 1,
  url: null,
  source: "export",
});

describe("cut-out rules", () => {
  it("measures the soft edge from the effective resolution, with a floor", () => {
    const table: [number, string][] = [
      [300, "0,3 mm"],
      [0, "0,3 mm"],
      [-5, "0,3 mm"],
      [2000, "0,1 mm"],
      [72, "1,4 mm"],
    ];
    for (const [dpi, text] of table) {
      const report = printReport({ placement: { ...printReport().placement, effectiveDpi: dpi } });
      expect(measureValues(report, 0.001).softEdge, String(dpi)).toBe(text);
    }
    const over = printReport({ alpha: { present: true, semiAreaShareOfVisible: 0.002, ghostPixelCount: 0 } });
    expect(measureValues(over, 0.001).overLimit).toBe(true);
    expect(measureValues(over, 0.01).overLimit).toBe(false);
  });

  it("orders the output states saving, saved, ready, blocked", () => {
    const img = handle("a");
    const res = handle("b");
    expect(outputOf(true, res, img, res).kind).toBe("saving");
    expect(outputOf(false, res, img, res).kind).toBe("saved");
    expect(outputOf(false, null, img, res).kind).toBe("ready");
    expect(outputOf(false, null, img, null).kind).toBe("needRun");
    expect(outputOf(false, null, null, null).kind).toBe("needImage");
  });

  it("reads stages, surround words, the warn share and the pointer position", () => {
    expect([stageNumber("load", 0), stageNumber("compose", 1), stageNumber("encode", 3), stageNumber("?", 2)]).toEqual([1, 3, 4, 2]);
    expect(surroundWord(undefined, "paper")).toBe("hell");
    expect(surroundWord({ paper: "light", ink: "mid" }, "ink")).toBe("mittel");
    expect(surroundWord({ ink: "dark" }, "ink")).toBe("dunkel");
    expect(warnShare([])).toBe(0.001);
    expect(warnShare([printProfile("p", { alpha: { ...printProfile("p").alpha, warnShare: 0.05 } })])).toBe(0.05);
    expect([dividerAt(50, 0, 200), dividerAt(-10, 0, 200), dividerAt(500, 0, 200), dividerAt(5, 0, 0)]).toEqual([25, 0, 100, 50]);
  });
});
