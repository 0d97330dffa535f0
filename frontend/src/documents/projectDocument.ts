// One editor's project document: read once per (project, file), written back a
// while after the last change. A pending write belongs to the file it was made
// for: switching to another file or closing the editor writes it at once, and no
// write goes out before the file's read has settled, so a slow read can never be
// overtaken by a write of the editor's empty start state.
//
// Every write names the version of the file it was built on (what was read or
// last written, or that no file was there), so that the core writes nothing
// over a colleague's newer save; a file that could not be read is never
// written at all.
import { callCommand } from "../ipc/client";
import { toAppError, type AppError } from "../ipc/errors";

export type DocumentModule = "mockup" | "social";

export interface ProjectDocument<D = unknown> {
  schemaVersion: 1;
  module: DocumentModule;
  data: D;
}

// A document as read: with the version of its file.
export interface ReadDocument<D = unknown> extends ProjectDocument<D> {
  version?: string;
}

export interface DocumentKey {
  projectId: string;
  relPath: string;
}

export interface DocumentIo {
  // Null when the file does not exist yet; a failure when it cannot be read.
  read(key: DocumentKey): Promise<ReadDocument | null>;
  // `base`: the version the write builds on, null for a file that was not there.
  write(key: DocumentKey, document: ProjectDocument, base: string | null | undefined): Promise<unknown>;
}

export const commandDocumentIo: DocumentIo = {
  read: (key) => callCommand<ReadDocument | null>("project_read_document", { req: { ...key } }),
  write: (key, document, base) =>
    callCommand("project_write_document", { req: { ...key, document, ...(base === undefined ? {} : { baseVersion: base }) } }),
};

export type DocumentLoadState = "none" | "loading" | "loaded" | "absent" | "unreadable";

// What the editor has to tell about the open file.
export type DocumentProblem =
  // The file is there but could not be read; it is left as it is.
  | { kind: "unreadable"; key: DocumentKey; error: AppError }
  // Someone else saved the file meanwhile; their version is now shown.
  | { kind: "changed"; key: DocumentKey };

export interface ProjectDocumentOptions<D> {
  module: DocumentModule;
  delayMs?: number;
  io?: DocumentIo;
  // A document of this editor's module was read for the file now open. The
  // editor may answer the state it takes from it, so that this state is not
  // written back as if it were a change.
  onLoaded?: (data: unknown, key: DocumentKey) => D | void;
  // The document's data for an editor state, built when the change is made (so
  // it names the file it was made for); the state itself when not given.
  toData?: (state: D) => unknown;
  onSaved?: (key: DocumentKey, answer: unknown) => void;
  onState?: (state: DocumentLoadState) => void;
  onProblem?: (problem: DocumentProblem | null) => void;
  // The session moved from `from` to a file of a free name.
  onMoved?: (from: DocumentKey, to: DocumentKey) => void;
}

export const SAVE_DELAY_MS = 1000;
// Names tried for a new document beside the open one ("-2" up to this).
const FREE_NAME_TRIES = 50;

function sameKey(a: DocumentKey | null, b: DocumentKey | null): boolean {
  return a === b || (!!a && !!b && a.projectId === b.projectId && a.relPath === b.relPath);
}

// The refusal of a write whose base is no longer what lies on disk.
function isChanged(error: AppError): boolean {
  return error.kind === "invalidInput" && error.field === "baseVersion";
}

// "Mockups/motiv.mockup.json" with n = 2 is "Mockups/motiv-2.mockup.json".
export function numberedPath(relPath: string, n: number): string {
  const match = /^(.*?)(\.(?:mockup|social)\.json)$/i.exec(relPath);
  return match ? `${match[1]}-${n}${match[2]}` : `${relPath}-${n}`;
}

interface Edit<D> {
  data: D;
  payload: unknown;
}

interface Pending<D> extends Edit<D> {
  key: DocumentKey;
  timer: ReturnType<typeof setTimeout> | null;
  // Made while the read of its file was still running.
  beforeRead: boolean;
  due: boolean;
}

interface ReadState {
  key: DocumentKey;
  settled: Promise<void>;
  done: boolean;
  found: boolean;
  // The file's version as last read or written: null when there was none,
  // undefined when not known.
  base: string | null | undefined;
  // The file could not be read: nothing is written to it.
  unreadable: boolean;
}

export class ProjectDocumentSession<D> {
  private key: DocumentKey | null = null;
  private read: ReadState | null = null;
  private pending: Pending<D> | null = null;
  // The edit a colleague's save kept from being written.
  private refused: Edit<D> | null = null;
  // What the file holds as far as this session knows, to skip writing it back.
  private stored: string | null = null;
  private writes: Promise<void> = Promise.resolve();
  private disposed = false;
  private readonly delayMs: number;
  private readonly io: DocumentIo;

  constructor(private readonly options: ProjectDocumentOptions<D>) {
    this.delayMs = options.delayMs ?? SAVE_DELAY_MS;
    this.io = options.io ?? commandDocumentIo;
  }

  get current(): DocumentKey | null {
    return this.key;
  }

  // Opens another file (or none); the previous file's pending write goes out now.
  open(key: DocumentKey | null): void {
    if (this.disposed || sameKey(key, this.key)) return;
    void this.flush();
    this.key = key ? { ...key } : null;
    this.stored = null;
    this.refused = null;
    this.options.onProblem?.(null);
    if (!key) {
      this.read = null;
      this.options.onState?.("none");
      return;
    }
    const state: ReadState = {
      key: this.key!,
      settled: Promise.resolve(),
      done: false,
      found: false,
      base: undefined,
      unreadable: false,
    };
    this.read = state;
    this.options.onState?.("loading");
    state.settled = this.io.read(state.key).then(
      (doc) => {
        state.done = true;
        this.take(state, doc);
      },
      (e) => {
        state.done = true;
        this.refuse(state, e);
      },
    );
    void state.settled.then(() => this.afterRead(state));
  }

  // Records the editor's new state for the open file; written after the delay.
  change(data: D): void {
    if (this.disposed || !this.key) return;
    const text = JSON.stringify(data);
    if (this.pending && this.pending.timer) clearTimeout(this.pending.timer);
    if (text === this.stored) {
      this.pending = null;
      return;
    }
    const readRunning = !!this.read && sameKey(this.read.key, this.key) && !this.read.done;
    const pending: Pending<D> = {
      key: this.key,
      data,
      payload: this.options.toData ? this.options.toData(data) : data,
      timer: null,
      beforeRead: readRunning || (this.pending?.beforeRead ?? false),
      due: false,
    };
    pending.timer = setTimeout(() => {
      pending.timer = null;
      pending.due = true;
      if (this.pending === pending) void this.flush();
    }, this.delayMs);
    this.pending = pending;
  }

  // Writes the pending state now (once its file's read has settled).
  flush(): Promise<void> {
    const pending = this.pending;
    if (!pending) return this.writes;
    this.pending = null;
    if (pending.timer) clearTimeout(pending.timer);
    const read = this.read && sameKey(this.read.key, pending.key) ? this.read : null;
    const job = async () => {
      if (!read) return;
      if (!read.done) await read.settled;
      // A file that turned out to exist wins over edits made before it was read in.
      if (pending.beforeRead && read.found) return;
      if (read.unreadable) return;
      await this.write(read, pending);
    };
    this.writes = this.writes.then(job, job);
    return this.writes;
  }

  // Moves to a new document beside the open one, under the first free name,
  // and saves into it the edit a colleague's save kept out (else `data`, the
  // editor's state). The file left stays as it is.
  saveAsNew(data: D | null | undefined): Promise<void> {
    const from = this.read;
    if (this.disposed || !from) return this.writes;
    const kept = this.refused;
    const edit: Edit<D> | null =
      kept ??
      (data === null || data === undefined
        ? null
        : { data, payload: this.options.toData ? this.options.toData(data) : data });
    if (this.pending && this.pending.timer) clearTimeout(this.pending.timer);
    this.pending = null;
    const job = async () => {
      for (let n = 2; n <= FREE_NAME_TRIES; n++) {
        if (this.read !== from || this.disposed) return;
        const key = { projectId: from.key.projectId, relPath: numberedPath(from.key.relPath, n) };
        let free: boolean;
        try {
          free = (await this.io.read(key)) === null;
        } catch {
          free = false;
        }
        if (!free) continue;
        if (this.read !== from || this.disposed) return;
        const state: ReadState = {
          key,
          settled: Promise.resolve(),
          done: true,
          found: false,
          base: null,
          unreadable: false,
        };
        if (edit) {
          try {
            this.remember(state, await this.io.write(key, this.documentOf(edit.payload), null));
          } catch (e) {
            // Taken meanwhile: the next name.
            if (isChanged(toAppError(e))) continue;
            return;
          }
        }
        if (this.read !== from || this.disposed) return;
        this.key = key;
        this.read = state;
        this.refused = null;
        this.stored = edit ? JSON.stringify(edit.data) : null;
        this.options.onMoved?.(from.key, key);
        // The editor shows the colleague's version: it takes back the edit now saved.
        if (kept) {
          const taken = this.options.onLoaded?.(kept.payload, key);
          if (taken !== undefined) this.stored = JSON.stringify(taken);
        }
        this.options.onProblem?.(null);
        this.options.onState?.(state.found ? "loaded" : "absent");
        return;
      }
    };
    this.writes = this.writes.then(job, job);
    return this.writes;
  }

  // The notice about the open file has been read.
  dismiss(): void {
    if (this.read && !this.read.unreadable) this.options.onProblem?.(null);
  }

  // Closes the session; a pending write still goes out.
  dispose(): Promise<void> {
    const done = this.flush();
    this.disposed = true;
    return done;
  }

  private documentOf(payload: unknown): ProjectDocument {
    return { schemaVersion: 1, module: this.options.module, data: payload };
  }

  private remember(state: ReadState, answer: unknown): void {
    const version = (answer as { version?: unknown } | null)?.version;
    state.found = true;
    state.base = typeof version === "string" ? version : undefined;
  }

  private async write(read: ReadState, pending: Pending<D>): Promise<void> {
    try {
      const answer = await this.io.write(pending.key, this.documentOf(pending.payload), read.base);
      this.remember(read, answer);
      if (this.read === read) this.stored = JSON.stringify(pending.data);
      if (!this.disposed) this.options.onSaved?.(pending.key, answer);
    } catch (e) {
      // A save refused because the file is no longer what was read: what is
      // there now is read in and shown. Other failures leave the file as it was.
      const error = toAppError(e);
      if (!isChanged(error) && !(error.kind === "invalidInput" && error.field === "relPath")) return;
      let doc: ReadDocument | null;
      try {
        doc = await this.io.read(read.key);
      } catch (again) {
        this.refuse(read, again);
        return;
      }
      if (this.read !== read || this.disposed) {
        read.base = doc ? doc.version : null;
        return;
      }
      // The file is gone: the edit makes it anew.
      if (!doc) {
        read.base = null;
        read.found = false;
        await this.write(read, pending);
        return;
      }
      this.refused = { data: pending.data, payload: pending.payload };
      this.take(read, doc);
      this.options.onProblem?.({ kind: "changed", key: read.key });
    }
  }

  // A document (or none) read for `state`'s file.
  private take(state: ReadState, doc: ReadDocument | null): void {
    if (doc && doc.module !== this.options.module) {
      this.refuse(state, { kind: "invalidInput", field: "relPath", reason: "Das Dokument gehört zu einem anderen Modul" });
      return;
    }
    state.found = !!doc;
    state.base = doc ? doc.version : null;
    if (this.read !== state || this.disposed) return;
    if (doc) {
      this.stored = JSON.stringify(doc.data);
      const taken = this.options.onLoaded?.(doc.data, state.key);
      if (taken !== undefined) this.stored = JSON.stringify(taken);
    }
    this.options.onState?.(doc ? "loaded" : "absent");
  }

  // The file of `state` is there but could not be read: it is never written.
  private refuse(state: ReadState, e: unknown): void {
    state.unreadable = true;
    state.found = true;
    if (this.read !== state || this.disposed) return;
    if (this.pending && sameKey(this.pending.key, state.key)) {
      if (this.pending.timer) clearTimeout(this.pending.timer);
      this.pending = null;
    }
    this.options.onState?.("unreadable");
    this.options.onProblem?.({ kind: "unreadable", key: state.key, error: toAppError(e) });
  }

  private afterRead(state: ReadState): void {
    const pending = this.pending;
    if (!pending || this.read !== state || !sameKey(pending.key, state.key)) return;
    if (pending.beforeRead && state.found) {
      if (pending.timer) clearTimeout(pending.timer);
      this.pending = null;
      return;
    }
    if (pending.due) void this.flush();
  }
}
