import { useEffect, useMemo, useRef } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { texts } from "../text/texts";
import { formatTime } from "../text/format";
import { callCommand } from "../ipc/client";
import { useCommandQuery } from "../ipc/query";
import { describeAppError, isAppError } from "../ipc/errors";
import type { JobInfo, JobRecord } from "../ipc/types";
import { jobsLamp, overlayStore, useJobsStore, useOverlayStore } from "../stores/stores";
import { useBreakpoint } from "../appearance/ui";
import { Button, Kbd } from "../controls/Button";
import { Popover } from "../controls/Popover";
import { ProgressBar, StatusWord } from "../controls/Status";
import { Glyph, icons } from "../controls/icons";
import { ariaCombo } from "./keys";

const t = texts.jobs;
export const JOBS_COMBO = "mod+j";
export const RECENT_SHOWN = 8;

export function jobLabel(info: JobInfo): string {
  return t.label(info.kind, info.subject);
}

// This window's records first, then the history's records not yet among them;
// newest first by finishing time, eight at most.
export function mergeRecent(finished: readonly JobRecord[], recent: readonly JobRecord[] | undefined): JobRecord[] {
  const ids = new Set(finished.map((r) => r.info.id));
  const all = [...finished, ...(recent ?? []).filter((r) => r && r.info && !ids.has(r.info.id))];
  all.sort((a, b) => (a.finishedAt < b.finishedAt ? 1 : a.finishedAt > b.finishedAt ? -1 : 0));
  return all.slice(0, RECENT_SHOWN);
}

export function progressTexts(job: Pick<JobInfo, "progress" | "phase">): { bar: string; line: string; percent: number } | null {
  if (job.progress === null || job.progress === undefined || !Number.isFinite(job.progress)) return null;
  const p = Math.round(job.progress * 100);
  const phase = job.phase ? t.phaseWord(job.phase) : null;
  return {
    percent: p,
    bar: phase ? `${phase} ${p} %` : `${p} %`,
    line: phase ? `${phase} · ${p} %` : `${p} %`,
  };
}

function ActiveRow({ job }: { job: JobInfo }) {
  const label = jobLabel(job);
  const prog = progressTexts(job);
  return (
    <li className="job-row" data-testid="job-active">
      <div className="job-head">
        <strong className="t-trunc">{label}</strong>
        {job.cancellable && (
          <Button
            variant="text"
            small
            aria-label={t.cancelAria(label)}
            onClick={() => void callCommand("job_cancel", { req: { jobId: job.id } }).catch(() => {})}
          >
            {t.cancel}
          </Button>
        )}
      </div>
      {prog ? (
        <>
          <ProgressBar thin value={job.progress ?? 0} label={label} valueText={prog.bar} />
          <div className="job-line t-data">{prog.line}</div>
        </>
      ) : (
        <div className="job-line t-data">{t.running}</div>
      )}
      {job.needsAttention && <div className="job-attention">{t.attention}</div>}
    </li>
  );
}

// What went wrong, in one line: a library read whose folder is gone says so
// rather than "Dieser Ordner geht nicht", which is about choosing a folder.
export function jobErrorLine(record: Pick<JobRecord, "info" | "error">): string | null {
  if (!record.error || !isAppError(record.error)) return null;
  if (record.info.kind === "libraryScan" && record.error.kind === "libraryRootInvalid") return t.folderAway;
  return describeAppError(record.error).title;
}

function RecentRow({ record }: { record: JobRecord }) {
  const errorLine = jobErrorLine(record);
  const kind = record.outcome === "succeeded" ? "ok" : record.outcome === "failed" ? "error" : "open";
  return (
    <li className="job-row" data-testid="job-recent">
      <div className="job-head">
        <span className="t-trunc">{jobLabel(record.info)}</span>
        <span className="t-data">{formatTime(record.finishedAt)}</span>
      </div>
      <StatusWord kind={kind}>{t.outcome[record.outcome] ?? record.outcome}</StatusWord>
      {errorLine !== null && <div className="t-mute">{errorLine}</div>}
    </li>
  );
}

function Panel() {
  const active = useJobsStore((s) => s.active);
  const finished = useJobsStore((s) => s.finished);
  const recent = useCommandQuery<JobRecord[]>("jobs_recent", undefined, { enabled: true });
  const list = useMemo(
    () => mergeRecent(finished, Array.isArray(recent.data) ? recent.data : undefined),
    [finished, recent.data],
  );
  return (
    <div className="jobs-panel">
      <h2 className="t-label">{t.active}</h2>
      {active.length === 0 ? (
        <p className="t-mute">{t.none}</p>
      ) : (
        <ul className="job-list">
          {active.map((j) => (
            <ActiveRow key={j.id} job={j} />
          ))}
        </ul>
      )}
      <h2 className="t-label">{t.recent}</h2>
      {list.length === 0 ? (
        <p className="t-mute">{t.noneRecent}</p>
      ) : (
        <ul className="job-list">
          {list.map((r) => (
            <RecentRow key={r.info.id} record={r} />
          ))}
        </ul>
      )}
    </div>
  );
}

export function JobsButton() {
  const client = useQueryClient();
  const open = useOverlayStore((s) => s.jobsOpen);
  const active = useJobsStore((s) => s.active);
  const unseen = useJobsStore((s) => s.unseenFailures);
  const narrow = useBreakpoint() === "narrow";
  const lamp = jobsLamp(active, unseen);
  const lampWord = texts.nav.jobsLamp[lamp];

  const setOpen = (next: boolean) => {
    overlayStore.getState().setJobs(next);
  };

  // Opening from anywhere (button, Ctrl+J, palette) marks failures seen and reloads the history.
  useOpenEffects(open, () => {
    useJobsStore.getState().markSeen();
    void client.invalidateQueries({ queryKey: ["jobs_recent"] });
  });

  return (
    <Popover
      open={open}
      onOpenChange={setOpen}
      side="right"
      align="end"
      sideOffset={8}
      label={t.popoverLabel}
      testId="jobs-panel"
      trigger={
        <button
          type="button"
          className="rail-entry jobs-button"
          data-lamp={lamp}
          data-testid="jobs-button"
          aria-label={narrow ? t.narrowLabel(lampWord) : undefined}
          aria-keyshortcuts={ariaCombo(JOBS_COMBO)}
        >
          <span className="lamp" data-lamp={lamp}>
            <Glyph icon={icons.jobs} size={20} />
          </span>
          {!narrow && (
            <>
              <span className="rail-label">{t.buttonLabel(active.length)}</span>
              <span className="visually-hidden">{lampWord}</span>
              <Kbd combo={JOBS_COMBO} className="rail-kbd" />
            </>
          )}
        </button>
      }
    >
      {open && <Panel />}
    </Popover>
  );
}

function useOpenEffects(open: boolean, onOpen: () => void): void {
  const was = useRef(false);
  const cb = useRef(onOpen);
  cb.current = onOpen;
  useEffect(() => {
    if (open && !was.current) cb.current();
    was.current = open;
  }, [open]);
}
