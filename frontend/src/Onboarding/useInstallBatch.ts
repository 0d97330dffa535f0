// The onboarding's install batch: one item per chosen program, previewed all
// at once and started all at once with the same consent as the install dialog.
import { useCallback, useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { callCommand, createChannel } from "../ipc/client";
import { toAppError } from "../ipc/errors";
import { buildConsent } from "../install/progress";
import type { InstallEvent, InstallPlan } from "../install/types";
import type { InstallationView } from "../Programs/types";
import { applyDefaultSetup } from "../setup/applyDefault";
import { watchJob } from "../stores/stores";
import { endOf, jobEnd, recordRun, runOf } from "./followJob";
import { downloadProgress, extractProgress, newItem, type BatchItem } from "./logic";

export const WATCH_MS = 600_000;

export interface InstallBatch {
  items: BatchItem[];
  previewing: boolean;
  preview: (programs: { id: string; name: string }[], applySetup: boolean) => void;
  startAll: (applySetup: () => boolean) => void;
}

function parse(raw: unknown): InstallEvent | null {
  if (typeof raw === "string") {
    try {
      return JSON.parse(raw) as InstallEvent;
    } catch {
      return null;
    }
  }
  return raw && typeof raw === "object" ? (raw as InstallEvent) : null;
}

export function useInstallBatch(): InstallBatch {
  const client = useQueryClient();
  const [items, setItems] = useState<BatchItem[]>([]);
  const [previewing, setPreviewing] = useState(false);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const update = useCallback((programId: string, change: (i: BatchItem) => Partial<BatchItem>) => {
    if (!live.current) return;
    setItems((all) => all.map((i) => (i.programId === programId ? { ...i, ...change(i) } : i)));
  }, []);

  const preview = useCallback(
    (programs: { id: string; name: string }[], applySetup: boolean) => {
      setItems(programs.map((p) => newItem(p.id, p.name, applySetup)));
      setPreviewing(true);
      const calls = programs.map((p) =>
        callCommand<InstallPlan>("install_preview", { req: { programId: p.id } }).then(
          (plan) => update(p.id, () => ({ plan })),
          (e) => update(p.id, () => ({ planError: toAppError(e) })),
        ),
      );
      void Promise.allSettled(calls).then(() => {
        if (live.current) setPreviewing(false);
      });
    },
    [update],
  );

  // The core refused the start because the program's install job already
  // runs (one started before the batch was left): the item shows that job
  // to its end instead of a failure.
  const follow = useCallback(
    (id: string, jobId: string) => {
      watchJob(jobId, WATCH_MS);
      update(id, () => ({ jobId, following: true, progress: null }));
      const onInfo = (info: { progress: number | null; phase: string | null }) =>
        update(id, (i) =>
          i.state !== "running"
            ? {}
            : {
                progress: typeof info.progress === "number" && Number.isFinite(info.progress) ? info.progress : i.progress,
                phase: info.phase ?? i.phase,
              },
        );
      const ended = jobEnd(jobId, onInfo);
      const take = (change: Partial<BatchItem>) => update(id, () => ({ ...change, following: false }));
      // Started from this window: its run brings the installation and the
      // setup along; otherwise the job's record says how it ended.
      const run = runOf(jobId);
      if (run) {
        void run.installed.then(take);
        void run.end.then(take);
        return;
      }
      void ended.then((record) => {
        const change = endOf(record);
        take(change);
        if (change.state === "done") void client.invalidateQueries({ queryKey: ["programs_list"] });
      });
    },
    [client, update],
  );

  const startOne = useCallback(
    (item: BatchItem, applySetup: () => boolean) => {
      const plan = item.plan;
      if (!plan) return;
      const id = item.programId;
      update(id, () => ({ state: "running", startedAt: Date.now() }));
      let installed: (change: Partial<BatchItem>) => void = () => {};
      let settle: (end: Partial<BatchItem>) => void = () => {};
      const run = {
        installed: new Promise<Partial<BatchItem>>((resolve) => (installed = resolve)),
        end: new Promise<Partial<BatchItem>>((resolve) => (settle = resolve)),
      };
      const channel = createChannel((raw) => {
        const m = parse(raw);
        if (!m) return;
        switch (m.type) {
          case "started":
            if (typeof m.jobId === "string") {
              watchJob(m.jobId, WATCH_MS);
              recordRun(m.jobId, run);
            }
            update(id, () => ({ jobId: m.jobId }));
            break;
          case "phase":
            update(id, () => ({ phase: m.phase }));
            break;
          case "downloadProgress":
            update(id, () => ({
              progress: downloadProgress(m.downloadedBytes, m.totalBytes),
              downloaded: Number.isFinite(m.downloadedBytes) ? m.downloadedBytes : 0,
            }));
            break;
          case "extractProgress":
            update(id, () => ({ progress: extractProgress(m.entriesDone, m.entriesTotal) }));
            break;
          default:
            break;
        }
      });
      void callCommand<InstallationView>("install_start", {
        req: { planId: plan.planId, consent: buildConsent(plan) },
        onEvent: channel,
      }).then(
        async (installation) => {
          const done: Partial<BatchItem> = { state: "done", progress: 1, installation };
          update(id, () => done);
          void client.invalidateQueries({ queryKey: ["programs_list"] });
          if (!applySetup() || !installation) {
            installed(done);
            return settle(done);
          }
          update(id, () => ({ setup: "running" }));
          installed({ ...done, setup: "running" });
          let setup: Partial<BatchItem>;
          try {
            const applied = await applyDefaultSetup(id, installation.id);
            setup = { setup: applied.needsYou ? "needsYou" : "done", setupCount: applied.count };
          } catch {
            setup = { setup: "needsYou" };
          }
          update(id, () => setup);
          settle({ ...done, ...setup });
        },
        (e) => {
          const error = toAppError(e);
          if (error.kind === "busy" && error.reason === "jobRunning" && typeof error.jobId === "string" && error.jobId) {
            follow(id, error.jobId);
            return;
          }
          const end: Partial<BatchItem> = { state: error.kind === "cancelled" ? "cancelled" : "failed", error };
          update(id, () => end);
          installed(end);
          settle(end);
        },
      );
    },
    [client, update, follow],
  );

  const startAll = useCallback(
    (applySetup: () => boolean) => {
      for (const item of items) if (item.plan && item.state === "pending") startOne(item, applySetup);
    },
    [items, startOne],
  );

  return { items, previewing, preview, startAll };
}
