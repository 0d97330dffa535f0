import { MockupEngineError } from "./errors";

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

const HEX = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

// "#rgb", "#rrggbb" or "#rrggbbaa" (alpha ignored), blanks around allowed.
export function parseHex(value: string): Rgb {
  const m = typeof value === "string" ? HEX.exec(value.trim()) : null;
  if (!m) throw new MockupEngineError("invalid-input", `Invalid hex color: "${String(value)}"`);
  let digits = m[1] ?? "";
  if (digits.length === 3) digits = digits.replace(/./g, (ch) => ch + ch);
  return {
    r: parseInt(digits.slice(0, 2), 16),
    g: parseInt(digits.slice(2, 4), 16),
    b: parseInt(digits.slice(4, 6), 16),
  };
}

// The hex text, checked and trimmed, as the canvas gets it.
export function checkedHex(value: string): string {
  parseHex(value);
  return value.trim();
}

function linear(channel: number): number {
  const c = channel / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

export function luminanceOfRgb({ r, g, b }: Rgb): number {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

export function relativeLuminance(hex: string): number {
  return luminanceOfRgb(parseHex(hex));
}

export function contrastRatio(l1: number, l2: number): number {
  const hi = Math.max(l1, l2);
  const lo = Math.min(l1, l2);
  return (hi + 0.05) / (lo + 0.05);
}
