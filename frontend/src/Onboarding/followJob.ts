// Following an install that already runs: the core refuses a second start
// for a program while its job runs, so a batch that meets such a refusal
// shows that job until it ends, with what it came to.
import type { JobInfo, JobRecord } from "../ipc/types";
import { jobsStore } from "../stores/stores";
import type { BatchItem } from "./logic";

// The installs this window started, by job id, while they run: a batch that
// follows one of them takes its end (installation and setup) from there, so
// the setup is not applied twice. `installed` comes when the install has
// ended, `end` once the setup after it has too.
export interface Run {
  installed: Promise<Partial<BatchItem>>;
  end: Promise<Partial<BatchItem>>;
}

const runs = new Map<string, Run>();

export function recordRun(jobId: string, run: Run): void {
  runs.set(jobId, run);
  const drop = () => {
    if (runs.get(jobId) === run) runs.delete(jobId);
  };
  run.end.then(drop, drop);
}

export function runOf(jobId: string): Run | null {
  return runs.get(jobId) ?? null;
}

// Resolves with the job's record once it has ended; `onInfo` hears the job
// while it is active.
export function jobEnd(jobId: string, onInfo: (info: JobInfo) => void): Promise<JobRecord> {
  return new Promise((resolve) => {
    let stop: (() => void) | null = null;
    const look = (s: ReturnType<typeof jobsStore.getState>) => {
      const record = s.finished.find((r) => r.info.id === jobId);
      if (record) {
        stop?.();
        stop = null;
        resolve(record);
        return true;
      }
      const info = s.active.find((j) => j.id === jobId);
      if (info) onInfo(info);
      return false;
    };
    if (look(jobsStore.getState())) return;
    stop = jobsStore.subscribe((s) => void look(s));
  });
}

// The item's end by a followed job's record.
export function endOf(record: JobRecord): Partial<BatchItem> {
  switch (record.outcome) {
    case "succeeded":
      return { state: "done", progress: 1 };
    case "cancelled":
      return { state: "cancelled", error: record.error ?? null };
    default:
      return { state: "failed", error: record.error ?? null };
  }
}
