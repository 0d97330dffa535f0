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

  const startOne = useCallback(
    (item: BatchItem, applySetup: () => boolean) => {
      const plan = item.plan;
      if (!plan) return;
      const id = item.programId;
      update(id, () => ({ state: "running", startedAt: Date.now() }));
      const channel = createChannel((raw) => {
        const m = parse(raw);
        if (!m) return;
        switch (m.type) {
          case "started":
            if (typeof m.jobId === "string") watchJob(m.jobId, WATCH_MS);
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
          update(id, () => ({ state: "done", progress: 1, installation }));
          void client.invalidateQueries({ queryKey: ["programs_list"] });
          if (!applySetup() || !installation) return;
          update(id, () => ({ setup: "running" }));
          try {
            const done = await applyDefaultSetup(id, installation.id);
            update(id, () => ({ setup: done.needsYou ? "needsYou" : "done", setupCount: done.count }));
          } catch {
            update(id, () => ({ setup: "needsYou" }));
          }
        },
        (e) => {
          const error = toAppError(e);
          update(id, () => ({ state: error.kind === "cancelled" ? "cancelled" : "failed", error }));
        },
      );
    },
    [client, update],
  );

  const startAll = useCallback(
    (applySetup: () => boolean) => {
      for (const item of items) if (item.plan && item.state === "pending") startOne(item, applySetup);
    },
    [items, startOne],
  );

  return { items, previewing, preview, startAll };
}
