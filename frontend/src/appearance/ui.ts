import { useEffect, useState, useSyncExternalStore } from "react";
import type { SurroundValue, UiPreferences } from "../ipc/types";

export const UI_STORAGE_KEY = "veltro.ui";

export type Breakpoint = "narrow" | "std" | "wide";
export type HeightBreakpoint = "short" | "tall";
export type EffectiveTheme = "paper" | "ink";
export type SurroundWord = "hell" | "mittel" | "dunkel";

const root = () => document.documentElement;

function setAttr(name: string, value: string | null): void {
  if (value === null) root().removeAttribute(name);
  else root().setAttribute(name, value);
}

export function breakpointFor(width: number): Breakpoint {
  if (width < 1180) return "narrow";
  if (width >= 1360) return "wide";
  return "std";
}

export function heightBreakpointFor(height: number): HeightBreakpoint {
  return height < 760 ? "short" : "tall";
}

export function currentZoom(): number {
  const raw = getComputedStyle(root()).getPropertyValue("--app-zoom").trim();
  const z = Number.parseFloat(raw);
  return Number.isFinite(z) && z > 0 ? z : 1;
}

export function updateBreakpoints(): void {
  const zoom = currentZoom();
  setAttr("data-bp", breakpointFor(window.innerWidth / zoom));
  setAttr("data-bh", heightBreakpointFor(window.innerHeight / zoom));
}

function writeAttributes(ui: Partial<UiPreferences>): void {
  setAttr("data-theme", ui.theme === "paper" ? "light" : ui.theme === "ink" ? "dark" : null);
  if (ui.density) setAttr("data-density", ui.density);
  setAttr("data-motion", ui.motion === "reduced" || ui.motion === "full" ? ui.motion : null);
  const mess =
    ui.measureColor === "ink"
      ? "tinte"
      : ui.measureColor === "paper"
        ? "papier"
        : ui.measureColor === "magenta"
          ? "magenta"
          : null;
  setAttr("data-messfarbe", mess);
  const zoom = typeof ui.zoomPercent === "number" && Number.isFinite(ui.zoomPercent) ? ui.zoomPercent : 100;
  root().style.setProperty("--app-zoom", String(zoom / 100));
}

export function applyUiPreferences(ui: Partial<UiPreferences>): void {
  writeAttributes(ui);
  try {
    localStorage.setItem(UI_STORAGE_KEY, JSON.stringify(ui));
  } catch {
    // No storage: the next start shows the defaults until the settings arrive.
  }
  updateBreakpoints();
}

export function restoreUiPreferences(): void {
  try {
    const raw = localStorage.getItem(UI_STORAGE_KEY);
    if (raw !== null) {
      const ui = JSON.parse(raw) as unknown;
      if (typeof ui === "object" && ui !== null) writeAttributes(ui as Partial<UiPreferences>);
    }
  } catch {
    // A bad entry leaves the style sheet's defaults.
  }
  updateBreakpoints();
}

function subscribeAttr(name: string) {
  return (onChange: () => void) => {
    const obs = new MutationObserver(onChange);
    obs.observe(root(), { attributes: true, attributeFilter: [name] });
    return () => obs.disconnect();
  };
}

const subscribeBp = subscribeAttr("data-bp");

export function useBreakpoint(): Breakpoint {
  return useSyncExternalStore(
    subscribeBp,
    () => (root().getAttribute("data-bp") as Breakpoint | null) ?? "std",
    () => "std",
  );
}

function prefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches;
}

export function effectiveTheme(ui: Pick<UiPreferences, "theme"> | null | undefined, systemDark: boolean): EffectiveTheme {
  if (ui?.theme === "paper") return "paper";
  if (ui?.theme === "ink") return "ink";
  return systemDark ? "ink" : "paper";
}

export function useEffectiveTheme(ui: Pick<UiPreferences, "theme"> | null | undefined): EffectiveTheme {
  const [dark, setDark] = useState(prefersDark);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const mq = window.matchMedia("(prefers-color-scheme: dark)");
    const on = () => setDark(mq.matches);
    mq.addEventListener("change", on);
    on();
    return () => mq.removeEventListener("change", on);
  }, []);
  return effectiveTheme(ui, dark);
}

// The theme the style sheet shows right now, read from the root attribute.
export function documentTheme(): EffectiveTheme {
  const t = root().getAttribute("data-theme");
  if (t === "dark") return "ink";
  if (t === "light") return "paper";
  return prefersDark() ? "ink" : "paper";
}

export function surroundFor(ui: Pick<UiPreferences, "surround"> | null | undefined, theme: EffectiveTheme): SurroundValue {
  const v = ui?.surround?.[theme];
  return v ?? (theme === "paper" ? "light" : "dark");
}

export function surroundWord(v: SurroundValue): SurroundWord {
  return v === "light" ? "hell" : v === "mid" ? "mittel" : "dunkel";
}

// The pair written when one theme's surround changes: the other theme keeps its value.
export function surroundPatch(
  ui: Pick<UiPreferences, "surround"> | null | undefined,
  theme: EffectiveTheme,
  value: SurroundValue,
): { paper: SurroundValue; ink: SurroundValue } {
  return {
    paper: theme === "paper" ? value : surroundFor(ui, "paper"),
    ink: theme === "ink" ? value : surroundFor(ui, "ink"),
  };
}
