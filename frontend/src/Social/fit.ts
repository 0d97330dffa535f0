// Fitting a template text into its box: the largest whole size between the
// layer's minimum and its size that wraps without breaking a word, else the
// minimum with the overflow cut off behind an ellipsis.
import { graphemes, wrapText, type Wrapped } from "./wrap";
import type { Measure, TextLayer } from "./types";

const EPS = 1e-6;
export const ELLIPSIS = "…";

export interface FittedText {
  text: string;
  sizePx: number;
  lines: string[];
  lineHeightPx: number;
  truncated: boolean;
  overflowsHeight: boolean;
}

type FitLayer = Pick<TextLayer, "rect" | "sizePx" | "minSizePx" | "lineHeight" | "maxLines" | "transform">;

const TRAILING = /[\s,;:\-\u2010\u2013\u2014/]+$/u;

export function ellipsize(text: string, fits: (t: string) => boolean): string {
  let s = text.replace(TRAILING, "");
  for (;;) {
    if (!s) return ELLIPSIS;
    if (fits(s + ELLIPSIS)) return s + ELLIPSIS;
    const blank = s.lastIndexOf(" ");
    s = blank > 0 ? s.slice(0, blank) : graphemes(s).slice(0, -1).join("");
    s = s.replace(TRAILING, "");
  }
}

export function fitTextLayer(layer: FitLayer, text: string, measure: Measure): FittedText {
  const shown = layer.transform === "uppercase" ? text.toLocaleUpperCase("de-DE") : text;
  const maxLines = Math.max(1, Math.floor(layer.maxLines));
  const size = Math.max(layer.sizePx, 1);
  const min = Math.min(Math.max(layer.minSizePx, 1), size);
  const lh = layer.lineHeight > 0 ? layer.lineHeight : 1;
  const { width, height } = layer.rect;

  const memo = new Map<number, Wrapped>();
  const wrapAt = (s: number) => {
    let w = memo.get(s);
    if (!w) memo.set(s, (w = wrapText(shown, width, measure, s)));
    return w;
  };
  const fits = (s: number) => {
    const w = wrapAt(s);
    return !w.brokeWord && w.lines.length <= maxLines && w.lines.length * s * lh <= height + EPS;
  };
  const result = (s: number, lines: string[], truncated = false, overflowsHeight = false): FittedText => ({
    text: shown,
    sizePx: s,
    lines,
    lineHeightPx: s * lh,
    truncated,
    overflowsHeight,
  });

  if (fits(size)) return result(size, wrapAt(size).lines);
  const steps = Math.ceil(size - min - EPS);
  if (steps > 0 && fits(min)) {
    let low = 0;
    let high = steps - 1;
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if (fits(min + middle)) low = middle;
      else high = middle - 1;
    }
    return result(min + low, wrapAt(min + low).lines);
  }
  const rows = Math.max(1, Math.min(maxLines, Math.floor((height + EPS) / (min * lh))));
  const overflows = rows * min * lh > height + EPS;
  const lines = wrapAt(min).lines;
  if (lines.length <= rows) return result(min, lines, false, overflows);
  const kept = lines.slice(0, rows);
  kept[rows - 1] = ellipsize(kept[rows - 1], (t) => measure(t, min) <= width + EPS);
  return result(min, kept, true, overflows);
}
