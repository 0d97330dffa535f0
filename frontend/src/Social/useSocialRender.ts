// One template laid out and drawn for one document: fonts first, then the
// layout, then each batch of missing pictures, and a new layout once they
// arrive (only then are crops and resolution known).
import { useEffect, useMemo, useRef, useState } from "react";
import { layoutSocialTemplate, layoutUrls } from "./layout";
import { renderSocialLayout, type Bitmaps, type Ctx2D } from "./render";
import { domMeasureFor, fontInstalledOn, loadImages, loadTemplateFonts, releasePicture, type Picture } from "./assets";
import type { FontSpec, LayoutEnv, Measure, SocialDocument, SocialLayout, SocialTemplate } from "./types";

export interface SocialRender {
  layout: SocialLayout | null;
  bitmaps: Bitmaps;
  error: string | null;
}

function measuringContext(): { font: string; measureText(t: string): { width: number } } | null {
  try {
    if (typeof OffscreenCanvas !== "undefined") {
      const c = new OffscreenCanvas(1, 1).getContext("2d");
      if (c) return c;
    }
    const el = document.createElement("canvas");
    el.width = 1;
    el.height = 1;
    return el.getContext("2d");
  } catch {
    return null;
  }
}

export function useSocialRender(
  template: SocialTemplate,
  doc: SocialDocument,
  assetUrl: (relPath: string) => string,
  logoUrl: (variant: "light" | "dark") => string | null,
  canvas: HTMLCanvasElement | null,
  // Addresses the page already knows will not load (the project lacks the file).
  knownMissing?: (url: string) => boolean,
): SocialRender {
  const [fontsReady, setFontsReady] = useState(false);
  const [pictures, setPictures] = useState<Map<string, Picture>>(() => new Map());
  const failed = useRef(new Set<string>());
  // Counts the failed loads, so that a picture that did not load is laid out as missing.
  const [failures, setFailures] = useState(0);
  const loading = useRef(new Set<string>());
  const live = useRef(true);
  const measureCtx = useMemo(() => measuringContext(), []);

  useEffect(() => {
    live.current = true;
    let cancelled = false;
    setFontsReady(false);
    void loadTemplateFonts(template).finally(() => {
      if (!cancelled) setFontsReady(true);
    });
    return () => {
      cancelled = true;
    };
  }, [template]);

  // Pictures are released with the pane.
  const held = useRef(pictures);
  held.current = pictures;
  useEffect(
    () => () => {
      live.current = false;
      for (const p of held.current.values()) releasePicture(p);
    },
    [],
  );

  const env = useMemo<LayoutEnv | null>(() => {
    if (!measureCtx) return null;
    const measures = new Map<string, Measure>();
    const installed = fontInstalledOn(measureCtx);
    return {
      measureFor: (font: FontSpec) => {
        const key = `${font.weight}|${font.letterSpacingEm}|${font.family}`;
        let m = measures.get(key);
        if (!m) measures.set(key, (m = domMeasureFor(font)));
        return m;
      },
      assetUrl,
      logoUrl,
      imageSize: (url) => {
        const p = pictures.get(url);
        return p ? { width: p.width, height: p.height } : null;
      },
      imageFailed: (url) => failed.current.has(url) || !!knownMissing?.(url),
      isFontAvailable: installed,
    };
    // `failures` stands for the contents of `failed`.
  }, [measureCtx, assetUrl, logoUrl, pictures, knownMissing, failures]);

  const result = useMemo<{ layout: SocialLayout | null; error: string | null }>(() => {
    if (!env || !fontsReady) return { layout: null, error: null };
    try {
      return { layout: layoutSocialTemplate(template, doc, env), error: null };
    } catch (e) {
      return { layout: null, error: e instanceof Error ? e.message : String(e) };
    }
  }, [env, fontsReady, template, doc]);

  useEffect(() => {
    if (!result.layout) return;
    const wanted = layoutUrls(result.layout).filter(
      (u) => !pictures.has(u) && !failed.current.has(u) && !loading.current.has(u),
    );
    if (wanted.length === 0) return;
    for (const u of wanted) loading.current.add(u);
    void loadImages(wanted).then(({ bitmaps, failed: bad }) => {
      for (const u of wanted) loading.current.delete(u);
      for (const u of bad) failed.current.add(u);
      if (!live.current) {
        for (const p of bitmaps.values()) releasePicture(p);
        return;
      }
      if (bad.length > 0) setFailures((n) => n + 1);
      if (bitmaps.size > 0) setPictures((prev) => new Map([...prev, ...bitmaps]));
    });
  }, [result.layout, pictures]);

  const [drawError, setDrawError] = useState<string | null>(null);
  useEffect(() => {
    if (!canvas || !result.layout) return;
    canvas.width = result.layout.size.width;
    canvas.height = result.layout.size.height;
    const ctx = canvas.getContext("2d", { willReadFrequently: true }) as Ctx2D | null;
    if (!ctx) return;
    try {
      renderSocialLayout(ctx, result.layout, pictures);
      setDrawError(null);
    } catch (e) {
      // A failed drawing shows in the pane; the page stays usable.
      setDrawError(e instanceof Error ? e.message : String(e));
    }
  }, [canvas, result.layout, pictures]);

  return { layout: result.layout, bitmaps: pictures, error: result.error ?? drawError };
}
