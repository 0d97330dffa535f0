// The settings page's pure rules: sections and their addresses, the patch the
// page may send, the optimistic merge, zoom steps, the calibration and the
// request list.
import { clamp, formatDecimal } from "../text/format";
import { texts } from "../text/texts";
import type { Settings, SettingsPatch } from "../ipc/types";

export const SECTION_KEYS = [
  "darstellung",
  "arbeitsflaeche",
  "programme",
  "bibliothek",
  "profile",
  "updates",
  "netzwerk",
  "kuerzel",
  "ueber",
] as const;
export type SectionKey = (typeof SECTION_KEYS)[number];

// The section a sub-address names, or none (the page then shows the first).
export function sectionOf(pathname: string, base: string): SectionKey | null {
  if (!pathname.startsWith(base + "/")) return null;
  const key = pathname.slice(base.length + 1);
  return (SECTION_KEYS as readonly string[]).includes(key) ? (key as SectionKey) : null;
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// The patch without any number that JSON cannot carry: NaN and the infinities
// would travel as null and clear the stored value. Objects left empty go too;
// null is a real value (it clears on purpose) and stays. None when nothing is left.
export function finitePatch(patch: SettingsPatch): SettingsPatch | null {
  const clean = (value: Record<string, unknown>): Record<string, unknown> | null => {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) {
      if (typeof v === "number" && !Number.isFinite(v)) continue;
      if (v === undefined) continue;
      if (isPlainObject(v)) {
        const inner = clean(v);
        if (inner) out[k] = inner;
        continue;
      }
      out[k] = v;
    }
    return Object.keys(out).length > 0 ? out : null;
  };
  return clean(patch as Record<string, unknown>) as SettingsPatch | null;
}

// The cached settings with the patch laid over them, section by section.
export function mergePatch(settings: Settings, patch: SettingsPatch): Settings {
  const next: Settings = { ...settings };
  if (patch.updates?.frequency !== undefined) next.updates = { ...next.updates, frequency: patch.updates.frequency };
  if (patch.catalog?.autoRefresh !== undefined) next.catalog = { ...next.catalog, autoRefresh: patch.catalog.autoRefresh };
  if (patch.downloads) next.downloads = { ...next.downloads, ...patch.downloads };
  if (patch.linux) next.linux = { ...next.linux, ...patch.linux };
  if (patch.profile?.displayName !== undefined) next.profile = { ...next.profile, displayName: patch.profile.displayName };
  if (patch.ui) next.ui = { ...next.ui, ...patch.ui } as Settings["ui"];
  if (patch.onboarding) next.onboarding = { ...next.onboarding, ...patch.onboarding };
  return next;
}

export const ZOOM_MIN = 50;
export const ZOOM_MAX = 200;
export const ZOOM_STEP = 10;

export function stepZoom(current: number, delta: number): number {
  const base = Number.isFinite(current) ? current : 100;
  return clamp(base + delta, ZOOM_MIN, ZOOM_MAX);
}

// 100 mm at 96 dpi, in CSS pixels.
export const DEFAULT_BAR_PX = (96 / 25.4) * 100;
export const BAR_MIN = 200;
export const BAR_MAX = 600;

export function initialBar(pxPerMm: number | null | undefined): number {
  return typeof pxPerMm === "number" && Number.isFinite(pxPerMm) && pxPerMm > 0 ? pxPerMm * 100 : DEFAULT_BAR_PX;
}

export function calibrationValue(pxPerMm: number | null | undefined): string | null {
  return typeof pxPerMm === "number" && Number.isFinite(pxPerMm) ? formatDecimal(pxPerMm, 2) : null;
}

export interface RequestRow {
  at: string;
  host: string;
  purpose: string;
  status?: number | null;
  bytes?: number | null;
}

export const RECENT_SHOWN = 12;

// The newest requests first; the log keeps them in the order they were made,
// so without sorting the list would show the oldest ones.
export function newestRequests(recent: readonly RequestRow[], limit = RECENT_SHOWN): RequestRow[] {
  const time = (r: RequestRow) => {
    const t = Date.parse(r.at);
    return Number.isNaN(t) ? -Infinity : t;
  };
  return recent
    .map((r, i) => ({ r, i }))
    .sort((a, b) => time(b.r) - time(a.r) || b.i - a.i)
    .slice(0, limit)
    .map((x) => x.r);
}

// Where projects go while a shared folder is set: its "Projekte" folder, in
// the separator the shown root already uses.
export function libraryProjectsDir(root: string): string {
  const sep = root.includes("\\") && !root.includes("/") ? "\\" : "/";
  return root.endsWith("/") || root.endsWith("\\") ? `${root}Projekte` : `${root}${sep}Projekte`;
}

// When an address is asked: a fallback names the address it stands in for,
// the one before it with the same purpose.
export function endpointWhen(
  endpoints: readonly { purpose: string; host: string; when: string; fallback?: boolean }[],
  index: number,
  frequency?: string,
): string {
  const e = endpoints[index];
  if (!e) return "";
  const t = texts.settings.network;
  // Said as the program really asks: the catalog at start (when switched on)
  // and on every update search; its own update at each start, once more
  // after a failed start-up check when the last good one is old enough.
  let when = t.whens[e.when] ?? e.when;
  if (e.purpose === "catalog" && e.when !== "afterConsent") {
    when = e.when === "onStart" ? t.catalogOnStart : t.catalogOnDemand;
  } else if (e.purpose === "appUpdate" && e.when !== "afterConsent") {
    const age = t.updateAges[frequency ?? ""];
    when = e.when === "onStart" && age ? t.updateOnStart(age) : t.updateOnDemand;
  }
  if (!e.fallback) return when;
  const before = endpoints.slice(0, index).filter((x) => x.purpose === e.purpose).at(-1);
  return before ? t.fallbackWhen(before.host) : when;
}
