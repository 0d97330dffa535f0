// The live record of one run, fed by the install channel, and what the phases view makes of it.
import { texts } from "../text/texts";
import { formatBytes, formatMegabytes, formatRate, NONE } from "../text/format";
import type { InstallConsent, InstallEvent, InstallPlan } from "./types";

const t = texts.install;

export type SetupState = "off" | "pending" | "running" | "done" | "needsYou";

// The download's last retry, as the core announced it before the attempt.
export interface RetryState {
  attempt: number;
  maxAttempts: number;
  delayMs: number;
  reason: string;
  // The announced attempt has begun to deliver (progress or a resume came).
  started: boolean;
  fromByte: number | null;
}

export interface ProgressRecord {
  phase: string | null;
  download: { done: number; total: number; rate: number };
  extract: { done: number; total: number | null };
  verified: boolean;
  verifiedSha: string | null;
  setup: SetupState;
  setupCount: number;
  cancelling: boolean;
  jobId: string | null;
  // False until the first message that names a total, so the total shows "—" before it.
  totalKnown: boolean;
  // Replaced, never changed in place, so a shallow copy of the record is a snapshot.
  retry: RetryState | null;
}

export function freshRecord(plan: InstallPlan, setup: boolean): ProgressRecord {
  return {
    phase: null,
    download: { done: 0, total: plan.artifact.size, rate: 0 },
    extract: { done: 0, total: null },
    verified: false,
    verifiedSha: null,
    setup: setup ? "pending" : "off",
    setupCount: 0,
    cancelling: false,
    jobId: null,
    totalKnown: true,
    retry: null,
  };
}

const num = (v: unknown, fallback = 0): number => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

// Applies one channel message; returns whether the record changed.
export function applyEvent(r: ProgressRecord, raw: unknown): boolean {
  const e = (typeof raw === "string" ? safeParse(raw) : raw) as InstallEvent | undefined;
  if (!e || typeof e !== "object") return false;
  switch (e.type) {
    case "started":
      r.jobId = typeof e.jobId === "string" ? e.jobId : r.jobId;
      if (typeof e.totalBytes === "number") {
        r.download = { ...r.download, total: e.totalBytes };
        r.totalKnown = true;
      } else {
        r.totalKnown = false;
      }
      return true;
    case "phase":
      r.phase = typeof e.phase === "string" ? e.phase : r.phase;
      return true;
    case "downloadProgress":
      r.download = { done: num(e.downloadedBytes), total: num(e.totalBytes), rate: num(e.bytesPerSecond) };
      r.totalKnown = true;
      if (r.retry && !r.retry.started) r.retry = { ...r.retry, started: true };
      return true;
    case "retrying":
      r.retry = {
        attempt: num(e.attempt),
        maxAttempts: num(e.maxAttempts),
        delayMs: Math.max(0, num(e.delayMs)),
        reason: typeof e.reason === "string" ? e.reason : "",
        started: false,
        fromByte: null,
      };
      return true;
    case "resumed":
      // Only a retry's resume is news: a resume of an earlier run is in the plan's notes.
      if (!r.retry) return false;
      r.retry = { ...r.retry, started: true, fromByte: num(e.fromByte) };
      return true;
    case "verified":
      r.verified = true;
      r.verifiedSha = typeof e.sha256 === "string" ? e.sha256 : null;
      return true;
    case "extractProgress":
      r.extract = {
        done: num(e.entriesDone),
        total: typeof e.entriesTotal === "number" && Number.isFinite(e.entriesTotal) ? e.entriesTotal : null,
      };
      return true;
    default:
      return false;
  }
}

function safeParse(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function buildConsent(plan: InstallPlan, now: Date = new Date()): InstallConsent {
  return {
    planId: plan.planId,
    sha256: plan.artifact.sha256,
    licenseSpdx: plan.license.spdx,
    targetDir: plan.target.dir,
    acceptedAt: now.toISOString(),
  };
}

export type PhaseId = "download" | "verify" | "install" | "setup";
export type PhaseMark = "done" | "running" | "pending";

export function currentPhaseIndex(phase: string | null): number {
  switch (phase) {
    case "verifyChecksum":
    case "verifySignature":
      return 1;
    case "extract":
    case "checkContent":
    case "register":
      return 2;
    case "setup":
      return 3;
    default:
      return 0;
  }
}

export interface PhaseRow {
  id: PhaseId;
  label: string;
  mark: PhaseMark;
  detail: string;
  bar: number | null;
  // A second line under the row (the download's retries), or none.
  note: string | null;
}

// What the download row says about its last retry: why and when while it waits,
// the attempt alone once that attempt delivers.
function retryNote(retry: RetryState): string {
  if (!retry.started) {
    return t.retryWaiting(retry.reason, retry.attempt, retry.maxAttempts, Math.ceil(retry.delayMs / 1000));
  }
  const from = retry.fromByte !== null && retry.fromByte > 0 ? formatBytes(retry.fromByte) : null;
  return t.retryRunning(retry.attempt, retry.maxAttempts, from);
}

// The four phases of a run (setup only when it is asked for) with their texts.
export function phaseRows(r: ProgressRecord, allDone: boolean): PhaseRow[] {
  const current = currentPhaseIndex(r.phase);
  const markOf = (i: number): PhaseMark => (allDone || i < current ? "done" : i === current ? "running" : "pending");
  const rows: PhaseRow[] = [];

  const dl = markOf(0);
  const total = r.download.total;
  let dlDetail: string = t.waiting;
  let dlBar: number | null = null;
  let dlNote: string | null = null;
  if (dl === "running") {
    const totalText = r.totalKnown ? formatBytes(total) : NONE;
    dlDetail = t.downloadDetail(formatMegabytes(r.download.done), totalText);
    if (r.download.rate > 0) dlDetail += ` · ${formatRate(r.download.rate)}`;
    dlBar = total > 0 ? r.download.done / total : 0;
    if (r.retry) dlNote = retryNote(r.retry);
  } else if (dl === "done") {
    dlDetail = formatBytes(total);
  }
  rows.push({ id: "download", label: t.phases.download, mark: dl, detail: dlDetail, bar: dlBar, note: dlNote });

  const vf = markOf(1);
  rows.push({
    id: "verify",
    label: t.phases.verify,
    mark: vf,
    detail: vf === "done" || r.verified ? t.checksumOk : vf === "running" ? t.checksumRunning : t.waiting,
    bar: null,
    note: null,
  });

  const inst = markOf(2);
  let instDetail: string = t.waiting;
  let instBar: number | null = null;
  if (inst === "running") {
    if (r.phase === "checkContent") instDetail = t.checkingContent;
    else if (r.phase === "register") instDetail = t.registering;
    else if (r.extract.total !== null) {
      instDetail = t.extracted(r.extract.done, r.extract.total);
      instBar = r.extract.total > 0 ? r.extract.done / r.extract.total : 0;
    } else instDetail = t.extractedSome(r.extract.done);
  } else if (inst === "done") {
    instDetail = t.finished;
  }
  rows.push({ id: "install", label: t.phases.install, mark: inst, detail: instDetail, bar: instBar, note: null });

  if (r.setup !== "off") {
    const sm = markOf(3);
    let detail: string = t.waiting;
    if (sm === "done") detail = r.setup === "needsYou" ? t.setupNeedsYou : t.setupApplied(r.setupCount);
    else if (sm === "running") detail = t.setupRunning(r.setupCount);
    rows.push({ id: "setup", label: t.phases.setup, mark: sm, detail, bar: null, note: null });
  }
  return rows;
}

export function hashGroups(hex: string): string[] {
  const out: string[] = [];
  for (let i = 0; i < hex.length; i += 4) out.push(hex.slice(i, i + 4));
  return out;
}

// Indexes of the groups in which two checksums differ (case does not count).
export function differingGroups(a: string, b: string): Set<number> {
  const ga = hashGroups(a.toLowerCase());
  const gb = hashGroups(b.toLowerCase());
  const out = new Set<number>();
  for (let i = 0; i < Math.max(ga.length, gb.length); i++) if (ga[i] !== gb[i]) out.add(i);
  return out;
}

// The drive a folder lies on, as the size row and the disk-full notice name it.
export function driveOf(dir: string): string {
  if (/^[A-Za-z]:/.test(dir)) return dir.slice(0, 2);
  if (dir.startsWith("/")) return "/";
  return t.theDisk;
}

export function sizeLine(plan: InstallPlan): string {
  const size = plan.artifact.size;
  const extra = Math.max(0, plan.target.requiredBytes - size);
  return t.size(formatBytes(size), formatBytes(extra), driveOf(plan.target.dir), formatBytes(plan.target.availableBytes));
}
