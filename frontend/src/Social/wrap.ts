// Line breaking of template texts: German word segmentation, breaks at blanks,
// soft hyphens and after a hyphen before a word, and graphemes as a last resort.
import type { Measure } from "./types";

const EPS = 1e-6;

// Breakable blanks only: the no-break spaces U+00A0, U+2007 and U+202F keep words together.
const BLANKS = /^[ \t\f\v\u1680\u2000-\u2006\u2008-\u200A\u205F\u3000]+$/;
const DASHES = new Set(["-", "\u2010", "\u2013", "\u2014", "/"]);
const SOFT_HYPHEN = "\u00AD";

type Join = "space" | "soft" | "after" | "free" | null;

interface Token {
  text: string;
  join: Join;
}

let wordSegmenter: Intl.Segmenter | null = null;
let graphemeSegmenter: Intl.Segmenter | null = null;

function words(text: string): Intl.SegmentData[] {
  wordSegmenter ??= new Intl.Segmenter("de", { granularity: "word" });
  return [...wordSegmenter.segment(text)];
}

export function graphemes(text: string): string[] {
  graphemeSegmenter ??= new Intl.Segmenter("de", { granularity: "grapheme" });
  return [...graphemeSegmenter.segment(text)].map((s) => s.segment);
}

function tokenize(paragraph: string): Token[] {
  const tokens: Token[] = [];
  let cur = "";
  let lastWordLike = false;
  const end = (join: Join) => {
    tokens.push({ text: cur, join });
    cur = "";
    lastWordLike = false;
  };
  const segments = words(paragraph);
  segments.forEach((seg, index) => {
    if (BLANKS.test(seg.segment)) {
      if (cur) end("space");
      else {
        const last = tokens[tokens.length - 1];
        if (last) last.join = "space";
      }
      return;
    }
    const wordLike = !!seg.isWordLike;
    const bits = seg.segment.split(SOFT_HYPHEN);
    bits.forEach((bit, i) => {
      if (i > 0 && cur) end("soft");
      if (!bit) return;
      if (DASHES.has(bit) && cur) {
        cur += bit;
        lastWordLike = false;
        const next = segments[index + 1];
        if (i === bits.length - 1 && next && next.isWordLike && !/^[0-9]/.test(next.segment)) end("after");
        return;
      }
      if (wordLike && lastWordLike && cur) end("free");
      cur += bit;
      lastWordLike = wordLike;
    });
  });
  if (cur) tokens.push({ text: cur, join: null });
  const last = tokens[tokens.length - 1];
  if (last) last.join = null;
  return tokens;
}

export interface Wrapped {
  lines: string[];
  brokeWord: boolean;
}

function joined(tokens: Token[], from: number, to: number): string {
  let s = "";
  for (let j = from; j <= to; j++) {
    const tok = tokens[j]!;
    s += tok.text;
    if (j < to && tok.join === "space") s += " ";
  }
  return s;
}

function wrapParagraph(paragraph: string, fits: (t: string) => boolean, out: Wrapped): void {
  const tokens = tokenize(paragraph);
  if (tokens.length === 0) {
    out.lines.push("");
    return;
  }
  let i = 0;
  while (i < tokens.length) {
    let best: string | null = null;
    let bestEnd = i;
    for (let j = i; j < tokens.length; j++) {
      const text = joined(tokens, i, j);
      if (!fits(text)) break;
      if (tokens[j]!.join === "soft") {
        if (fits(text + "-")) {
          best = text + "-";
          bestEnd = j;
        }
      } else {
        best = text;
        bestEnd = j;
      }
    }
    if (best !== null) {
      out.lines.push(best);
      i = bestEnd + 1;
      continue;
    }
    // Not even the first token fits: as many of its graphemes as fit, at least one.
    const tok = tokens[i]!;
    const parts = graphemes(tok.text);
    let n = 1;
    while (n < parts.length && fits(parts.slice(0, n + 1).join(""))) n++;
    out.lines.push(parts.slice(0, n).join(""));
    out.brokeWord = true;
    if (n >= parts.length) i++;
    else tokens[i] = { text: parts.slice(n).join(""), join: tok.join };
  }
}

export function wrapText(text: string, width: number, measure: Measure, sizePx: number): Wrapped {
  const out: Wrapped = { lines: [], brokeWord: false };
  const trimmed = text.trim();
  if (!trimmed) return out;
  const w = Math.max(0, width);
  const fits = (t: string) => measure(t, sizePx) <= w + EPS;
  for (const paragraph of trimmed.split(/\r\n|\r|\n/)) wrapParagraph(paragraph, fits, out);
  return out;
}
