import { texts } from "../text/texts";
import { icons, type Icon } from "../controls/icons";

export type RouteId = "start" | "library" | "programs" | "print" | "mockup" | "social" | "cutout";
export type RouteGroup = "none" | "material" | "output" | "extra";

export interface RouteRow {
  id: RouteId;
  path: string;
  name: string;
  digit: number;
  group: RouteGroup;
  icon: Icon;
}

export const routes: readonly RouteRow[] = [
  { id: "start", path: "/start", name: texts.nav.start, digit: 1, group: "none", icon: icons.home },
  { id: "library", path: "/bibliothek", name: texts.nav.library, digit: 2, group: "material", icon: icons.library },
  { id: "programs", path: "/programme", name: texts.nav.programs, digit: 3, group: "material", icon: icons.programs },
  { id: "print", path: "/druck", name: texts.nav.print, digit: 4, group: "output", icon: icons.print },
  { id: "mockup", path: "/mockups", name: texts.nav.mockup, digit: 5, group: "output", icon: icons.mockup },
  { id: "social", path: "/social", name: texts.nav.social, digit: 6, group: "output", icon: icons.social },
  { id: "cutout", path: "/freistellen", name: texts.nav.cutout, digit: 7, group: "extra", icon: icons.cutout },
];

export const SETTINGS_PATH = "/einstellungen";
export const ONBOARDING_PATH = "/erststart";
export const START_PATH = "/start";

export function routeByDigit(digit: number): RouteRow | undefined {
  return routes.find((r) => r.digit === digit);
}

export interface RouteGroupRows {
  group: Exclude<RouteGroup, "none">;
  rows: RouteRow[];
}

// A new group starts whenever the group differs from the previous row's.
export function groupRoutes(rows: readonly RouteRow[]): RouteGroupRows[] {
  const out: RouteGroupRows[] = [];
  for (const row of rows) {
    if (row.group === "none") continue;
    const last = out[out.length - 1];
    if (last && last.group === row.group) last.rows.push(row);
    else out.push({ group: row.group, rows: [row] });
  }
  return out;
}
