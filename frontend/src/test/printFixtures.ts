// Print check values for tests: a profile, a garment palette and reports.
import type { Finding, GarmentColor, PrintExportPlan, PrintProfile, PrintReport } from "../PrintCheck/types";

export function printProfile(id: string, over: Partial<PrintProfile> = {}): PrintProfile {
  return {
    id,
    title: `Profil ${id}`,
    assumption: false,
    printAreaMm: { width: 300, height: 400 },
    safeAreaMm: { width: 280, height: 380 },
    topMarginHintMm: 50,
    widthPresets: [
      { id: "brust", label: "Brust", widthMm: 100 },
      { id: "front", label: "Front", widthMm: 280 },
    ],
    defaultWidthMm: 250,
    techniques: ["dtg", "dtf"],
    targetDpi: 300,
    minPxPerSide: 500,
    maxPxPerSide: 10000,
    warnFileBytes: 20 * 1024 * 1024,
    maxFileBytes: 30 * 1024 * 1024,
    alpha: { warnShare: 0.05 },
    strokes: { warnBelowPx: 10 },
    source: { urls: ["https://www.shirtigo.de/druckdaten"], checkedAt: null },
    ...over,
  };
}

export function garment(id: string, over: Partial<GarmentColor> = {}): GarmentColor {
  return {
    id,
    name: id === "schwarz" ? "Schwarz" : `Farbe ${id}`,
    hex: id === "schwarz" ? "#111111" : "#eeeeee",
    providerColorName: id === "schwarz" ? "Black" : null,
    textOnGarment: id === "schwarz" ? "#ffffff" : "#000000",
    ...over,
  };
}

export function finding(ruleId: Finding["ruleId"], over: Partial<Finding> = {}): Finding {
  return { ruleId, severity: "warning", params: {}, region: null, fix: null, ...over };
}

export function printReport(over: Partial<PrintReport> = {}): PrintReport {
  return {
    file: { name: "motiv.png", format: "png", widthPx: 2000, heightPx: 2500, fileBytes: 1_000_000 },
    color: { profile: "srgb" },
    alpha: { present: true, semiAreaShareOfVisible: 0.2, ghostPixelCount: 0 },
    bounds: { x: 0, y: 0, width: 2000, height: 2500 },
    trimmedPx: { width: 2000, height: 2500 },
    garment: { colorId: "schwarz", underbase: true },
    placement: { plannedWidthMm: 250, plannedHeightMm: 312.5, effectiveDpi: 203.2, maxWidthMmAtTargetDpi: 169.3 },
    minStrokePx: 12,
    findings: [],
    ...over,
  };
}

// The dry run's answer for a motif printed `widthMm` wide with these pixels.
export function exportPlan(widthMm: number, widthPx = 2000, heightPx = 2500): PrintExportPlan {
  const heightMm = (widthMm * heightPx) / widthPx;
  return { widthMm, heightMm, widthPx, heightPx, fileWidthPx: widthPx, fileHeightPx: heightPx, refusal: null };
}

export function refusedPlan(field: string | null, reason: string): PrintExportPlan {
  const none = { widthMm: null, heightMm: null, widthPx: null, heightPx: null, fileWidthPx: null, fileHeightPx: null };
  return { ...none, refusal: { field, reason } };
}

// jsdom measures nothing; this observer reports one fixed size, so that the print area is drawn.
export class FixedObserver {
  constructor(private cb: ResizeObserverCallback) {}
  observe() {
    this.cb([{ contentRect: { width: 800, height: 600 } } as ResizeObserverEntry], this as unknown as ResizeObserver);
  }
  disconnect() {}
  unobserve() {}
}
