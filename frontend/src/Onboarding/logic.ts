// The first-start sequence's pure rules: where a start resumes, what is stored
// per step, the batch's state and the time estimate.
import type { AppError } from "../ipc/errors";
import type { InstallPlan } from "../install/types";
import type { InstallationView } from "../Programs/types";
import type { Settings } from "../ipc/types";

export const LAST_STORED_STEP = 6;
export const CLOSING_STEP = 7;

export function resumeStep(onboarding: Settings["onboarding"] | undefined): number {
  if (!onboarding) return 0;
  return onboarding.status === "inProgress" && onboarding.step > 0 ? Math.min(3, onboarding.step) : 0;
}

export type ItemState = "pending" | "running" | "done" | "failed" | "cancelled";
export type ItemSetup = "off" | "pending" | "running" | "done" | "needsYou";

export interface BatchItem {
  programId: string;
  name: string;
  plan: InstallPlan | null;
  planError: AppError | null;
  state: ItemState;
  progress: number | null;
  phase: string | null;
  installation: InstallationView | null;
  error: AppError | null;
  setup: ItemSetup;
  setupCount: number;
  jobId: string | null;
  // The item shows a job that was already running when it was started.
  following: boolean;
  startedAt: number | null;
  downloaded: number;
}

export function newItem(programId: string, name: string, applySetup: boolean): BatchItem {
  return {
    programId,
    name,
    plan: null,
    planError: null,
    state: "pending",
    progress: 0,
    phase: null,
    installation: null,
    error: null,
    setup: applySetup ? "pending" : "off",
    setupCount: 0,
    jobId: null,
    following: false,
    startedAt: null,
    downloaded: 0,
  };
}

const finished = (s: ItemState) => s === "done" || s === "failed" || s === "cancelled";

export function batchSettled(items: readonly BatchItem[]): boolean {
  return items.length > 0 && items.every((i) => finished(i.state) || (!i.plan && !!i.planError));
}

// What a settled batch says under its rows: only what really was loaded.
export type BatchOutcome = { kind: "all" } | { kind: "none" } | { kind: "some"; loaded: number; total: number };

export function batchOutcome(items: readonly BatchItem[]): BatchOutcome {
  const loaded = items.filter((i) => i.state === "done").length;
  if (loaded === items.length) return { kind: "all" };
  if (loaded === 0) return { kind: "none" };
  return { kind: "some", loaded, total: items.length };
}

// The header's download track once step 4 is behind: filled only when every
// program was loaded, else marked as step 4's end is; open while loading.
export type DownloadTrack = BatchOutcome["kind"] | "running";

export function downloadTrack(items: readonly BatchItem[]): DownloadTrack {
  if (items.length > 0 && !batchSettled(items)) return "running";
  return batchOutcome(items).kind;
}

// Step 5's line of one program: the setup's state, and for a program whose
// installation ended without success, that nothing is set up.
export type SetupLine =
  | "waiting"
  | "running"
  | "done"
  | "needsYou"
  | "off"
  | "installFailed"
  | "installCancelled";

export function setupLine(i: BatchItem): SetupLine {
  if (i.setup === "done") return "done";
  if (i.setup === "needsYou") return "needsYou";
  if (i.setup === "running") return "running";
  if (i.state === "failed") return "installFailed";
  if (i.state === "cancelled") return "installCancelled";
  if (i.setup === "off") return "off";
  // Installed with the setup never started: it was switched off before the end.
  if (i.state === "done") return "off";
  return "waiting";
}

// A share of a whole, or none when the whole is unknown: a total of 0 (or a
// missing one) would otherwise read as NaN.
export function share(done: number, total: number | null | undefined): number | null {
  if (typeof total !== "number" || !Number.isFinite(total) || total <= 0) return null;
  if (!Number.isFinite(done)) return null;
  return Math.min(1, Math.max(0, done / total));
}

// The bar's value for a download message: the download is the first 80 %.
export function downloadProgress(downloaded: number, total: number | null | undefined): number | null {
  const s = share(downloaded, total);
  return s === null ? null : s * 0.8;
}

// The bar's value while unpacking: 80 % until the number of entries is known.
export function extractProgress(done: number, total: number | null | undefined): number {
  if (total === null || total === undefined) return 0.8;
  const s = share(done, total);
  return s === null ? 0.8 : 0.8 + s * 0.2;
}

// The bar's percentage text, or none while the share is unknown.
export function percentText(progress: number | null): number | null {
  return progress === null || !Number.isFinite(progress) ? null : Math.round(progress * 100);
}

const nearest = (x: number) => Math.floor(x + 0.5);

export const BYTES_PER_MINUTE_GUESS = 41_943_040;

// What the header says about the time: the minutes left once downloads are
// known, a promise to estimate before that, nothing once the batch has ended
// with nothing loaded (no download is left to time).
export type TimeLine = "remaining" | "unknown" | "none";

export interface Estimate {
  q: number;
  needle: number;
  remaining: number;
  line: TimeLine;
}

const bytes = (n: number) => (Number.isFinite(n) ? n : 0);

export function estimate(
  items: readonly BatchItem[],
  selectedSizes: readonly number[],
  step: number,
  nowMs: number,
): Estimate {
  const W = items.reduce((a, i) => a + bytes(i.downloaded), 0);
  const G = items.reduce((a, i) => a + (i.plan?.artifact.size ?? 0), 0);
  // A download that has ended (loaded, failed or cancelled) leaves no work
  // behind: it counts as complete for the time still to come.
  const ended = items.reduce(
    (a, i) => a + (finished(i.state) ? (i.plan?.artifact.size ?? 0) : Math.min(bytes(i.downloaded), i.plan?.artifact.size ?? 0)),
    0,
  );
  const R = selectedSizes.reduce((a, s) => a + (Number.isFinite(s) ? s : 0), 0);
  const starts = items.map((i) => i.startedAt).filter((s): s is number => typeof s === "number");
  const elapsed = starts.length > 0 ? (nowMs - Math.min(...starts)) / 1000 : 0;
  const rate = elapsed > 4 ? W / elapsed : 0;
  const q =
    rate > 0 && G > 0
      ? Math.max(1, nearest((G - ended) / rate / 60) + 2)
      : Math.max(6, nearest(R / BYTES_PER_MINUTE_GUESS) + 8);
  const s = Math.min(6, Math.max(0, step));
  const marks = [0, 0, 1, 3, 5, 5 + q, 5 + q + 3];
  let needle = marks[s] ?? 0;
  if (s === 4 && G > 0) needle += (ended / G) * q;
  const remaining = Math.max(1, nearest(5 + q + 8 - needle));
  const nothingLoaded = batchSettled(items) && batchOutcome(items).kind === "none";
  const line: TimeLine = nothingLoaded ? "none" : step >= 4 && G > 0 ? "remaining" : "unknown";
  return { q, needle, remaining, line };
}
