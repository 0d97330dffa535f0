// The one install dialog of the window: pages put requests here, the dialog does the rest.
import { create } from "zustand";

export interface InstallRequest {
  programId: string;
  version?: string;
  modelId?: string;
}

interface InstallDialogState {
  request: InstallRequest | null;
  queue: InstallRequest[];
  open: (request: InstallRequest) => void;
  openQueue: (requests: InstallRequest[]) => void;
  close: () => void;
}

export const useInstallDialogStore = create<InstallDialogState>()((set, get) => ({
  request: null,
  queue: [],
  open: (request) => set({ request, queue: [] }),
  openQueue: (requests) => set({ request: requests[0] ?? null, queue: requests.slice(1) }),
  close: () => {
    const [next, ...rest] = get().queue;
    set({ request: next ?? null, queue: rest });
  },
}));
export const installDialogStore = useInstallDialogStore;

// Each request gets a fresh dialog: this key changes with every field.
export function requestKey(r: InstallRequest): string {
  return [r.programId, r.version ?? "", r.modelId ?? ""].join(":");
}
