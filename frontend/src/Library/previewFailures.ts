// Pictures whose preview the back end could not draw, and why. The shell
// names the problem of a failed thumbnail. What lies in the file itself is
// kept for the visit, per version of the file, so a file that changes on disk
// gets a new try: empty, not a picture or damaged (the grid, the inspector and
// the quick view say it is unreadable), CMYK, too large or of a kind the
// decoders do not read (a sound picture without a preview). A failed read, as
// when a shared folder drops for a moment, is not kept: the thumbnail is asked
// for again a few times, each time later. Those tries, too, belong to the
// version of the file and not to one view of it: a grid cell that scrolls
// back into view, the inspector and the quick view wait for the same next try.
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

// The failed reads of one version of the file, and whether the next try waits.
export interface Tries {
  failed: number;
  waiting: boolean;
}
const NO_TRIES: Tries = { failed: 0, waiting: false };

interface PreviewFailures {
  failed: ReadonlyMap<string, PreviewProblem>;
  tries: ReadonlyMap<string, Tries>;
  mark: (key: string, problem: PreviewProblem) => void;
  // The read of try `attempt` failed. Every view showing that try reports
  // it; the first report counts (true) and starts the wait for the next.
  readFailed: (key: string, attempt: number) => boolean;
  // A new visit of the page starts every file's tries afresh.
  resetTries: () => void;
}

const timers = new Set<ReturnType<typeof setTimeout>>();

export const usePreviewFailures = create<PreviewFailures>()((set, get) => ({
  failed: new Map(),
  tries: new Map(),
  mark: (key, problem) =>
    set((s) => (s.failed.get(key) === problem ? s : { failed: new Map(s.failed).set(key, problem) })),
  readFailed: (key, attempt) => {
    const now = get().tries.get(key) ?? NO_TRIES;
    if (now.waiting || now.failed !== attempt) return false;
    const failed = attempt + 1;
    set((s) => ({ tries: new Map(s.tries).set(key, { failed, waiting: true }) }));
    // No delay left: the tries are used up for this version and this visit.
    const delay = PREVIEW_RETRY_MS[attempt];
    if (delay !== undefined) {
      const timer = setTimeout(() => {
        timers.delete(timer);
        set((s) => {
          const t = s.tries.get(key);
          return t?.failed === failed ? { tries: new Map(s.tries).set(key, { failed, waiting: false }) } : s;
        });
      }, delay);
      timers.add(timer);
    }
    return true;
  },
  resetTries: () => {
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
    set({ tries: new Map() });
  },
}));

export function previewKey(entry: Previewed): string | null {
  return entry.thumbnailUrl === null ? null : `${entry.thumbnailUrl}|${entry.size}|${entry.modifiedAt}`;
}

// The tries of the file's present version.
export function usePreviewTries(key: string | null): Tries {
  return usePreviewFailures((s) => (key === null ? undefined : s.tries.get(key))) ?? NO_TRIES;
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
