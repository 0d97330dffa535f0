import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import {
  ProjectDocumentSession,
  type DocumentIo,
  type DocumentKey,
  type DocumentLoadState,
  type DocumentProblem,
  type ProjectDocument,
  type ReadDocument,
} from "./projectDocument";
import { useProjectDocument } from "./useProjectDocument";

interface Content {
  texts: Record<string, string>;
}

const A: DocumentKey = { projectId: "p1", relPath: "Social/a.social.json" };
const B: DocumentKey = { projectId: "p1", relPath: "Social/b.social.json" };

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Reads answer only when the test settles them; writes are recorded.
function fakeIo() {
  const reads = new Map<string, ReturnType<typeof deferred<ReadDocument | null>>>();
  const writes: { key: DocumentKey; document: ProjectDocument }[] = [];
  // The version each write built on; a write answers the next version.
  const bases: (string | null | undefined)[] = [];
  let refuse: unknown = null;
  const io: DocumentIo = {
    read(key) {
      const d = deferred<ReadDocument | null>();
      reads.set(key.relPath, d);
      return d.promise;
    },
    async write(key, document, base) {
      bases.push(base);
      if (refuse) {
        const e = refuse;
        refuse = null;
        throw e;
      }
      writes.push({ key, document });
      return { relPath: key.relPath, version: `w${writes.length}` };
    },
  };
  const refuseNextWrite = (e: unknown) => {
    refuse = e;
  };
  const found = (key: DocumentKey, data: Content, version?: string) =>
    reads.get(key.relPath)!.resolve({ schemaVersion: 1, module: "social", data, version });
  const missing = (key: DocumentKey) => reads.get(key.relPath)!.resolve(null);
  const failed = (key: DocumentKey, error: unknown = { kind: "io" }) => reads.get(key.relPath)!.reject(error);
  return { io, reads, writes, bases, found, missing, failed, refuseNextWrite };
}

const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("ProjectDocumentSession", () => {
  it("never writes before the read has settled, and a file found wins over earlier edits", async () => {
    const f = fakeIo();
    const loaded: Content[] = [];
    const s = new ProjectDocumentSession<Content>({ module: "social", io: f.io, onLoaded: (d) => void loaded.push(d as Content) });
    s.open(A);
    s.change({ texts: {} });
    await vi.advanceTimersByTimeAsync(5000);
    expect(f.writes).toEqual([]);
    f.found(A, { texts: { titel: "Gespeichert" } });
    await settle();
    await vi.advanceTimersByTimeAsync(5000);
    expect(f.writes).toEqual([]);
    expect(loaded).toEqual([{ texts: { titel: "Gespeichert" } }]);
  });

  it("writes edits made during the read once the file is missing", async () => {
    const f = fakeIo();
    const s = new ProjectDocumentSession<Content>({ module: "social", io: f.io });
    s.open(A);
    s.change({ texts: { titel: "Neu" } });
    await vi.advanceTimersByTimeAsync(1500);
    expect(f.writes).toEqual([]);
    f.missing(A);
    await settle();
    expect(f.writes).toEqual([
      { key: A, document: { schemaVersion: 1, module: "social", data: { texts: { titel: "Neu" } } } },
    ]);
  });

  it("waits the delay after the last change and skips writing back what was read", async () => {
    const f = fakeIo();
    const s = new ProjectDocumentSession<Content>({ module: "social", io: f.io });
    s.open(A);
    f.found(A, { texts: { titel: "x" } });
    await settle();
    s.change({ texts: { titel: "x" } });
    await vi.advanceTimersByTimeAsync(2000);
    expect(f.writes).toEqual([]);
    s.change({ texts: { titel: "xy" } });
    await vi.advanceTimersByTimeAsync(600);
    s.change({ texts: { titel: "xyz" } });
    await vi.advanceTimersByTimeAsync(600);
    expect(f.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(400);
    expect(f.writes.map((w) => w.document.data)).toEqual([{ texts: { titel: "xyz" } }]);
  });

  it("writes the pending edit to its own file when switching, and ignores the old file's late read", async () => {
    const f = fakeIo();
    const loaded: [Content, string][] = [];
    const s = new ProjectDocumentSession<Content>({
      module: "social",
      io: f.io,
      onLoaded: (d, k) => void loaded.push([d as Content, k.relPath]),
    });
    s.open(A);
    const readA = f.reads.get(A.relPath)!;
    s.open(B);
    readA.resolve({ schemaVersion: 1, module: "social", data: { texts: { titel: "alt" } } });
    f.missing(B);
    await settle();
    expect(loaded).toEqual([]);
    s.change({ texts: { titel: "für B" } });
    s.open(A);
    await settle();
    expect(f.writes).toEqual([
      { key: B, document: { schemaVersion: 1, module: "social", data: { texts: { titel: "für B" } } } },
    ]);
  });

  it("writes the editor's state as document data and skips the state taken from the file", async () => {
    const f = fakeIo();
    const s = new ProjectDocumentSession<Content>({
      module: "social",
      io: f.io,
      onLoaded: (d) => ({ texts: (d as { texts: Record<string, string> }).texts }),
      toData: (c) => ({ ...c, colorOverrides: { background: "#000" } }),
    });
    s.open(A);
    f.reads.get(A.relPath)!.resolve({ schemaVersion: 1, module: "social", data: { texts: { t: "x" }, exportFormat: "png" } });
    await settle();
    s.change({ texts: { t: "x" } });
    await vi.advanceTimersByTimeAsync(2000);
    expect(f.writes).toEqual([]);
    s.change({ texts: { t: "y" } });
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.writes.map((w) => w.document.data)).toEqual([{ texts: { t: "y" }, colorOverrides: { background: "#000" } }]);
  });

  it("builds the written data when the change is made, not when a switch writes it", async () => {
    const f = fakeIo();
    let template = "a";
    const s = new ProjectDocumentSession<Content>({ module: "social", io: f.io, toData: (c) => ({ ...c, templateId: template }) });
    s.open(A);
    f.missing(A);
    await settle();
    s.change({ texts: { titel: "für A" } });
    template = "b";
    s.open(B);
    await settle();
    expect(f.writes.map((w) => [w.key.relPath, w.document.data])).toEqual([
      [A.relPath, { texts: { titel: "für A" }, templateId: "a" }],
    ]);
  });

  it("writes the pending edit when closed", async () => {
    const f = fakeIo();
    const s = new ProjectDocumentSession<Content>({ module: "social", io: f.io });
    s.open(A);
    f.missing(A);
    await settle();
    s.change({ texts: { titel: "zuletzt" } });
    await s.dispose();
    expect(f.writes.map((w) => [w.key.relPath, w.document.data])).toEqual([
      [A.relPath, { texts: { titel: "zuletzt" } }],
    ]);
  });

  it("ignores a failed write and a document of the other module", async () => {
    const loaded: Content[] = [];
    const io: DocumentIo = {
      read: async () => ({ schemaVersion: 1, module: "mockup", data: { templateId: "t" } }),
      write: async () => {
        throw { kind: "io" };
      },
    };
    const s = new ProjectDocumentSession<Content>({ module: "social", io, onLoaded: (d) => void loaded.push(d as Content) });
    s.open(A);
    await settle();
    s.change({ texts: { titel: "a" } });
    await expect(s.dispose()).resolves.toBeUndefined();
    expect(loaded).toEqual([]);
  });
});


// What a session told its editor.
function watched(f: ReturnType<typeof fakeIo>) {
  const told = { loaded: [] as unknown[], states: [] as DocumentLoadState[], problems: [] as (DocumentProblem | null)[], moved: [] as string[] };
  const s = new ProjectDocumentSession<Content>({
    module: "social",
    io: f.io,
    onLoaded: (d) => void told.loaded.push(d),
    onState: (st) => void told.states.push(st),
    onProblem: (p) => void told.problems.push(p),
    onMoved: (from, to) => void told.moved.push(`${from.relPath} -> ${to.relPath}`),
  });
  return { s, told };
}

describe("a document the session cannot read", () => {
  // The core's refusals of a file that is there: none of them is a missing file.
  const refusals = [
    ["a newer version's", { kind: "invalidInput", field: "relPath", reason: "Dokumentversion wird nicht unterstützt" }],
    ["a damaged", { kind: "invalidInput", field: "relPath", reason: "Dokument nicht lesbar: kein gültiges JSON" }],
    ["a too large", { kind: "invalidInput", field: "relPath", reason: "Das Dokument ist größer als 1 MB" }],
    ["another module's", { kind: "invalidInput", field: "relPath", reason: "Das Dokument gehört zu einem anderen Modul" }],
    ["an unreadable", { kind: "permissionDenied", path: "~/Projekte/a.social.json" }],
    ["a failing disk's", { kind: "io", op: "read", path: null, message: "Ein-/Ausgabefehler" }],
  ] as const;

  it.each(refusals)("is never written: %s file, with the reason told", async (_, error) => {
    const f = fakeIo();
    const { s, told } = watched(f);
    s.open(A);
    s.change({ texts: { titel: "vor dem Lesen" } });
    f.failed(A, error);
    await settle();
    s.change({ texts: { titel: "danach" } });
    await vi.advanceTimersByTimeAsync(5000);
    await s.dispose();
    expect(f.writes).toEqual([]);
    expect(told.states.at(-1)).toBe("unreadable");
    expect(told.problems.at(-1)).toEqual({ kind: "unreadable", key: A, error });
  });

  it("is left for a new document under a free name, which gets what the editor holds", async () => {
    const f = fakeIo();
    const { s, told } = watched(f);
    s.open(A);
    f.failed(A, { kind: "invalidInput", field: "relPath", reason: "Dokumentversion wird nicht unterstützt" });
    await settle();
    const done = s.saveAsNew({ texts: { titel: "Neu" } });
    await settle();
    // "-2" is taken (by a file that does not read either), "-3" is free.
    f.failed({ ...A, relPath: "Social/a-2.social.json" }, { kind: "io" });
    await settle();
    f.missing({ ...A, relPath: "Social/a-3.social.json" });
    await done;
    expect(f.writes).toEqual([
      { key: { ...A, relPath: "Social/a-3.social.json" }, document: { schemaVersion: 1, module: "social", data: { texts: { titel: "Neu" } } } },
    ]);
    expect(f.bases).toEqual([null]);
    expect(told.moved).toEqual(["Social/a.social.json -> Social/a-3.social.json"]);
    expect(told.problems.at(-1)).toBeNull();
    expect(s.current).toEqual({ ...A, relPath: "Social/a-3.social.json" });
    // The next edit builds on the new file's version.
    s.change({ texts: { titel: "Neuer" } });
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.bases).toEqual([null, "w1"]);
  });
});

describe("a save", () => {
  it("names the version it builds on: none for a missing file, then each write's", async () => {
    const f = fakeIo();
    const s = new ProjectDocumentSession<Content>({ module: "social", io: f.io });
    s.open(A);
    f.missing(A);
    await settle();
    s.change({ texts: { titel: "a" } });
    await vi.advanceTimersByTimeAsync(1000);
    s.change({ texts: { titel: "ab" } });
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.bases).toEqual([null, "w1"]);
    s.open(B);
    f.found(B, { texts: { titel: "b" } }, "gelesen");
    await settle();
    s.change({ texts: { titel: "bc" } });
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.bases).toEqual([null, "w1", "gelesen"]);
  });

  it("refused for a colleague's newer save loads that one, says so, and keeps the edit for a new name", async () => {
    const f = fakeIo();
    const { s, told } = watched(f);
    s.open(A);
    f.found(A, { texts: { titel: "alt" } }, "v1");
    await settle();
    f.refuseNextWrite({ kind: "invalidInput", field: "baseVersion", reason: "Das Dokument wurde inzwischen anderswo gespeichert" });
    s.change({ texts: { titel: "meins" } });
    await vi.advanceTimersByTimeAsync(1000);
    f.found(A, { texts: { titel: "von der Kollegin" } }, "v2");
    await settle();
    expect(f.writes).toEqual([]);
    expect(told.loaded).toEqual([{ texts: { titel: "alt" } }, { texts: { titel: "von der Kollegin" } }]);
    expect(told.problems.at(-1)).toEqual({ kind: "changed", key: A });
    // What the editor now shows is the colleague's: it is not written back.
    s.change({ texts: { titel: "von der Kollegin" } });
    await vi.advanceTimersByTimeAsync(2000);
    expect(f.writes).toEqual([]);

    const done = s.saveAsNew({ texts: { titel: "von der Kollegin" } });
    await settle();
    f.missing({ ...A, relPath: "Social/a-2.social.json" });
    await done;
    expect(f.writes.map((w) => [w.key.relPath, w.document.data])).toEqual([["Social/a-2.social.json", { texts: { titel: "meins" } }]]);
    expect(f.bases).toEqual(["v1", null]);
    // The editor shows the edit again, now in its own file.
    expect(told.loaded.at(-1)).toEqual({ texts: { titel: "meins" } });
    expect(A.relPath).toBe("Social/a.social.json");
  });

  it("refused and read again as the same file builds the next edit on the colleague's version", async () => {
    const f = fakeIo();
    const s = new ProjectDocumentSession<Content>({ module: "social", io: f.io });
    s.open(A);
    f.found(A, { texts: { titel: "alt" } }, "v1");
    await settle();
    f.refuseNextWrite({ kind: "invalidInput", field: "baseVersion", reason: "x" });
    s.change({ texts: { titel: "meins" } });
    await vi.advanceTimersByTimeAsync(1000);
    f.found(A, { texts: { titel: "neu" } }, "v2");
    await settle();
    s.change({ texts: { titel: "noch einmal meins" } });
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.bases).toEqual(["v1", "v2"]);
    expect(f.writes.map((w) => w.document.data)).toEqual([{ texts: { titel: "noch einmal meins" } }]);
  });
});

function Editor(props: { io: DocumentIo; docKey: DocumentKey; data: Content }) {
  useProjectDocument({ module: "social", key: props.docKey, data: props.data, io: props.io });
  return null;
}

describe("useProjectDocument", () => {
  it("saves nothing of the state found at opening and flushes the last edit on unmount", async () => {
    const f = fakeIo();
    const start = { texts: {} };
    const view = render(<Editor io={f.io} docKey={A} data={start} />);
    for (const d of f.reads.values()) d.resolve(null);
    await settle();
    await vi.advanceTimersByTimeAsync(3000);
    expect(f.writes).toEqual([]);
    view.rerender(<Editor io={f.io} docKey={A} data={{ texts: { titel: "Hallo" } }} />);
    view.unmount();
    await settle();
    expect(f.writes.map((w) => [w.key.relPath, w.document.data])).toEqual([
      [A.relPath, { texts: { titel: "Hallo" } }],
    ]);
  });

  it("binds an edit made together with a switch to the new file", async () => {
    const f = fakeIo();
    const view = render(<Editor io={f.io} docKey={A} data={{ texts: {} }} />);
    f.missing(A);
    await settle();
    view.rerender(<Editor io={f.io} docKey={B} data={{ texts: { titel: "B" } }} />);
    f.missing(B);
    await settle();
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.writes.map((w) => w.key.relPath)).toEqual([B.relPath]);
  });
});
