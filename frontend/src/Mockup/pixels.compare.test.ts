// The displacement and edge smoothing against a plain copy of their first
// version, on random rasters: the faster loops must give the same bytes.
import { describe, expect, it } from "vitest";
import { MockupEngineError } from "./errors";
import { displacePixels, smoothAlphaEdges, type PixelBuffer } from "./pixels";

// --- the first version, kept as the reference ---
function checkBuffer(buf: PixelBuffer, name: string): void {
  const ok =
    Number.isInteger(buf.width) &&
    Number.isInteger(buf.height) &&
    buf.width >= 0 &&
    buf.height >= 0 &&
    buf.data.length === buf.width * buf.height * 4;
  if (!ok) throw new MockupEngineError("invalid-input", `${name}: data length does not match width × height × 4`);
}

function referenceDisplace(
  src: PixelBuffer,
  map: PixelBuffer,
  strengthPx: number,
  options: { edgeSigma?: number } = {},
): PixelBuffer {
  checkBuffer(src, "src");
  checkBuffer(map, "map");
  if (src.width !== map.width || src.height !== map.height) {
    throw new MockupEngineError("invalid-input", "Displacement map must have the same size as the image");
  }
  if (!Number.isFinite(strengthPx)) throw new MockupEngineError("invalid-input", "strengthPx must be finite");
  const edgeSigma = options.edgeSigma ?? 0.5;

  const shift = new Float64Array(256);
  for (let v = 0; v < 256; v++) shift[v] = Math.min(1, Math.max(-1, (v - 128) / 127)) * strengthPx;

  const { width: w, height: h } = src;
  const s = src.data;
  const m = map.data;
  const out = new Uint8ClampedArray(s.length);
  let shifted = false;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      let dx = 0;
      let dy = 0;
      if (m[i + 3]! !== 0) {
        dx = shift[m[i]!]!;
        dy = shift[m[i + 1]!]!;
      }
      if (dx === 0 && dy === 0) {
        out[i] = s[i]!;
        out[i + 1] = s[i + 1]!;
        out[i + 2] = s[i + 2]!;
        out[i + 3] = s[i + 3]!;
        continue;
      }
      shifted = true;
      const sx = x - dx;
      const sy = y - dy;
      const x0 = Math.floor(sx);
      const y0 = Math.floor(sy);
      const fx = sx - x0;
      const fy = sy - y0;
      let aSum = 0;
      let r = 0;
      let g = 0;
      let b = 0;
      // The four neighbours in turn, inline: a helper closure per pixel costs
      // more than the sampling itself.
      for (let k = 0; k < 4; k++) {
        const px = x0 + (k & 1);
        const py = y0 + (k >> 1);
        const weight = k === 0 ? (1 - fx) * (1 - fy) : k === 1 ? fx * (1 - fy) : k === 2 ? (1 - fx) * fy : fx * fy;
        if (weight === 0 || px < 0 || py < 0 || px >= w || py >= h) continue;
        const j = (py * w + px) * 4;
        const wa = weight * s[j + 3]!;
        aSum += wa;
        r += wa * s[j]!;
        g += wa * s[j + 1]!;
        b += wa * s[j + 2]!;
      }
      if (aSum > 0) {
        out[i] = r / aSum;
        out[i + 1] = g / aSum;
        out[i + 2] = b / aSum;
        out[i + 3] = aSum;
      }
    }
  }
  const result = { data: out, width: w, height: h };
  return shifted && edgeSigma > 0 ? referenceSmooth(result, edgeSigma) : result;
}

function differsAround(alpha: Uint8Array, rows: readonly number[], cols: readonly number[], c: number): boolean {
  for (const row of rows) for (const col of cols) if (alpha[row + col] !== c) return true;
  return false;
}

function referenceSmooth(buffer: PixelBuffer, sigma = 0.5): PixelBuffer {
  checkBuffer(buffer, "buffer");
  const { width: w, height: h, data } = buffer;
  const out = new Uint8ClampedArray(data);
  if (!(sigma > 0) || w === 0 || h === 0) return { data: out, width: w, height: h };

  const t = 2 * sigma * sigma;
  const side = Math.exp(-1 / t);
  const corner = Math.exp(-2 / t);
  const norm = 1 + 4 * side + 4 * corner;
  const weights = [corner, side, corner, side, 1, side, corner, side, corner].map((v) => v / norm);

  // The alpha plane alone, read nine times per pixel to find the edges.
  const alpha = new Uint8Array(w * h);
  for (let p = 0; p < alpha.length; p++) alpha[p] = data[p * 4 + 3]!;
  // Rows and columns of the clamped 3 × 3 neighbourhood.
  const rows = [0, 0, 0];
  const cols = [0, 0, 0];
  for (let y = 0; y < h; y++) {
    rows[0] = (y > 0 ? y - 1 : 0) * w;
    rows[1] = y * w;
    rows[2] = (y < h - 1 ? y + 1 : h - 1) * w;
    for (let x = 0; x < w; x++) {
      cols[0] = x > 0 ? x - 1 : 0;
      cols[1] = x;
      cols[2] = x < w - 1 ? x + 1 : w - 1;
      const p: number = rows[1]! + x;
      const i = p * 4;
      const c: number = alpha[p]!;
      // Inside the raster the neighbours lie at fixed offsets; only the border needs the clamped lookup.
      const edge =
        y > 0 && y < h - 1 && x > 0 && x < w - 1
          ? alpha[p - w - 1] !== c ||
            alpha[p - w] !== c ||
            alpha[p - w + 1] !== c ||
            alpha[p - 1] !== c ||
            alpha[p + 1] !== c ||
            alpha[p + w - 1] !== c ||
            alpha[p + w] !== c ||
            alpha[p + w + 1] !== c
          : differsAround(alpha, rows, cols, c);
      if (!edge) continue;
      let aSum = 0;
      let r = 0;
      let g = 0;
      let b = 0;
      let k = 0;
      for (let ky = 0; ky < 3; ky++) {
        for (let kx = 0; kx < 3; kx++, k++) {
          const j = (rows[ky]! + cols[kx]!) * 4;
          const wa = weights[k]! * data[j + 3]!;
          aSum += wa;
          r += wa * data[j]!;
          g += wa * data[j + 1]!;
          b += wa * data[j + 2]!;
        }
      }
      if (aSum > 0) {
        out[i] = r / aSum;
        out[i + 1] = g / aSum;
        out[i + 2] = b / aSum;
        out[i + 3] = aSum;
      } else {
        out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
      }
    }
  }
  return { data: out, width: w, height: h };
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
      expect(firstDifference(displaced, referenceDisplace(src, map, strength, { edgeSigma: sigma }).data), `seed ${seed}`).toBe(-1);
      const smoothed = smoothAlphaEdges(src, sigma || 0.5).data;
      expect(firstDifference(smoothed, referenceSmooth(src, sigma || 0.5).data), `seed ${seed}`).toBe(-1);
    }
  });
});
