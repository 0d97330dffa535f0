import { describe, expect, it } from "vitest";
import { displacePixels, smoothAlphaEdges, type PixelBuffer } from "./pixels";

function raster(width: number, height: number, at: (x: number, y: number) => [number, number, number, number]): PixelBuffer {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) data.set(at(x, y), (y * width + x) * 4);
  return { data, width, height };
}

const px = (b: PixelBuffer, x: number, y: number) => [...b.data.slice((y * b.width + x) * 4, (y * b.width + x) * 4 + 4)];

// A design with one opaque red column at x = 5 on a 12 × 3 raster.
const column = raster(12, 3, (x) => (x === 5 ? [255, 0, 0, 255] : [0, 0, 0, 0]));
const flatMap = (r: number, g: number, a = 255) => raster(12, 3, () => [r, g, 0, a]);

describe("displacement", () => {
  it.each([
    { name: "neutral map (128, 128)", map: flatMap(128, 128) },
    { name: "map with zero alpha", map: flatMap(255, 0, 0) },
  ])("$name leaves the design unchanged", ({ map }) => {
    expect(displacePixels(column, map, 4).data).toEqual(column.data);
  });

  it.each([
    { red: 255, moved: 9 },
    { red: 0, moved: 1 },
  ])("red $red moves the content to x = $moved", ({ red, moved }) => {
    const out = displacePixels(column, flatMap(red, 128), 4, { edgeSigma: 0 });
    expect(px(out, moved, 1)).toEqual([255, 0, 0, 255]);
    expect(px(out, 5, 1)[3]).toBe(0);
  });

  it("blends neighbours by alpha without renormalising at the border", () => {
    // Half a pixel to the right of an opaque edge pixel at x = 0: only half the weight is inside.
    const edge = raster(2, 1, (x) => (x === 0 ? [200, 100, 50, 255] : [0, 0, 0, 0]));
    const map = raster(2, 1, () => [255, 128, 0, 255]);
    const out = displacePixels(edge, map, 0.5, { edgeSigma: 0 });
    // x = 1 samples 0.5: half of the opaque pixel; x = 0 samples −0.5: the outside neighbour is left out.
    expect(px(out, 1, 0)).toEqual([200, 100, 50, 128]);
    expect(px(out, 0, 0)).toEqual([200, 100, 50, 128]);
  });

  it("smooths alpha edges only after a shift", () => {
    const shifted = displacePixels(column, flatMap(255, 128), 4);
    expect(px(shifted, 9, 1)[3]).toBeLessThan(255);
    expect(px(shifted, 9, 1)[3]).toBeGreaterThan(128);
    expect(px(shifted, 0, 1)).toEqual([0, 0, 0, 0]);
  });

  it.each([
    { name: "short source data", src: { data: new Uint8ClampedArray(7), width: 1, height: 2 }, map: flatMap(1, 1), msg: "src: data length does not match width × height × 4" },
    { name: "map of another size", src: column, map: raster(3, 3, () => [0, 0, 0, 0]), msg: "Displacement map must have the same size as the image" },
    { name: "infinite strength", src: column, map: flatMap(1, 1), strength: Infinity, msg: "strengthPx must be finite" },
  ])("refuses $name", ({ src, map, strength, msg }) => {
    expect(() => displacePixels(src, map, strength ?? 2)).toThrow(msg);
  });
});

describe("alpha edge smoothing", () => {
  it("averages only pixels on an alpha edge, with the 0.5 kernel", () => {
    const square = raster(5, 5, (x, y) => (x >= 1 && x <= 3 && y >= 1 && y <= 3 ? [10, 20, 30, 255] : [0, 0, 0, 0]));
    const out = smoothAlphaEdges(square, 0.5);
    // The centre has only opaque neighbours: copied.
    expect(px(out, 2, 2)).toEqual([10, 20, 30, 255]);
    // A corner of the square: 4 of 9 cells opaque (centre, two sides, one corner).
    const a = 255 * (0.61935 + 2 * 0.08382 + 0.01134);
    expect(px(out, 1, 1)[3]).toBeCloseTo(a, -0.5);
    expect(px(out, 1, 1).slice(0, 3)).toEqual([10, 20, 30]);
    // A far corner outside touches the square only diagonally.
    expect(px(out, 0, 0)[3]).toBe(Math.round(255 * 0.01134));
  });

  // The clamped neighbourhood at the border and the plain one inside give the
  // same answer for the same neighbours: one opaque pixel, placed in turn at a
  // corner, on an edge and inside, spreads the same weights to its neighbours.
  it.each([
    { name: "corner", width: 3, height: 3, at: [0, 0] },
    { name: "edge", width: 3, height: 3, at: [1, 0] },
    { name: "inside", width: 3, height: 3, at: [1, 1] },
    { name: "single row", width: 4, height: 1, at: [1, 0] },
    { name: "single column", width: 1, height: 4, at: [0, 2] },
  ])("smooths a lone pixel at the $name", ({ width, height, at }) => {
    const [ax, ay] = at as [number, number];
    const lone = raster(width, height, (x, y) => (x === ax && y === ay ? [40, 80, 120, 255] : [0, 0, 0, 0]));
    const out = smoothAlphaEdges(lone, 0.5);
    // The clamped neighbourhood counts a border pixel once for each side it repeats on.
    const share = (x: number, y: number) => {
      let sum = 0;
      for (let ky = -1; ky <= 1; ky++) {
        for (let kx = -1; kx <= 1; kx++) {
          const px = Math.min(width - 1, Math.max(0, x + kx));
          const py = Math.min(height - 1, Math.max(0, y + ky));
          if (px === ax && py === ay) sum += kx === 0 && ky === 0 ? 0.61935 : kx === 0 || ky === 0 ? 0.08382 : 0.01134;
        }
      }
      return sum;
    };
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        expect(px(out, x, y)[3], `${x},${y}`).toBeCloseTo(255 * share(x, y), -0.5);
        if (px(out, x, y)[3]! > 0) expect(px(out, x, y).slice(0, 3)).toEqual([40, 80, 120]);
      }
    }
  });

  it("returns an unchanged copy for sigma 0 or an empty raster", () => {
    const one = raster(2, 1, (x) => (x ? [1, 2, 3, 255] : [0, 0, 0, 0]));
    const copy = smoothAlphaEdges(one, 0);
    expect(copy.data).toEqual(one.data);
    expect(copy.data).not.toBe(one.data);
    expect(smoothAlphaEdges({ data: new Uint8ClampedArray(0), width: 0, height: 4 }).width).toBe(0);
  });
});
