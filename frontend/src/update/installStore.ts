// The application update's install, kept beside the window rather than in the
// section: an install asked for while jobs run must still start when they have
// ended, wherever the user is by then.
import { useEffect } from "react";
import { create } from "zustand";
import { callCommand, createChannel } from "../ipc/client";
import { describeAppError, toAppError, type ErrorDescription } from "../ipc/errors";
import { jobsStore, useJobsStore } from "../stores/stores";
import { jobsToWaitFor, progressOf, type UpdateProgressMessage } from "./logic";

export type InstallError = { kind: "signature" } | { kind: "replace" } | { kind: "busy"; description: ErrorDescription };

interface UpdateInstallState {
  // Asked for while jobs ran: starts once they are done.
  armed: boolean;
  // A request is out; a second one would only be refused.
  installing: boolean;
  // 0..1, or null when none is shown (before an install, or its length is unknown).
  progress: number | null;
  error: InstallError | null;
  clearError: () => void;
}

export const useUpdateInstallStore = create<UpdateInstallState>()((set) => ({
  armed: false,
  installing: false,
  progress: null,
  error: null,
  clearError: () => set({ error: null }),
}));
export const updateInstallStore = useUpdateInstallStore;

export async function runUpdateInstall(): Promise<void> {
  const store = updateInstallStore;
  if (store.getState().installing) return;
  store.setState({ installing: true, armed: false, progress: 0, error: null });
  let last: number | null = 0;
  const channel = createChannel<UpdateProgressMessage>((m) => {
    if (m?.type !== "progress") return;
    last = progressOf(m);
    store.setState({ progress: last });
  });
  try {
    await callCommand("app_update_install", { onEvent: channel });
    store.setState({ installing: false, progress: last === 1 ? 1 : null });
  } catch (raw) {
    const error = toAppError(raw);
    const shown: InstallError =
      error.kind === "signatureInvalid"
        ? { kind: "signature" }
        : error.kind === "busy"
          ? { kind: "busy", description: describeAppError(error) }
          : { kind: "replace" };
    store.setState({ installing: false, progress: last === 1 ? 1 : null, error: shown });
  }
}

// Installs now, or once the running jobs have ended.
export function requestUpdateInstall(): void {
  const state = updateInstallStore.getState();
  if (state.installing || state.armed) return;
  if (jobsToWaitFor(jobsStore.getState().active).length > 0) {
    updateInstallStore.setState({ armed: true, error: null });
  } else {
    void runUpdateInstall();
  }
}

// Mounted once by the shell: starts an armed install when the last job ends.
export function useArmedUpdateInstall(): void {
  const armed = useUpdateInstallStore((s) => s.armed);
  const waiting = useJobsStore((s) => jobsToWaitFor(s.active).length > 0);
  useEffect(() => {
    if (armed && !waiting) void runUpdateInstall();
  }, [armed, waiting]);
}
