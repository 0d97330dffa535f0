import { afterEach, describe, expect, it, vi } from "vitest";
import {
  applyUiPreferences,
  breakpointFor,
  effectiveTheme,
  heightBreakpointFor,
  restoreUiPreferences,
  surroundPatch,
  UI_STORAGE_KEY,
  updateBreakpoints,
} from "./ui";
import type { UiPreferences } from "../ipc/types";

const root = document.documentElement;

const ui: UiPreferences = {
  theme: "ink",
  density: "compact",
  motion: "reduced",
  zoomPercent: 200,
  measureColor: "magenta",
  surround: { paper: "light", ink: "dark" },
  calibrationPxPerMm: null,
  singleKeyShortcuts: true,
};

function setWindow(w: number, h: number) {
  Object.defineProperty(window, "innerWidth", { value: w, configurable: true });
  Object.defineProperty(window, "innerHeight", { value: h, configurable: true });
}

afterEach(() => {
  localStorage.clear();
  for (const a of ["data-theme", "data-density", "data-motion", "data-messfarbe", "data-bp", "data-bh"]) root.removeAttribute(a);
  root.style.removeProperty("--app-zoom");
});

describe("breakpoints", () => {
  it.each([
    [1179.5, "narrow"],
    [1180, "std"],
    [1359, "std"],
    [1360, "wide"],
  ] as const)("width %s -> %s", (w, want) => expect(breakpointFor(w)).toBe(want));
  it.each([
    [759, "short"],
    [760, "tall"],
  ] as const)("height %s -> %s", (h, want) => expect(heightBreakpointFor(h)).toBe(want));

  it("zoom 200 on 1920 × 1080 is narrow and short", () => {
    setWindow(1920, 1080);
    root.style.setProperty("--app-zoom", "2");
    updateBreakpoints();
    expect(root.getAttribute("data-bp")).toBe("narrow");
    expect(root.getAttribute("data-bh")).toBe("short");
    root.style.setProperty("--app-zoom", "bogus");
    updateBreakpoints();
    expect(root.getAttribute("data-bp")).toBe("wide");
  });
});

describe("applyUiPreferences", () => {
  it("writes the root attributes and the cached copy", () => {
    setWindow(1920, 1080);
    applyUiPreferences(ui);
    expect(root.getAttribute("data-theme")).toBe("dark");
    expect(root.getAttribute("data-density")).toBe("compact");
    expect(root.getAttribute("data-motion")).toBe("reduced");
    expect(root.getAttribute("data-messfarbe")).toBe("magenta");
    expect(root.style.getPropertyValue("--app-zoom")).toBe("2");
    expect(JSON.parse(localStorage.getItem(UI_STORAGE_KEY)!)).toEqual(ui);

    applyUiPreferences({ ...ui, theme: "system", motion: "system", measureColor: "cyan", zoomPercent: 100 });
    expect(root.hasAttribute("data-theme")).toBe(false);
    expect(root.hasAttribute("data-motion")).toBe(false);
    expect(root.hasAttribute("data-messfarbe")).toBe(false);
    applyUiPreferences({ ...ui, theme: "paper", measureColor: "ink" });
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(root.getAttribute("data-messfarbe")).toBe("tinte");
  });

  it("restores the cached copy and ignores a broken one", () => {
    localStorage.setItem(UI_STORAGE_KEY, JSON.stringify({ ...ui, measureColor: "paper" }));
    restoreUiPreferences();
    expect(root.getAttribute("data-messfarbe")).toBe("papier");
    root.removeAttribute("data-messfarbe");
    localStorage.setItem(UI_STORAGE_KEY, "{kaputt");
    expect(() => restoreUiPreferences()).not.toThrow();
    expect(root.hasAttribute("data-messfarbe")).toBe(false);
    expect(root.getAttribute("data-bp")).not.toBeNull();
  });

  it("survives a storage that throws", () => {
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("voll");
    });
    try {
      expect(() => applyUiPreferences(ui)).not.toThrow();
      expect(root.getAttribute("data-density")).toBe("compact");
    } finally {
      spy.mockRestore();
    }
  });
});

describe("theme and surround", () => {
  it.each([
    ["paper", false, "paper"],
    ["paper", true, "paper"],
    ["ink", false, "ink"],
    ["system", true, "ink"],
    ["system", false, "paper"],
  ] as const)("%s, system dark %s -> %s", (theme, dark, want) => {
    expect(effectiveTheme({ theme }, dark)).toBe(want);
  });
  it("unknown settings follow the system", () => expect(effectiveTheme(undefined, true)).toBe("ink"));

  it("a surround change keeps the other theme's value, with defaults", () => {
    expect(surroundPatch(undefined, "ink", "mid")).toEqual({ paper: "light", ink: "mid" });
    expect(surroundPatch({ surround: { paper: "dark", ink: "light" } }, "paper", "mid")).toEqual({
      paper: "mid",
      ink: "light",
    });
  });
});
