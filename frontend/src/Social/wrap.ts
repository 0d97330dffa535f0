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
      else if (tokens.length > 0) tokens[tokens.length - 1].join = "space";
      return;
    }
    const wordLike = !!seg.isWordLike;
    const pieces = seg.segment.split(SOFT_HYPHEN);
    pieces.forEach((piece, i) => {
      if (i > 0 && cur) end("soft");
      if (!piece) return;
      if (DASHES.has(piece) && cur) {
        cur += piece;
        lastWordLike = false;
        const next = segments[index + 1];
        if (i === pieces.length - 1 && next && next.isWordLike && !/^[0-9]/.test(next.segment)) end("after");
        return;
      }
      if (wordLike && lastWordLike && cur) end("free");
      cur += piece;
      lastWordLike = wordLike;
    });
  });
  if (cur) tokens.push({ text: cur, join: null });
  if (tokens.length > 0) tokens[tokens.length - 1].join = null;
  return tokens;
}

export interface Wrapped {
  lines: string[];
  brokeWord: boolean;
}

function joined(tokens: Token[], from: number, to: number): string {
  let s = "";
  for (let j = from; j <= to; j++) {
    s += tokens[j].text;
    if (j < to && tokens[j].join === "space") s += " ";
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
      if (tokens[j].join === "soft") {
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
    const parts = graphemes(tokens[i].text);
    let n = 1;
    while (n < parts.length && fits(parts.slice(0, n + 1).join(""))) n++;
    out.lines.push(parts.slice(0, n).join(""));
    out.brokeWord = true;
    if (n >= parts.length) i++;
    else tokens[i] = { text: parts.slice(n).join(""), join: tokens[i].join };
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
