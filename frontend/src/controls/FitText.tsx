import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { clamp } from "../text/format";
import { useElementSize } from "./useElementSize";

export interface FitLayout {
  size: number;
  stretch: number;
}

// Size and width-axis stretch that make a text fill a box, from its natural
// widths at stretch 50 %, 100 % and 150 %.
export function fitTextLayout(
  box: number,
  widths: readonly [number, number, number],
  size: number,
  minSize: number,
  maxSize: number,
): FitLayout {
  const [w50, w100, w150] = widths;
  if (!(w50 > 0) || !(w100 > 0) || !(w150 > 0) || !(box > 0)) return { size, stretch: 100 };
  if (box < w50) return { size: clamp((size * box) / w50, minSize, maxSize), stretch: 50 };
  if (box > w150) return { size: clamp((size * box) / w150, minSize, maxSize), stretch: 150 };
  if (box <= w100) {
    const t = w100 === w50 ? 1 : (box - w50) / (w100 - w50);
    return { size, stretch: 50 + 50 * t };
  }
  const t = w150 === w100 ? 1 : (box - w100) / (w150 - w100);
  return { size, stretch: 100 + 50 * t };
}

const widthCache = new Map<string, [number, number, number]>();
let fontsReady = false;
let fontsWaiting: Promise<void> | null = null;

function whenFontsReady(): Promise<void> {
  if (fontsReady) return Promise.resolve();
  if (!fontsWaiting) {
    const fonts = typeof document !== "undefined" ? document.fonts : undefined;
    fontsWaiting = fonts
      ? fonts
          .load('800 48px "Anybody"')
          .catch(() => [])
          .then(() => fonts.ready)
          .then(() => {
            fontsReady = true;
          })
      : Promise.resolve().then(() => {
          fontsReady = true;
        });
  }
  return fontsWaiting;
}

let measurer: HTMLSpanElement | null = null;

function measure(text: string, size: number, weight: number): [number, number, number] {
  if (!measurer) {
    measurer = document.createElement("span");
    measurer.setAttribute("aria-hidden", "true");
    measurer.className = "fit-measure";
    document.body.appendChild(measurer);
  }
  measurer.textContent = text;
  measurer.style.fontSize = `${size}px`;
  measurer.style.fontWeight = String(weight);
  const out: number[] = [];
  for (const s of [50, 100, 150]) {
    measurer.style.fontStretch = `${s}%`;
    out.push(measurer.getBoundingClientRect().width);
  }
  return out as [number, number, number];
}

function naturalWidths(text: string, size: number, weight: number): [number, number, number] | null {
  if (!fontsReady) return null;
  const key = `${weight}|${size}|${text}`;
  let w = widthCache.get(key);
  if (!w) {
    w = measure(text, size, weight);
    widthCache.set(key, w);
  }
  return w;
}

function durationMs(token: string): number {
  const raw = getComputedStyle(document.documentElement).getPropertyValue(token).trim();
  if (!raw) return 0;
  const n = Number.parseFloat(raw);
  if (!Number.isFinite(n)) return 0;
  return raw.endsWith("ms") ? n : n * 1000;
}

export interface FitTextProps {
  text: string;
  size: number;
  minSize?: number;
  maxSize?: number;
  weight?: number;
  snap?: boolean;
  label?: string;
  className?: string;
}

export function FitText({ text, size, minSize = 12, maxSize = 160, weight = 800, snap, label, className }: FitTextProps) {
  const box = useRef<HTMLSpanElement>(null);
  const inner = useRef<HTMLSpanElement>(null);
  const { width } = useElementSize(box);
  const [ready, setReady] = useState(fontsReady);

  useEffect(() => {
    let live = true;
    void whenFontsReady().then(() => {
      if (live) setReady(true);
    });
    return () => {
      live = false;
    };
  }, []);

  const widths = ready ? naturalWidths(text, size, weight) : null;
  const layout = widths ? fitTextLayout(width, widths, size, minSize, maxSize) : { size, stretch: 100 };
  const stretch = layout.stretch.toFixed(2);

  useLayoutEffect(() => {
    if (!snap || !ready || !inner.current || typeof inner.current.animate !== "function") return;
    const ms = durationMs("--dur-einrasten");
    if (ms <= 0) return;
    inner.current.animate([{ fontStretch: "50%" }, { fontStretch: `${stretch}%` }], {
      duration: ms,
      easing: "cubic-bezier(.16,1,.3,1)",
    });
    // Only a new text snaps; a resize just follows.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text, snap, ready]);

  return (
    <span
      ref={box}
      className={["fit-text", className].filter(Boolean).join(" ")}
      role={label ? "img" : undefined}
      aria-label={label}
    >
      <span
        ref={inner}
        className="fit-text-inner"
        aria-hidden={label ? true : undefined}
        style={{
          fontSize: `${layout.size.toFixed(2)}px`,
          fontStretch: `${stretch}%`,
          fontWeight: weight,
          visibility: ready ? undefined : "hidden",
        }}
      >
        {text}
      </span>
    </span>
  );
}
