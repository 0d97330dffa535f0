import type { QueryClient } from "@tanstack/react-query";
import { bridgeListen } from "../bridge/bridge";
import { texts } from "../text/texts";
import { closeRequestStore, dropStore, jobsStore, toastStore, updateStore } from "../stores/stores";
import { commandKey, refreshQueries } from "./query";
import type { FileHandleInfo, JobInfo, JobRecord, ProgramViewLite, UpdateCheckResult } from "./types";

type Payload = Record<string, unknown> | null | undefined;

const asObject = (p: unknown): Payload =>
  typeof p === "object" && p !== null ? (p as Record<string, unknown>) : undefined;

type ProgramWithPack = ProgramViewLite & { setup?: { packId?: string } | null };

// An undone setup names its setup pack by id: the toast names the program
// whose pack it is, as the pages do.
function toastSubject(client: QueryClient, info: JobInfo): string {
  if (info.kind !== "setupUndo") return info.subject;
  const list = client.getQueryData<{ programs?: ProgramWithPack[] }>(commandKey("programs_list"));
  const programs = Array.isArray(list?.programs) ? list.programs : [];
  const program = programs.find((p) => p.setup?.packId === info.subject) ?? programs.find((p) => p.id === info.subject);
  return program?.name ?? info.subject;
}

export function handleJobsChanged(client: QueryClient, payload: unknown): void {
  const p = asObject(payload);
  const jobs = jobsStore.getState();
  const active = Array.isArray(p?.active) ? (p.active as JobInfo[]) : [];
  // The event is newer than any jobs_active answer still on its way: drop
  // that answer and keep the event's list, or the older answer would
  // overwrite it when it lands.
  void client.cancelQueries({ queryKey: commandKey("jobs_active") });
  client.setQueryData(commandKey("jobs_active"), active);
  jobs.setActive(active);
  const finished = asObject(p?.finished) as JobRecord | undefined;
  if (!finished || !finished.info) return;
  jobs.addFinished(finished);
  refreshQueries(client, ["jobs_recent"]);
  const scan = finished.info.kind === "libraryScan";
  // A library read to its end means the shared folder is within reach again,
  // and an earlier read's failure is over.
  if (finished.outcome === "succeeded" && scan) {
    toastStore.getState().endTopic("libraryAway");
    toastStore.getState().endTopic("libraryScan");
  }
  if (finished.outcome === "cancelled") return;
  if (jobsStore.getState().watched.has(finished.info.id)) return;
  const subject = toastSubject(client, finished.info);
  if (finished.outcome === "failed") {
    toastStore
      .getState()
      .push({ kind: "error", text: texts.jobs.toastFailed(subject), ...(scan ? { topic: "libraryScan" as const } : {}) });
  } else {
    toastStore.getState().push({ kind: "info", text: texts.jobs.toastDone(subject) });
  }
}

export function broadcastHandlers(client: QueryClient): Record<string, (payload: unknown) => void> {
  return {
    "catalog:updated": () => refreshQueries(client, ["catalog_status", "programs_list"]),
    "programs:changed": () =>
      refreshQueries(client, ["programs_list", "setup_packs_list", "setup_status", "setup_history", "setup_preview"]),
    "library:changed": () =>
      refreshQueries(client, ["library_status", "library_query", "library_get", "projects_list"]),
    "projects:changed": () => refreshQueries(client, ["projects_list", "library_query"]),
    // The print check's file changed on disk: it is checked anew, and the
    // page asks for the export's plan once the new report is in.
    "printcheck:fileChanged": () => refreshQueries(client, ["printcheck_analyze"]),
    "files:dropped": (payload) => {
      const handles = asObject(payload)?.handles;
      dropStore.getState().push(Array.isArray(handles) ? (handles as FileHandleInfo[]) : []);
    },
    "update:available": (payload) => {
      const p = asObject(payload);
      if (p) updateStore.getState().set(p as unknown as UpdateCheckResult);
    },
    "app:closeRequested": (payload) => {
      const jobs = asObject(payload)?.activeJobs;
      closeRequestStore.getState().set(Array.isArray(jobs) ? (jobs as JobInfo[]) : []);
    },
    "jobs:changed": (payload) => handleJobsChanged(client, payload),
  };
}

export const BROADCAST_EVENTS = [
  "catalog:updated",
  "programs:changed",
  "library:changed",
  "projects:changed",
  "printcheck:fileChanged",
  "files:dropped",
  "update:available",
  "app:closeRequested",
  "jobs:changed",
] as const;

export async function listenBroadcastEvents(client: QueryClient): Promise<() => void> {
  const handlers = broadcastHandlers(client);
  const undo: (() => void)[] = [];
  for (const name of BROADCAST_EVENTS) {
    const handler = handlers[name]!;
    undo.push(
      bridgeListen(name, (payload) => {
        // A failing handler affects only its own event.
        try {
          handler(payload);
        } catch (e) {
          console.error(`Ereignis ${name} nicht verarbeitet`, e);
        }
      }),
    );
  }
  return () => {
    for (const u of undo) {
      try {
        u();
      } catch {
        // Unsubscribing is best effort.
      }
    }
  };
}
