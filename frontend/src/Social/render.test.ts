import { describe, expect, it } from "vitest";
import { addGrain, fontShorthand, gradientLine, letterSpacingPx, mulberry32, scanlineBars } from "./render";
import { parseColor } from "./color";

describe("grain", () => {
  const grey = () => new Uint8ClampedArray([128, 128, 128, 200, 128, 128, 128, 10, 250, 5, 128, 255]);
  it("draws the same noise for the same seed and other noise for another", () => {
    const a = grey();
    const b = grey();
    const c = grey();
    addGrain(a, 0.2, 7);
    addGrain(b, 0.2, 7);
    addGrain(c, 0.2, 8);
    expect(a).toEqual(b);
    expect(a).not.toEqual(c);
  });
  it("moves red, green and blue by one number per pixel, leaves alpha and clamps", () => {
    const p = grey();
    addGrain(p, 1, 3);
    expect([p[3], p[7], p[11]]).toEqual([200, 10, 255]);
    expect(p[0]).toBe(p[1]);
    const first = (mulberry32(3)() * 2 - 1) * 255;
    expect(p[0]).toBe(Math.min(255, Math.max(0, Math.round(128 + first))));
    for (const v of p) expect(v >= 0 && v <= 255).toBe(true);
  });
  it("takes the seed as an unsigned 32-bit number", () => {
    expect(mulberry32(-1)()).toBe(mulberry32(0xffffffff)());
  });
});

describe("drawing helpers", () => {
  it.each([
    [4, 10, [0, 4, 8]],
    [5, 10, [0, 5]],
    [0, 10, []],
    [3, 0, []],
  ])("scanlines every %i px on a canvas %i px high", (spacing, height, ys) => {
    const bars = scanlineBars(spacing, height);
    expect(bars.map((b) => b.y)).toEqual(ys);
    if (bars.length) expect(bars[0].height).toBe(Math.max(1, Math.round(spacing / 2)));
  });

  it.each([
    [0, [50, 100, 50, 0]],
    [90, [0, 50, 100, 50]],
    [180, [50, 0, 50, 100]],
  ])("a gradient at %i° runs through the centre", (angle, line) => {
    expect(gradientLine({ x: 0, y: 0, width: 100, height: 100 }, angle).map((v) => Math.round(v * 1e6) / 1e6 + 0)).toEqual(line);
  });

  it("quotes the family in the font shorthand and rounds the size", () => {
    expect(fontShorthand(800, 31.23456, 'Any"bo\\dy')).toBe('800 31.235px "Any\\"bo\\\\dy", sans-serif');
    expect(letterSpacingPx(0.05, 33.3333)).toBe("1.667px");
  });

  it.each([
    ["#abc", { r: 170, g: 187, b: 204, a: 1 }],
    [" 00000080 ", { r: 0, g: 0, b: 0, a: 128 / 255 }],
    ["#FFF8", { r: 255, g: 255, b: 255, a: 136 / 255 }],
    ["#12345", null],
    ["rot", null],
  ])("reads the colour %s", (text, rgba) => {
    expect(parseColor(text)).toEqual(rgba);
  });
});
