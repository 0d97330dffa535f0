// The React side of a project document session: opens the file of `key`, feeds
// every change of `data` after the first into it, and writes what is pending
// when the editor closes.
import { useEffect, useRef, useState } from "react";
import {
  ProjectDocumentSession,
  type DocumentIo,
  type DocumentKey,
  type DocumentLoadState,
  type DocumentModule,
} from "./projectDocument";

export interface UseProjectDocumentOptions<D> {
  module: DocumentModule;
  key: DocumentKey | null;
  data: D;
  onLoaded?: (data: unknown, key: DocumentKey) => D | void;
  toData?: (state: D) => unknown;
  onSaved?: (key: DocumentKey, answer: unknown) => void;
  delayMs?: number;
  io?: DocumentIo;
}

const keyText = (key: DocumentKey | null) => (key ? `${key.projectId}\u0000${key.relPath}` : null);

// The state is that of the file of `key`: right after a switch it is "loading"
// until the new file's read has settled, never the previous file's state.
export function useProjectDocument<D>(options: UseProjectDocumentOptions<D>): DocumentLoadState {
  const [state, setState] = useState<{ key: string | null; state: DocumentLoadState }>({ key: null, state: "none" });
  const latest = useRef(options);
  latest.current = options;
  const session = useRef<ProjectDocumentSession<D> | null>(null);
  const lastData = useRef<{ data: D } | null>(null);

  useEffect(() => {
    const s = new ProjectDocumentSession<D>({
      module: latest.current.module,
      delayMs: latest.current.delayMs,
      io: latest.current.io,
      onLoaded: (data, key) => latest.current.onLoaded?.(data, key),
      toData: (state) => (latest.current.toData ? latest.current.toData(state) : state),
      onSaved: (key, answer) => latest.current.onSaved?.(key, answer),
      onState: (st) => setState({ key: keyText(s.current), state: st }),
    });
    session.current = s;
    lastData.current = { data: latest.current.data };
    s.open(latest.current.key);
    return () => {
      session.current = null;
      void s.dispose();
    };
  }, []);

  const projectId = options.key?.projectId ?? null;
  const relPath = options.key?.relPath ?? null;
  // One effect for both, so a change made together with a switch belongs to the new file.
  useEffect(() => {
    const s = session.current;
    if (!s) return;
    s.open(projectId !== null && relPath !== null ? { projectId, relPath } : null);
    const seen = lastData.current;
    if (!seen || !Object.is(seen.data, options.data)) {
      lastData.current = { data: options.data };
      if (seen) s.change(options.data);
    }
  }, [projectId, relPath, options.data]);

  const now = projectId !== null && relPath !== null ? `${projectId}\u0000${relPath}` : null;
  if (now === null) return "none";
  return state.key === now ? state.state : "loading";
}
