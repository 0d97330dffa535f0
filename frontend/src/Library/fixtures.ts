// Library records for tests.
import type { LibraryEntry, LibraryPage, LibraryStatus } from "./types";

export function entry(id: string, over: Partial<LibraryEntry> = {}): LibraryEntry {
  const fileName = over.fileName ?? `${id}.png`;
  return {
    id,
    kind: "image",
    relPath: `Motive/${fileName}`,
    fileName,
    mime: "image/png",
    size: 2048,
    modifiedAt: "2026-06-01T10:00:00Z",
    widthPx: 800,
    heightPx: 600,
    projectId: null,
    openWith: "krita",
    thumbnailUrl: null,
    conflict: null,
    sidecarMissing: false,
    picture: { colorMode: "rgb", problem: null },
    roads: { print: null, mockup: null, cutout: null },
    ...over,
    meta: {
      title: id,
      tags: [],
      collection: null,
      author: "",
      status: "draft",
      notes: "",
      colors: [],
      printProfileId: null,
      garmentColorIds: [],
      createdAt: "2026-06-01T10:00:00Z",
      updatedAt: "2026-06-01T10:00:00Z",
      ...(over.meta ?? {}),
    },
  };
}

export function status(over: Partial<LibraryStatus> = {}): LibraryStatus {
  return {
    configured: true,
    root: "~/Gemeinsam",
    initialized: true,
    formatVersion: 1,
    entryCount: 0,
    totalBytes: 0,
    projectCount: 0,
    conflictCount: 0,
    lastScanAt: null,
    syncTool: null,
    watching: true,
    collections: [
      { id: "shop", name: "Shop", hex: "#aa3300" },
      { id: "studio", name: "Studio", hex: "#0033aa" },
    ],
    ...over,
  };
}

// One page of a query over `all`, as the back end cuts it.
export function pageOf(all: readonly LibraryEntry[], req: { offset?: number; limit?: number } | undefined): LibraryPage {
  const offset = Math.min(req?.offset ?? 0, all.length);
  const limit = req?.limit ?? 100;
  const kinds: Record<string, number> = {};
  const collections: Record<string, number> = {};
  const tags: Record<string, number> = {};
  for (const e of all) {
    kinds[e.kind] = (kinds[e.kind] ?? 0) + 1;
    if (e.meta.collection) collections[e.meta.collection] = (collections[e.meta.collection] ?? 0) + 1;
    for (const t of e.meta.tags) tags[t] = (tags[t] ?? 0) + 1;
  }
  return { entries: all.slice(offset, offset + limit), total: all.length, offset, facets: { kinds, collections, tags } };
}
