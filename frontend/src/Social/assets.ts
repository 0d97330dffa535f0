// What the layout needs from the web view: text widths measured on a DOM
// element (the canvas here knows no font-stretch, the DOM does), the template's
// fonts, whether a font is installed, and the pictures decoded by address.
import { fontShorthand, letterSpacingPx } from "./render";
import type { FontSpec, Measure, SocialTemplate } from "./types";

let probe: HTMLSpanElement | null = null;

function measuringSpan(): HTMLSpanElement {
  if (probe && probe.isConnected) return probe;
  probe = document.createElement("span");
  probe.setAttribute("aria-hidden", "true");
  Object.assign(probe.style, {
    position: "absolute",
    left: "-100000px",
    top: "0",
    visibility: "hidden",
    whiteSpace: "pre",
    fontKerning: "normal",
    lineHeight: "1",
    pointerEvents: "none",
  });
  document.body.appendChild(probe);
  return probe;
}

// Widths by font, size and text, measured once each.
export function domMeasureFor(font: FontSpec): Measure {
  const cache = new Map<string, number>();
  return (text, sizePx) => {
    const key = `${sizePx}\u0000${text}`;
    const hit = cache.get(key);
    if (hit !== undefined) return hit;
    const span = measuringSpan();
    span.style.font = fontShorthand(font.weight, sizePx, font.family);
    span.style.letterSpacing = letterSpacingPx(font.letterSpacingEm, sizePx);
    span.textContent = text;
    const width = span.getBoundingClientRect().width;
    cache.set(key, width);
    return width;
  };
}

const FONT_SAMPLE = "AaÄäÖöÜüß0123456789";

export async function loadTemplateFonts(template: SocialTemplate): Promise<void> {
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts) return;
  const seen = new Set<string>();
  const loads: Promise<unknown>[] = [];
  for (const l of template.layers) {
    if (l.type !== "text") continue;
    const key = `${l.fontWeight} ${l.fontFamily}`;
    if (seen.has(key)) continue;
    seen.add(key);
    loads.push(fonts.load(fontShorthand(l.fontWeight, 16, l.fontFamily), FONT_SAMPLE).catch(() => undefined));
  }
  await Promise.all(loads);
  await fonts.ready;
}

const PROBE_TEXT = "mmmmmmmmmmlli0Ä";

// A family is installed when it, not the fallback, sets the probe text.
export function fontInstalledOn(ctx: { font: string; measureText(t: string): { width: number } }) {
  const memo = new Map<string, boolean>();
  return (family: string, weight: number): boolean => {
    const key = `${weight} ${family}`;
    const hit = memo.get(key);
    if (hit !== undefined) return hit;
    const quoted = family.replace(/["\\]/g, (c) => `\\${c}`);
    ctx.font = `${weight} 72px "${quoted}", monospace`;
    const mono = ctx.measureText(PROBE_TEXT).width;
    ctx.font = `${weight} 72px "${quoted}", serif`;
    const serif = ctx.measureText(PROBE_TEXT).width;
    const installed = mono === serif;
    memo.set(key, installed);
    return installed;
  };
}

export type Picture = ImageBitmap | HTMLImageElement;

// Decoded with the picture's own orientation; pictures the bitmap decoder does
// not take (SVG logos) go through an image element.
async function decode(url: string): Promise<Picture> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`Bild nicht lesbar (${res.status})`);
  const blob = await res.blob();
  try {
    return await createImageBitmap(blob, { imageOrientation: "from-image" });
  } catch {
    const img = new Image();
    img.src = url;
    await img.decode();
    return img;
  }
}

export function releasePicture(p: Picture): void {
  if ("close" in p) p.close();
}

export interface LoadedImages {
  bitmaps: Map<string, Picture>;
  failed: string[];
}

export async function loadImages(urls: string[]): Promise<LoadedImages> {
  const bitmaps = new Map<string, Picture>();
  const failed: string[] = [];
  await Promise.all(
    urls.map(async (url) => {
      try {
        bitmaps.set(url, await decode(url));
      } catch {
        failed.push(url);
      }
    }),
  );
  return { bitmaps, failed };
}

// The pixel size of a picture, learnt by decoding it once.
export async function imageSizeOf(url: string): Promise<{ width: number; height: number }> {
  const p = await decode(url);
  const size = { width: p.width, height: p.height };
  releasePicture(p);
  return size;
}
