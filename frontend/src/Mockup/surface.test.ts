import { afterEach, describe, expect, it, vi } from "vitest";
import { createSurface } from "./surface";

afterEach(() => vi.unstubAllGlobals());

describe("createSurface", () => {
  // The renderer reads its surfaces back; a surface in graphics memory would
  // wait for the device at every read.
  it.each([
    { name: "offscreen canvas", offscreen: true },
    { name: "canvas element", offscreen: false },
  ])("asks the $name for a surface that is read often", ({ offscreen }) => {
    const asked: unknown[][] = [];
    const ctx = { imageSmoothingEnabled: false, imageSmoothingQuality: "low" };
    const getContext = (...args: unknown[]) => {
      asked.push(args);
      return ctx;
    };
    if (offscreen) {
      vi.stubGlobal(
        "OffscreenCanvas",
        class {
          constructor(
            public width: number,
            public height: number,
          ) {}
          getContext = getContext;
        },
      );
    } else {
      vi.stubGlobal("OffscreenCanvas", undefined);
      vi.spyOn(document, "createElement").mockReturnValue({ width: 0, height: 0, getContext } as unknown as HTMLCanvasElement);
    }
    const surface = createSurface(3, 2);
    expect(asked).toEqual([["2d", { willReadFrequently: true }]]);
    expect([surface.width, surface.height, ctx.imageSmoothingEnabled, ctx.imageSmoothingQuality]).toEqual([3, 2, true, "high"]);
  });
});
