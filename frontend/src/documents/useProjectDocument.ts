// The React side of a project document session: opens the file of `key`, feeds
// every change of `data` after the first into it, and writes what is pending
// when the editor closes. A file the session moved away from (to a new
// document under a free name) stands for the new one while `key` names it.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  ProjectDocumentSession,
  type DocumentIo,
  type DocumentKey,
  type DocumentLoadState,
  type DocumentModule,
  type DocumentProblem,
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

export interface ProjectDocumentView {
  state: DocumentLoadState;
  // What the editor has to tell about the open file, or null.
  problem: DocumentProblem | null;
  // A new document beside the open one, under a free name, with what the
  // editor holds (or the edit a colleague's save kept out).
  saveAsNew: () => void;
  dismiss: () => void;
}

const keyText = (key: DocumentKey | null) => (key ? `${key.projectId}\u0000${key.relPath}` : null);

// The state is that of the file of `key`: right after a switch it is "loading"
// until the new file's read has settled, never the previous file's state.
export function useProjectDocument<D>(options: UseProjectDocumentOptions<D>): ProjectDocumentView {
  const [state, setState] = useState<{ key: string | null; state: DocumentLoadState }>({ key: null, state: "none" });
  const [problem, setProblem] = useState<DocumentProblem | null>(null);
  const latest = useRef(options);
  latest.current = options;
  const session = useRef<ProjectDocumentSession<D> | null>(null);
  const lastData = useRef<{ data: D } | null>(null);
  const moved = useRef<{ from: string; to: DocumentKey } | null>(null);
  const [, setMoves] = useState(0);

  const given = options.key;
  const effective = given && moved.current && keyText(given) === moved.current.from ? moved.current.to : given;

  useEffect(() => {
    const s = new ProjectDocumentSession<D>({
      module: latest.current.module,
      delayMs: latest.current.delayMs,
      io: latest.current.io,
      onLoaded: (data, key) => latest.current.onLoaded?.(data, key),
      toData: (state) => (latest.current.toData ? latest.current.toData(state) : state),
      onSaved: (key, answer) => latest.current.onSaved?.(key, answer),
      onState: (st) => setState({ key: keyText(s.current), state: st }),
      onProblem: setProblem,
      onMoved: (from, to) => {
        moved.current = { from: keyText(from)!, to };
        setMoves((n) => n + 1);
      },
    });
    session.current = s;
    lastData.current = { data: latest.current.data };
    s.open(latest.current.key);
    return () => {
      session.current = null;
      void s.dispose();
    };
  }, []);

  const projectId = effective?.projectId ?? null;
  const relPath = effective?.relPath ?? null;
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

  const saveAsNew = useCallback(() => void session.current?.saveAsNew(latest.current.data), []);
  const dismiss = useCallback(() => session.current?.dismiss(), []);

  const now = projectId !== null && relPath !== null ? `${projectId}\u0000${relPath}` : null;
  const shownProblem = problem && keyText(problem.key) === now ? problem : null;
  if (now === null) return { state: "none", problem: null, saveAsNew, dismiss };
  return { state: state.key === now ? state.state : "loading", problem: shownProblem, saveAsNew, dismiss };
}
