// Per-pixel work of the renderer: the displacement of the design by the
// garment's fold map and the smoothing of the alpha edges it leaves.
import { MockupEngineError } from "./errors";

export interface PixelBuffer {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

function checkBuffer(buf: PixelBuffer, name: string): void {
  const ok =
    Number.isInteger(buf.width) &&
    Number.isInteger(buf.height) &&
    buf.width >= 0 &&
    buf.height >= 0 &&
    buf.data.length === buf.width * buf.height * 4;
  if (!ok) throw new MockupEngineError("invalid-input", `${name}: data length does not match width × height × 4`);
}

export function displacePixels(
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
  for (let y = 0, i = 0; y < h; y++) {
    for (let x = 0; x < w; x++, i += 4) {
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
      if (x0 >= 0 && y0 >= 0 && x0 + 1 < w && y0 + 1 < h) {
        // All four neighbours inside: no checks. A term of weight zero adds
        // exactly zero, so the sums equal those that leave it out.
        const j = (y0 * w + x0) * 4;
        const k = j + w * 4;
        const a0 = s[j + 3]!;
        const a1 = s[j + 7]!;
        const a2 = s[k + 3]!;
        const a3 = s[k + 7]!;
        // Nothing to sample: the output stays transparent.
        if ((a0 | a1 | a2 | a3) === 0) continue;
        const wa0 = (1 - fx) * (1 - fy) * a0;
        const wa1 = fx * (1 - fy) * a1;
        const wa2 = (1 - fx) * fy * a2;
        const wa3 = fx * fy * a3;
        const aSum = wa0 + wa1 + wa2 + wa3;
        if (aSum > 0) {
          out[i] = (wa0 * s[j]! + wa1 * s[j + 4]! + wa2 * s[k]! + wa3 * s[k + 4]!) / aSum;
          out[i + 1] = (wa0 * s[j + 1]! + wa1 * s[j + 5]! + wa2 * s[k + 1]! + wa3 * s[k + 5]!) / aSum;
          out[i + 2] = (wa0 * s[j + 2]! + wa1 * s[j + 6]! + wa2 * s[k + 2]! + wa3 * s[k + 6]!) / aSum;
          out[i + 3] = aSum;
        }
        continue;
      }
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
  return shifted && edgeSigma > 0 ? smoothAlphaEdges(result, edgeSigma) : result;
}

export function smoothAlphaEdges(buffer: PixelBuffer, sigma = 0.5): PixelBuffer {
  checkBuffer(buffer, "buffer");
  const { width: w, height: h, data } = buffer;
  const out = new Uint8ClampedArray(data);
  if (!(sigma > 0) || w === 0 || h === 0) return { data: out, width: w, height: h };

  const t = 2 * sigma * sigma;
  const side = Math.exp(-1 / t);
  const corner = Math.exp(-2 / t);
  const norm = 1 + 4 * side + 4 * corner;
  const weights = Float64Array.from([corner, side, corner, side, 1, side, corner, side, corner], (v) => v / norm);

  // A pixel lies on an edge when one of its eight neighbours has another
  // alpha. Each neighbouring pair is compared once, when its upper or left
  // pixel is reached, and marks both ends; a row is complete, and smoothed,
  // once the row below it has been compared.
  const edge = new Uint8Array(w * 2);
  const stride = w * 4;
  for (let y = 0; y < h; y++) {
    const here = (y & 1) * w;
    const below = w - here;
    if (y + 1 < h) {
      edge.fill(0, below, below + w);
      const i0 = y * stride + 3;
      for (let x = 0, i = i0; x < w; x++, i += 4) {
        const a = data[i]!;
        const d = i + stride;
        if (x + 1 < w) {
          if (data[i + 4] !== a) edge[here + x] = edge[here + x + 1] = 1;
          if (data[d + 4] !== a) edge[here + x] = edge[below + x + 1] = 1;
        }
        if (data[d] !== a) edge[here + x] = edge[below + x] = 1;
        if (x > 0 && data[d - 4] !== a) edge[here + x] = edge[below + x - 1] = 1;
      }
    } else {
      for (let x = 0, i = y * stride + 3; x + 1 < w; x++, i += 4) {
        if (data[i + 4] !== data[i]) edge[here + x] = edge[here + x + 1] = 1;
      }
    }
    // Rows of the clamped 3 × 3 neighbourhood.
    const r0 = (y > 0 ? y - 1 : 0) * stride;
    const r1 = y * stride;
    const r2 = (y < h - 1 ? y + 1 : h - 1) * stride;
    for (let x = 0; x < w; x++) {
      if (edge[here + x] === 0) continue;
      const c0 = (x > 0 ? x - 1 : 0) * 4;
      const c1 = x * 4;
      const c2 = (x < w - 1 ? x + 1 : w - 1) * 4;
      let aSum = 0;
      let r = 0;
      let g = 0;
      let b = 0;
      for (let k = 0; k < 9; k++) {
        const j = (k < 3 ? r0 : k < 6 ? r1 : r2) + (k % 3 === 0 ? c0 : k % 3 === 1 ? c1 : c2);
        const wa = weights[k]! * data[j + 3]!;
        aSum += wa;
        r += wa * data[j]!;
        g += wa * data[j + 1]!;
        b += wa * data[j + 2]!;
      }
      const i = r1 + c1;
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
