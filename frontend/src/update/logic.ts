// The update section's rules that need no component: progress, the jobs the
// install waits for, the headline and the program updates.
import type { JobInfo, UpdateCheckResult, UpdateCheckStatus } from "../ipc/types";
import { catalogLine } from "../Programs/catalogLine";
import type { CatalogStatus, ProgramView } from "../Programs/types";
import { describeAppError, describedAsSentences, isAppError, type AppError } from "../ipc/errors";
import { texts } from "../text/texts";
import { NONE, asSentence, formatRelativeDay } from "../text/format";

const t = texts.update;

export interface UpdateProgressMessage {
  type: string;
  downloadedBytes?: number;
  contentLength?: number | null;
}

// The share of the download, or null when it cannot be known: no length, a
// length of 0, or numbers that are no numbers. Never NaN or Infinity.
export function progressOf(message: UpdateProgressMessage): number | null {
  const done = message.downloadedBytes;
  const total = message.contentLength;
  if (typeof done !== "number" || typeof total !== "number") return null;
  if (!Number.isFinite(done) || !Number.isFinite(total) || total <= 0 || done < 0) return null;
  return Math.min(1, done / total);
}

export function percentText(progress: number): string {
  return t.percent(Math.round(progress * 100));
}

// The jobs an install has to wait for. The update's own job is not one of
// them: while it runs, the install is under way already.
export function jobsToWaitFor(active: readonly JobInfo[]): JobInfo[] {
  return active.filter((j) => j.kind !== "appUpdate");
}

export function availableUpdate(result: UpdateCheckResult | null): (UpdateCheckResult & { version: string }) | null {
  return result?.available && result.version ? (result as UpdateCheckResult & { version: string }) : null;
}

type CheckFailure = UpdateCheckStatus["lastFailure"];

// `failure`: the core's last check when it failed. The core empties it when a
// check works, so a failure it holds is the outcome of the latest check.
export function headline(
  update: UpdateCheckResult | null,
  lastCheckAt: string | null | undefined,
  appVersion: string | undefined,
  now: Date,
  failure: CheckFailure = null,
): string {
  const found = availableUpdate(update);
  if (found) return t.available(found.version);
  const version = appVersion || NONE;
  if (failure) return t.lastFailed(version);
  if (lastCheckAt) return t.current(version, formatRelativeDay(lastCheckAt, now));
  return t.neverChecked(version);
}

// The muted line beside "Jetzt prüfen": the last check that worked.
export function lastCheckedLine(lastCheckAt: string | null | undefined, now: Date, failure: CheckFailure): string | null {
  if (!lastCheckAt) return null;
  const when = formatRelativeDay(lastCheckAt, now);
  return failure ? t.lastSucceeded(when) : t.lastChecked(when);
}

// The notice of a failed check: when, and why. The next start asks again
// unless the user chose "nie".
export function checkFailureNotice(
  failure: CheckFailure,
  frequency: "daily" | "weekly" | "never",
  now: Date,
): { title: string; text: string } | null {
  if (!failure) return null;
  const retry = frequency === "never" ? "" : ` ${t.failedRetry}`;
  const title = t.failedAt(formatRelativeDay(failure.at, now));
  return { title, text: `${checkFailureReason(failure.error)}${retry}` };
}

// The check's own reason; describeAppError's title for it speaks of an install.
function checkFailureReason(error: AppError): string {
  return error.kind === "updateFailed" ? asSentence(error.reason) : describedAsSentences(error);
}

export interface ProgramUpdate {
  id: string;
  name: string;
  installed: string;
  latest: string;
  latestVersion: string | undefined;
}

export function programUpdates(programs: readonly ProgramView[] | undefined): ProgramUpdate[] {
  return (programs ?? [])
    .filter((p) => p.updateAvailable && p.latest)
    .map((p) => ({
      id: p.id,
      name: p.name,
      installed: p.installations.find((i) => i.kind === "veltro")?.version ?? NONE,
      latest: p.latest?.version || NONE,
      latestVersion: p.latest?.version || undefined,
    }));
}

// Which catalog the program updates come from, when its last check failed; else null.
export function catalogFailureLine(catalog: CatalogStatus | undefined): string | null {
  if (!catalog || !isAppError(catalog.lastError)) return null;
  return t.catalogFailed(catalogLine(catalog), describeAppError(catalog.lastError).title);
}
