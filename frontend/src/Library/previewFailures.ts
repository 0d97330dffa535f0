// Pictures whose preview the back end could not draw. Its raster decoder
// reads every picture format the library previews, so a failed preview means
// the file is empty, damaged or not a picture: the grid, the inspector and
// the quick view all say so. Kept per version of the file, so a file that
// changes on disk gets a new try.
import { create } from "zustand";
import type { LibraryEntry } from "./types";

type Previewed = Pick<LibraryEntry, "kind" | "thumbnailUrl" | "size" | "modifiedAt">;

interface PreviewFailures {
  failed: ReadonlySet<string>;
  mark: (key: string) => void;
}

export const usePreviewFailures = create<PreviewFailures>()((set) => ({
  failed: new Set(),
  mark: (key) =>
    set((s) => (s.failed.has(key) ? s : { failed: new Set(s.failed).add(key) })),
}));

export function previewKey(entry: Previewed): string | null {
  return entry.thumbnailUrl === null ? null : `${entry.thumbnailUrl}|${entry.size}|${entry.modifiedAt}`;
}

// Only pictures count: a drawing or a Blender file may simply carry no preview.
export function useUnreadable(entry: Previewed): boolean {
  const key = previewKey(entry);
  return usePreviewFailures((s) => entry.kind === "image" && key !== null && s.failed.has(key));
}

export type UnreadableReason = "empty" | "damaged" | "notPicture";

// What can be said from the scan's facts: no bytes at all, a header with a
// size (the picture itself broken), or no readable header.
export function unreadableReason(entry: Pick<LibraryEntry, "size" | "widthPx" | "heightPx">): UnreadableReason {
  if (entry.size === 0) return "empty";
  if (entry.widthPx !== null && entry.heightPx !== null) return "damaged";
  return "notPicture";
}
