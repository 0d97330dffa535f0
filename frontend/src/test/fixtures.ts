import type { JobInfo, JobRecord } from "../ipc/types";

export function job(id: string, over: Partial<JobInfo> = {}): JobInfo {
  return {
    id,
    kind: "install",
    subject: `Krita ${id}`,
    startedAt: "2025-03-05T10:00:00Z",
    cancellable: true,
    progress: null,
    phase: null,
    needsAttention: false,
    ...over,
  };
}

export function record(id: string, outcome: JobRecord["outcome"], finishedAt = "2025-03-05T11:00:00Z"): JobRecord {
  return { info: job(id), finishedAt, outcome };
}

