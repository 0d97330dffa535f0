// The displacement and edge smoothing against their rules written out plainly,
// on random rasters: the faster loops must give the same bytes.
import { describe, expect, it } from "vitest";
import { displacePixels, smoothAlphaEdges, type PixelBuffer } from "./pixels";

// --- the rules in their plain form, one pixel at a time ---
// The same arithmetic in the same order, so that the bytes must agree.

function referenceSmooth(buffer: PixelBuffer, sigma: number): PixelBuffer {
  const { width: w, height: h, data } = buffer;
  const out = new Uint8ClampedArray(data);
  const t = 2 * sigma * sigma;
  const side = Math.exp(-1 / t);
  const corner = Math.exp(-2 / t);
  const norm = 1 + 4 * side + 4 * corner;
  const weight = (kx: number, ky: number) => (kx === 0 && ky === 0 ? 1 : kx === 0 || ky === 0 ? side : corner) / norm;
  const at = (x: number, y: number) => (Math.min(h - 1, Math.max(0, y)) * w + Math.min(w - 1, Math.max(0, x))) * 4;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const alpha = data[at(x, y) + 3];
      let edge = false;
      for (let ky = -1; ky <= 1; ky++) for (let kx = -1; kx <= 1; kx++) edge ||= data[at(x + kx, y + ky) + 3] !== alpha;
      if (!edge) continue;
      let a = 0;
      let r = 0;
      let g = 0;
      let b = 0;
      for (let ky = -1; ky <= 1; ky++) {
        for (let kx = -1; kx <= 1; kx++) {
          const j = at(x + kx, y + ky);
          const wa = weight(kx, ky) * data[j + 3]!;
          a += wa;
          r += wa * data[j]!;
          g += wa * data[j + 1]!;
          b += wa * data[j + 2]!;
        }
      }
      out.set(a > 0 ? [r / a, g / a, b / a, a] : [0, 0, 0, 0], at(x, y));
    }
  }
  return { data: out, width: w, height: h };
}

function referenceDisplace(src: PixelBuffer, map: PixelBuffer, strength: number, sigma: number): PixelBuffer {
  const { width: w, height: h } = src;
  const s = src.data;
  const out = new Uint8ClampedArray(s.length);
  const shift = (v: number) => Math.min(1, Math.max(-1, (v - 128) / 127)) * strength;
  let shifted = false;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      const moves = map.data[i + 3] !== 0;
      const dx = moves ? shift(map.data[i]!) : 0;
      const dy = moves ? shift(map.data[i + 1]!) : 0;
      if (dx === 0 && dy === 0) {
        out.set(s.subarray(i, i + 4), i);
        continue;
      }
      shifted = true;
      const x0 = Math.floor(x - dx);
      const y0 = Math.floor(y - dy);
      const fx = x - dx - x0;
      const fy = y - dy - y0;
      const taps: [number, number, number][] = [
        [x0, y0, (1 - fx) * (1 - fy)],
        [x0 + 1, y0, fx * (1 - fy)],
        [x0, y0 + 1, (1 - fx) * fy],
        [x0 + 1, y0 + 1, fx * fy],
      ];
      let a = 0;
      let r = 0;
      let g = 0;
      let b = 0;
      for (const [px, py, weight] of taps) {
        if (weight === 0 || px < 0 || py < 0 || px >= w || py >= h) continue;
        const j = (py * w + px) * 4;
        const wa = weight * s[j + 3]!;
        a += wa;
        r += wa * s[j]!;
        g += wa * s[j + 1]!;
        b += wa * s[j + 2]!;
      }
      if (a > 0) out.set([r / a, g / a, b / a, a], i);
    }
  }
  const result = { data: out, width: w, height: h };
  return shifted && sigma > 0 ? referenceSmooth(result, sigma) : result;
}

// --- random rasters ---

// A small deterministic generator, so that a failure can be repeated.
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A design: a block of opaque and half-transparent pixels, placed anywhere
// (also over the border), transparent around it.
function design(w: number, h: number, next: () => number): PixelBuffer {
  const data = new Uint8ClampedArray(w * h * 4);
  const bx0 = Math.floor(next() * w) - 1;
  const by0 = Math.floor(next() * h) - 1;
  const bx1 = bx0 + 1 + Math.floor(next() * w);
  const by1 = by0 + 1 + Math.floor(next() * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (x < bx0 || x >= bx1 || y < by0 || y >= by1) continue;
      const i = (y * w + x) * 4;
      const roll = next();
      data[i] = next() * 256;
      data[i + 1] = next() * 256;
      data[i + 2] = next() * 256;
      data[i + 3] = roll < 0.6 ? 255 : roll < 0.8 ? next() * 256 : 0;
    }
  }
  return { data, width: w, height: h };
}

// A fold map: neutral, transparent or shifting in places.
function foldMap(w: number, h: number, next: () => number): PixelBuffer {
  const data = new Uint8ClampedArray(w * h * 4);
  for (let p = 0; p < w * h; p++) {
    const roll = next();
    const i = p * 4;
    data[i] = roll < 0.2 ? 128 : next() * 256;
    data[i + 1] = roll < 0.2 ? 128 : next() * 256;
    data[i + 3] = roll > 0.9 ? 0 : 255;
  }
  return { data, width: w, height: h };
}

// The first byte where two rasters differ, -1 when none does.
function firstDifference(a: Uint8ClampedArray, b: Uint8ClampedArray): number {
  if (a.length !== b.length) return Math.min(a.length, b.length);
  return a.findIndex((v, i) => v !== b[i]);
}

const sizes: [number, number][] = [
  [1, 1],
  [1, 7],
  [7, 1],
  [2, 2],
  [5, 3],
  [13, 17],
  [40, 31],
];

describe("faster pixel loops", () => {
  it.each(sizes)("displace and smooth a %i × %i raster as before", (w, h) => {
    for (let seed = 1; seed <= 40; seed++) {
      const next = random(seed * 1000 + w * 31 + h);
      const src = design(w, h, next);
      const map = foldMap(w, h, next);
      const strength = [0.5, 1, 2.75, 6][seed % 4]!;
      const sigma = [0.5, 0, 0.8][seed % 3]!;
      const displaced = displacePixels(src, map, strength, { edgeSigma: sigma }).data;
      expect(firstDifference(displaced, referenceDisplace(src, map, strength, sigma).data), `seed ${seed}`).toBe(-1);
      const smoothed = smoothAlphaEdges(src, sigma || 0.5).data;
      expect(firstDifference(smoothed, referenceSmooth(src, sigma || 0.5).data), `seed ${seed}`).toBe(-1);
    }
  });
});
