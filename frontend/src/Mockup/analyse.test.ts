import { describe, expect, it } from "vitest";
import { analysePixels } from "./analyse";

describe("design analysis", () => {
  it("counts luminances of pixels with alpha from 128 and the share below 250 as transparent", () => {
    const px = new Uint8ClampedArray([
      255, 255, 255, 255, // opaque white
      0, 0, 0, 128, // half covered black: measured, and transparent
      255, 0, 0, 127, // below 128: not measured
      0, 0, 0, 249, // nearly opaque: transparent, measured
    ]);
    const a = analysePixels(px, 4, 1);
    expect(a.luminances).toEqual([1, 0, 0]);
    expect(a.transparentShare).toBe(0.75);
    expect(analysePixels(new Uint8ClampedArray(0), 0, 0)).toEqual({ luminances: [], transparentShare: 0 });
  });
});
