// Pictures whose preview the back end could not draw, and why. The shell
// names the problem of a failed thumbnail. What lies in the file itself is
// kept for the visit, per version of the file, so a file that changes on disk
// gets a new try: empty, not a picture or damaged (the grid, the inspector and
// the quick view say it is unreadable), CMYK, too large or of a kind the
// decoders do not read (a sound picture without a preview). A failed read, as
// when a shared folder drops for a moment, is not kept: the thumbnail is asked
// for again a few times, each time later.
import { create } from "zustand";
import type { LibraryEntry } from "./types";

export type UnreadableReason = "empty" | "damaged" | "notPicture";
export type PreviewProblem = UnreadableReason | "cmyk" | "tooLarge" | "unsupported" | "readError";
// A sound picture the preview does not draw.
export type NoPreviewReason = "cmyk" | "tooLarge" | "unsupported";

// How long a thumbnail whose read failed waits before each further try. After
// the last one it is asked for again only when the file changes or the page
// is opened again: a disk that keeps failing gets no endless stream of reads.
export const PREVIEW_RETRY_MS: readonly number[] = [15_000, 60_000, 300_000];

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

const NAMED: readonly string[] = ["empty", "notPicture", "damaged", "cmyk", "tooLarge", "unsupported", "readError"];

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

export function noPreviewBy(problem: PreviewProblem | undefined): NoPreviewReason | null {
  return problem === "cmyk" || problem === "tooLarge" || problem === "unsupported" ? problem : null;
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
