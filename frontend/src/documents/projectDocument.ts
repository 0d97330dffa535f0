// One editor's project document: read once per (project, file), written back a
// while after the last change. A pending write belongs to the file it was made
// for: switching to another file or closing the editor writes it at once, and no
// write goes out before the file's read has settled, so a slow read can never be
// overtaken by a write of the editor's empty start state.
import { callCommand } from "../ipc/client";

export type DocumentModule = "mockup" | "social";

export interface ProjectDocument<D = unknown> {
  schemaVersion: 1;
  module: DocumentModule;
  data: D;
}

export interface DocumentKey {
  projectId: string;
  relPath: string;
}

export interface DocumentIo {
  // Null (or a failure) when the file does not exist yet.
  read(key: DocumentKey): Promise<ProjectDocument | null>;
  write(key: DocumentKey, document: ProjectDocument): Promise<unknown>;
}

export const commandDocumentIo: DocumentIo = {
  read: (key) => callCommand<ProjectDocument | null>("project_read_document", { req: { ...key } }),
  write: (key, document) => callCommand("project_write_document", { req: { ...key, document } }),
};

export type DocumentLoadState = "none" | "loading" | "loaded" | "absent";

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
}

export const SAVE_DELAY_MS = 1000;

function sameKey(a: DocumentKey | null, b: DocumentKey | null): boolean {
  return a === b || (!!a && !!b && a.projectId === b.projectId && a.relPath === b.relPath);
}

interface Pending<D> {
  key: DocumentKey;
  data: D;
  payload: unknown;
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
}

export class ProjectDocumentSession<D> {
  private key: DocumentKey | null = null;
  private read: ReadState | null = null;
  private pending: Pending<D> | null = null;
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
    if (!key) {
      this.read = null;
      this.options.onState?.("none");
      return;
    }
    const state: ReadState = { key: this.key!, settled: Promise.resolve(), done: false, found: false };
    this.read = state;
    this.options.onState?.("loading");
    state.settled = this.io.read(state.key).then(
      (doc) => {
        state.found = !!doc;
        state.done = true;
        if (this.read !== state || this.disposed) return;
        if (doc && doc.module === this.options.module) {
          this.stored = JSON.stringify(doc.data);
          const taken = this.options.onLoaded?.(doc.data, state.key);
          if (taken !== undefined) this.stored = JSON.stringify(taken);
        }
        this.options.onState?.(doc ? "loaded" : "absent");
      },
      () => {
        state.done = true;
        if (this.read === state && !this.disposed) this.options.onState?.("absent");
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
      if (read && !read.done) await read.settled;
      // A file that turned out to exist wins over edits made before it was read in.
      if (pending.beforeRead && read?.found) return;
      const document: ProjectDocument = { schemaVersion: 1, module: this.options.module, data: pending.payload };
      try {
        const answer = await this.io.write(pending.key, document);
        if (sameKey(this.key, pending.key)) this.stored = JSON.stringify(pending.data);
        if (!this.disposed) this.options.onSaved?.(pending.key, answer);
      } catch {
        // A background write that fails leaves the file as it was.
      }
    };
    this.writes = this.writes.then(job, job);
    return this.writes;
  }

  // Closes the session; a pending write still goes out.
  dispose(): Promise<void> {
    const done = this.flush();
    this.disposed = true;
    return done;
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
