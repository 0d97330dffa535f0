// The library page's rules that need no React: layout numbers, the blocks to
// fetch, filters and their chips, selection and tag input.
import type { Density } from "../ipc/types";
import { texts } from "../text/texts";
import type { Collection, LibraryEntry, LibraryFilters, LibraryKind, LibraryQuery, LibraryStatus } from "./types";

export const BLOCK = 200;
export const GAP = 16;
export const LIST_ROW = 36;
export const OVERSCAN = 4;
export const DAY_MS = 86_400_000;
export const SEARCH_DELAY_MS = 200;
export const QUERY_STALE_MS = 10_000;

export type LibraryView = "grid" | "list";

const BASE_WIDTH: Record<Density, number> = { compact: 128, normal: 160, large: 200 };

export interface GridLayout {
  columns: number;
  cellWidth: number;
  imageHeight: number;
  rowHeight: number;
}

export function gridLayout(width: number, density: Density, view: LibraryView): GridLayout {
  const base = BASE_WIDTH[density] ?? BASE_WIDTH.normal;
  const columns = view === "list" ? 1 : Math.max(1, Math.round((width - GAP) / (base + GAP)));
  const cellWidth = view === "list" ? base : Math.max(0, Math.floor((width - 32 - (columns - 1) * GAP) / columns));
  const imageHeight = Math.round(cellWidth * 0.75);
  const rowHeight = view === "list" ? LIST_ROW : imageHeight + 52;
  return { columns, cellWidth, imageHeight, rowHeight };
}

export function rowCount(total: number, columns: number): number {
  return Math.ceil(total / Math.max(1, columns));
}

// The blocks the rendered rows need, always with block 0, ascending.
export function pageSetFor(firstRow: number, lastRow: number, columns: number, total: number): number[] {
  const set = new Set<number>([0]);
  if (total > 0 && lastRow >= firstRow) {
    const first = firstRow * columns;
    const last = Math.min(total - 1, (lastRow + 1) * columns - 1);
    const to = Math.floor(Math.max(first, last) / BLOCK);
    for (let b = Math.floor(first / BLOCK); b <= to; b++) set.add(b);
  }
  return [...set].sort((a, b) => a - b);
}

export function sameSet(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

export type Blocks = ReadonlyMap<number, readonly LibraryEntry[]>;

export function entryAt(blocks: Blocks, index: number): LibraryEntry | undefined {
  if (index < 0) return undefined;
  return blocks.get(Math.floor(index / BLOCK))?.[index % BLOCK];
}

// Every loaded entry with its index, in block order.
export function loadedEntries(blocks: Blocks): { index: number; entry: LibraryEntry }[] {
  const out: { index: number; entry: LibraryEntry }[] = [];
  for (const b of [...blocks.keys()].sort((x, y) => x - y)) {
    blocks.get(b)!.forEach((entry, i) => out.push({ index: b * BLOCK + i, entry }));
  }
  return out;
}

export function queryInUse(filters: LibraryFilters, settledText: string, projectId: string | null): LibraryQuery {
  const q: LibraryQuery = { ...filters };
  const text = settledText.trim();
  if (text !== "") q.text = text;
  if (projectId !== null && projectId !== "") q.projectId = projectId;
  return q;
}

export function blockRequest(query: LibraryQuery, block: number): LibraryQuery {
  return { ...query, offset: block * BLOCK, limit: BLOCK };
}

type ListKey = "kinds" | "collections" | "tags";

// Adds or removes one value; an empty list leaves the filters.
export function toggleMember<K extends ListKey>(
  filters: LibraryFilters,
  key: K,
  value: NonNullable<LibraryFilters[K]>[number],
  on: boolean,
): LibraryFilters {
  const list = (filters[key] ?? []) as string[];
  const next = on ? (list.includes(value) ? list : [...list, value]) : list.filter((v) => v !== value);
  const out = { ...filters };
  if (next.length === 0) delete out[key];
  else (out as Record<string, unknown>)[key] = next;
  return out;
}

export const PERIODS = [7, 30, 365] as const;

export function setPeriod(filters: LibraryFilters, days: number | null, now: number): LibraryFilters {
  const out = { ...filters };
  if (days === null) delete out.modifiedAfter;
  else out.modifiedAfter = new Date(now - days * DAY_MS).toISOString();
  return out;
}

export function periodTicked(modifiedAfter: string | undefined, days: number, now: number): boolean {
  if (modifiedAfter === undefined) return false;
  const t = Date.parse(modifiedAfter);
  if (!Number.isFinite(t)) return false;
  return Math.abs(t - (now - days * DAY_MS)) <= 3 * DAY_MS;
}

export function setConflicts(filters: LibraryFilters, on: boolean): LibraryFilters {
  const out = { ...filters };
  if (on) out.onlyConflicts = true;
  else delete out.onlyConflicts;
  return out;
}

export interface Chip {
  key: string;
  label: string;
  // The filters without this chip; null for the project chip, which lives in the address.
  remove: ((filters: LibraryFilters) => LibraryFilters) | null;
}

export function filterChips(
  filters: LibraryFilters,
  collections: readonly Collection[],
  projectId: string | null,
  projectName: (id: string) => string | undefined,
): Chip[] {
  const chips: Chip[] = [];
  for (const k of filters.kinds ?? []) {
    chips.push({ key: `kind:${k}`, label: texts.library.kinds[k], remove: (f) => toggleMember(f, "kinds", k, false) });
  }
  for (const c of filters.collections ?? []) {
    const name = collections.find((x) => x.id === c)?.name ?? c;
    chips.push({ key: `collection:${c}`, label: name, remove: (f) => toggleMember(f, "collections", c, false) });
  }
  for (const t of filters.tags ?? []) {
    chips.push({ key: `tag:${t}`, label: t, remove: (f) => toggleMember(f, "tags", t, false) });
  }
  if (filters.modifiedAfter !== undefined) {
    chips.push({ key: "period", label: texts.library.filters.period, remove: (f) => setPeriod(f, null, 0) });
  }
  if (filters.onlyConflicts === true) {
    chips.push({ key: "conflicts", label: texts.library.filters.conflicts, remove: (f) => setConflicts(f, false) });
  }
  if (projectId !== null && projectId !== "") {
    chips.push({ key: "project", label: projectName(projectId) ?? projectId, remove: null });
  }
  return chips;
}

export function noMatchList(chipLabels: readonly string[], text: string): string {
  const parts = [...chipLabels];
  const trimmed = text.trim();
  if (trimmed !== "") parts.push(trimmed);
  return parts.map((p) => `‚${p}‘`).join(" + ");
}

// The project's name when it alone narrows the list (no other filter, no
// search): an empty list then means the project has no files yet.
export function onlyProject(chips: readonly Chip[], text: string): string | null {
  if (text.trim() !== "" || chips.length !== 1 || chips[0]!.key !== "project") return null;
  return chips[0]!.label;
}

// The twelve most used tags; equal counts keep the facet order.
export function topTags(tags: Record<string, number> | undefined, n = 12): [string, number][] {
  const list = Object.entries(tags ?? {}).map((e, i) => ({ e, i }));
  list.sort((a, b) => b.e[1] - a.e[1] || a.i - b.i);
  return list.slice(0, n).map((x) => x.e);
}

export function visibleKinds(facets: Partial<Record<LibraryKind, number>> | undefined, selected: readonly string[]) {
  const order: LibraryKind[] = ["image", "vector", "model3d", "video", "audio", "font", "palette", "document", "other"];
  return order.filter((k) => (facets?.[k] ?? 0) > 0 || selected.includes(k));
}

// A mockup or social document of a project opens in its page, as from the
// start page; the scan tells the project, the path below "Projekte/<folder>/"
// is the file inside it.
export function projectDocumentOf(
  entry: Pick<LibraryEntry, "fileName" | "relPath" | "projectId">,
): { projectId: string; relPath: string } | null {
  const name = entry.fileName.toLowerCase();
  if (!name.endsWith(".mockup.json") && !name.endsWith(".social.json")) return null;
  const parts = entry.relPath.split("/");
  if (entry.projectId === null || parts.length < 3 || parts[0] !== "Projekte") return null;
  return { projectId: entry.projectId, relPath: parts.slice(2).join("/") };
}

export function extensionLabel(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  if (dot <= 0 || dot === fileName.length - 1) return "";
  return "." + fileName.slice(dot + 1).toUpperCase();
}

// Selection ------------------------------------------------------------------

export interface SelectionState {
  selection: ReadonlySet<string>;
  anchor: number;
  active: number;
}

export const EMPTY_SELECTION: SelectionState = { selection: new Set(), anchor: 0, active: 0 };

export interface Modifiers {
  shift?: boolean;
  mod?: boolean;
}

function rangeAdded(state: SelectionState, to: number, blocks: Blocks): Set<string> {
  const next = new Set(state.selection);
  const lo = Math.min(state.anchor, to);
  const hi = Math.max(state.anchor, to);
  for (let i = lo; i <= hi; i++) {
    const e = entryAt(blocks, i);
    if (e) next.add(e.id);
  }
  return next;
}

export function pointerSelect(state: SelectionState, index: number, mods: Modifiers, blocks: Blocks): SelectionState {
  const entry = entryAt(blocks, index);
  if (!entry) return state;
  if (mods.shift) return { ...state, active: index, selection: rangeAdded(state, index, blocks) };
  if (mods.mod) {
    const next = new Set(state.selection);
    if (next.has(entry.id)) next.delete(entry.id);
    else next.add(entry.id);
    return { selection: next, anchor: index, active: index };
  }
  return { selection: new Set([entry.id]), anchor: index, active: index };
}

// The target index of a movement key, or null for other keys.
export function moveTarget(key: string, active: number, columns: number, total: number): number | null {
  let to: number;
  switch (key) {
    case "ArrowRight":
      to = active + 1;
      break;
    case "ArrowLeft":
      to = active - 1;
      break;
    case "ArrowDown":
      to = active + columns;
      break;
    case "ArrowUp":
      to = active - columns;
      break;
    case "Home":
      to = 0;
      break;
    case "End":
      to = total - 1;
      break;
    default:
      return null;
  }
  return Math.max(0, Math.min(Math.max(0, total - 1), to));
}

export function keyboardMove(state: SelectionState, to: number, mods: Modifiers, blocks: Blocks): SelectionState {
  if (mods.shift) return { ...state, active: to, selection: rangeAdded(state, to, blocks) };
  if (mods.mod) return { ...state, active: to };
  const entry = entryAt(blocks, to);
  return { selection: entry ? new Set([entry.id]) : state.selection, anchor: to, active: to };
}

export function selectAllLoaded(state: SelectionState, blocks: Blocks): SelectionState {
  return { ...state, selection: new Set(loadedEntries(blocks).map((x) => x.entry.id)) };
}

// The selected entries that are loaded, in index order.
export function selectedLoaded(selection: ReadonlySet<string>, blocks: Blocks): LibraryEntry[] {
  if (selection.size === 0) return [];
  return loadedEntries(blocks)
    .map((x) => x.entry)
    .filter((e) => selection.has(e.id));
}

// Tags -----------------------------------------------------------------------

// The longest tag the library keeps, in characters.
export const TAG_MAX_CHARS = 40;

// The tag the submitted input adds, or null when the file has it already or it is empty.
export function addedTag(tags: readonly string[], input: string): string | null {
  const tag = input.trim().toLowerCase();
  if (tag === "" || tags.includes(tag)) return null;
  return tag;
}

export function parseBulkTags(text: string): string[] {
  return text
    .split(/[,\s]+/u)
    .map((t) => t.trim().toLowerCase())
    .filter((t) => t !== "");
}

export function scanCount(progress: number | null | undefined, entryCount: number): number {
  return Math.round((progress ?? 0) * entryCount);
}

// The shared folder the settings still name while no library is open: it was
// out of reach when the program started (a drive not mounted, a folder renamed
// away). Null while the library is open, none is chosen or either is loading.
export function unreachableRoot(
  status: Pick<LibraryStatus, "configured"> | undefined,
  libraryRoot: string | null | undefined,
): string | null {
  if (!status || status.configured) return null;
  return libraryRoot ?? null;
}

// The pages a file can be handed to: each by its own answer that the core
// gives on the entry. A picture whose header the scan has not read yet goes
// by its kind. A picture whose pixels turned out unreadable when its
// thumbnail was drawn (`unreadable`) goes to none.
export interface HandOvers {
  print: boolean;
  mockup: boolean;
  cutout: boolean;
}

export function handOversFor(entry: Pick<LibraryEntry, "kind" | "roads">, unreadable: boolean): HandOvers {
  const open = entry.kind === "image" && !unreadable;
  const roads = entry.roads;
  return {
    print: open && (roads === null || roads.print === null),
    mockup: open && (roads === null || roads.mockup === null),
    cutout: open && (roads === null || roads.cutout === null),
  };
}
