// Pictures whose preview the back end could not draw, and why. The shell
// names the problem of a failed thumbnail. What lies in the file itself is
// kept for the visit, per version of the file, so a file that changes on disk
// gets a new try: empty, not a picture or damaged (the grid, the inspector and
// the quick view say it is unreadable), CMYK or too large (a sound picture
// without a preview). A failed read, as when a shared folder drops for a
// moment, is not kept: the thumbnail is asked for again a little later.
import { create } from "zustand";
import type { LibraryEntry } from "./types";

export type UnreadableReason = "empty" | "damaged" | "notPicture";
export type PreviewProblem = UnreadableReason | "cmyk" | "tooLarge" | "readError";

// How long a thumbnail whose read failed waits before it is asked for again.
export const PREVIEW_RETRY_MS = 15_000;

type Previewed = Pick<LibraryEntry, "kind" | "thumbnailUrl" | "size" | "modifiedAt">;

interface PreviewFailures {
  failed: ReadonlyMap<string, PreviewProblem>;
  mark: (key: string, problem: PreviewProblem) => void;
}

export const usePreviewFailures = create<PreviewFailures>()((set) => ({
  failed: new Map(),
  mark: (key, problem) =>
    set((s) => (s.failed.get(key) === problem ? s : { failed: new Map(s.failed).set(key, problem) })),
}));

export function previewKey(entry: Previewed): string | null {
  return entry.thumbnailUrl === null ? null : `${entry.thumbnailUrl}|${entry.size}|${entry.modifiedAt}`;
}

const NAMED: readonly string[] = ["empty", "notPicture", "damaged", "cmyk", "tooLarge", "readError"];

// The problem of a failed thumbnail from the shell's answer; one that names
// nothing it knows (or answers with a picture after all) counts as a failed read.
export function previewProblem(answer: string | null): PreviewProblem {
  return answer !== null && NAMED.includes(answer) ? (answer as PreviewProblem) : "readError";
}

// Whether the problem lies in the file version, so that asking again gives the same.
export function keptProblem(problem: PreviewProblem): boolean {
  return problem !== "readError";
}

export function unreadableBy(problem: PreviewProblem | undefined): UnreadableReason | null {
  return problem === "empty" || problem === "damaged" || problem === "notPicture" ? problem : null;
}

// The kept problem of the file's preview, if any.
export function usePreviewProblem(entry: Previewed): PreviewProblem | undefined {
  const key = previewKey(entry);
  return usePreviewFailures((s) => (key === null ? undefined : s.failed.get(key)));
}

// Why the file is no readable picture, or null. Only pictures count: a drawing
// or a Blender file may simply carry no preview.
export function useUnreadable(entry: Previewed): UnreadableReason | null {
  const problem = usePreviewProblem(entry);
  return entry.kind === "image" ? unreadableBy(problem) : null;
}
