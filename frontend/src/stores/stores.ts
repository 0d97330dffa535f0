// The small stores that more than one part of the front end shares. Components
// read them with the hook and a selector; other code uses getState().
import { create } from "zustand";
import type { FileHandleInfo, JobInfo, JobRecord, UpdateCheckResult } from "../ipc/types";

export interface Toast {
  id: number;
  kind: "info" | "error";
  text: string;
  actionLabel?: string;
  onAction?: () => void;
  // The passing state the toast reports (a folder out of reach): the toast
  // goes when that state ends, and a newer one about it takes its place.
  topic?: ToastTopic;
}

// libraryAway: the shared folder is out of reach; libraryScan: a read of the
// library failed. A read to its end ends both.
export type ToastTopic = "libraryAway" | "libraryScan";

export type NewToast = Omit<Toast, "id">;

interface ToastState {
  toasts: Toast[];
  push: (toast: NewToast) => number;
  dismiss: (id: number) => void;
  // The state has ended: its toasts go.
  endTopic: (topic: ToastTopic) => void;
}

export const INFO_TOAST_MS = 6000;
const MAX_TOASTS = 3;
let nextToastId = 1;
const toastTimers = new Map<number, ReturnType<typeof setTimeout>>();

function dropTimer(id: number): void {
  const t = toastTimers.get(id);
  if (t !== undefined) clearTimeout(t);
  toastTimers.delete(id);
}

export const useToastStore = create<ToastState>()((set, get) => ({
  toasts: [],
  push: (toast) => {
    const id = nextToastId++;
    if (toast.topic) get().endTopic(toast.topic);
    const kept = get().toasts.slice(-(MAX_TOASTS - 1));
    for (const gone of get().toasts.slice(0, Math.max(0, get().toasts.length - kept.length))) dropTimer(gone.id);
    set({ toasts: [...kept, { ...toast, id }] });
    if (toast.kind === "info") {
      toastTimers.set(
        id,
        setTimeout(() => get().dismiss(id), INFO_TOAST_MS),
      );
    }
    return id;
  },
  dismiss: (id) => {
    dropTimer(id);
    set({ toasts: get().toasts.filter((t) => t.id !== id) });
  },
  endTopic: (topic) => {
    const gone = get().toasts.filter((t) => t.topic === topic);
    if (gone.length === 0) return;
    for (const t of gone) dropTimer(t.id);
    set({ toasts: get().toasts.filter((t) => t.topic !== topic) });
  },
}));
export const toastStore = useToastStore;

interface OverlayState {
  paletteOpen: boolean;
  helpOpen: boolean;
  jobsOpen: boolean;
  setPalette: (open: boolean) => void;
  setHelp: (open: boolean) => void;
  setJobs: (open: boolean) => void;
}

export const useOverlayStore = create<OverlayState>()((set) => ({
  paletteOpen: false,
  helpOpen: false,
  jobsOpen: false,
  setPalette: (paletteOpen) => set({ paletteOpen }),
  setHelp: (helpOpen) => set({ helpOpen }),
  setJobs: (jobsOpen) => set({ jobsOpen }),
}));
export const overlayStore = useOverlayStore;

interface OutputActionState {
  run: (() => void) | null;
  set: (run: (() => void) | null) => void;
}

export const useOutputActionStore = create<OutputActionState>()((set) => ({
  run: null,
  set: (run) => set({ run }),
}));
export const outputActionStore = useOutputActionStore;

export const MAX_FINISHED = 50;

interface JobsState {
  active: JobInfo[];
  finished: JobRecord[];
  watched: ReadonlySet<string>;
  unseenFailures: number;
  setActive: (active: JobInfo[]) => void;
  addFinished: (record: JobRecord) => void;
  watch: (jobId: string) => void;
  unwatch: (jobId: string) => void;
  markSeen: () => void;
}

export const useJobsStore = create<JobsState>()((set, get) => ({
  active: [],
  finished: [],
  watched: new Set<string>(),
  unseenFailures: 0,
  setActive: (active) => set({ active: Array.isArray(active) ? active : [] }),
  addFinished: (record) => {
    const { finished, unseenFailures } = get();
    const rest = finished.filter((r) => r.info.id !== record.info.id);
    set({
      finished: [record, ...rest].slice(0, MAX_FINISHED),
      unseenFailures: unseenFailures + (record.outcome === "failed" ? 1 : 0),
    });
  },
  watch: (jobId) => set({ watched: new Set(get().watched).add(jobId) }),
  unwatch: (jobId) => {
    const next = new Set(get().watched);
    next.delete(jobId);
    set({ watched: next });
  },
  markSeen: () => set({ unseenFailures: 0 }),
}));
export const jobsStore = useJobsStore;

interface DropState {
  serial: number;
  handles: FileHandleInfo[];
  push: (handles: FileHandleInfo[]) => void;
}

export const useDropStore = create<DropState>()((set, get) => ({
  serial: 0,
  handles: [],
  push: (handles) => set({ serial: get().serial + 1, handles: Array.isArray(handles) ? handles : [] }),
}));
export const dropStore = useDropStore;

interface UpdateState {
  available: UpdateCheckResult | null;
  set: (available: UpdateCheckResult | null) => void;
}

export const useUpdateStore = create<UpdateState>()((set) => ({
  available: null,
  set: (available) => set({ available }),
}));
export const updateStore = useUpdateStore;

interface CloseRequestState {
  pending: JobInfo[] | null;
  set: (pending: JobInfo[] | null) => void;
}

export const useCloseRequestStore = create<CloseRequestState>()((set) => ({
  pending: null,
  set: (pending) => set({ pending }),
}));
export const closeRequestStore = useCloseRequestStore;

// A page that reports a job's end itself watches it, which keeps the global toast quiet.
export function watchJob(jobId: string, ms = 5000): void {
  jobsStore.getState().watch(jobId);
  setTimeout(() => jobsStore.getState().unwatch(jobId), ms);
}

export type JobsLamp = "idle" | "running" | "attention" | "failed";

export function jobsLamp(active: readonly JobInfo[], unseenFailures: number): JobsLamp {
  if (active.some((j) => j.needsAttention)) return "attention";
  if (unseenFailures > 0) return "failed";
  if (active.length > 0) return "running";
  return "idle";
}
