import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { ProjectDocumentSession, type DocumentIo, type DocumentKey, type ProjectDocument } from "./projectDocument";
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
  const reads = new Map<string, ReturnType<typeof deferred<ProjectDocument | null>>>();
  const writes: { key: DocumentKey; document: ProjectDocument }[] = [];
  const io: DocumentIo = {
    read(key) {
      const d = deferred<ProjectDocument | null>();
      reads.set(key.relPath, d);
      return d.promise;
    },
    async write(key, document) {
      writes.push({ key, document });
      return { relPath: key.relPath };
    },
  };
  const found = (key: DocumentKey, data: Content) =>
    reads.get(key.relPath)!.resolve({ schemaVersion: 1, module: "social", data });
  const missing = (key: DocumentKey) => reads.get(key.relPath)!.resolve(null);
  const failed = (key: DocumentKey) => reads.get(key.relPath)!.reject({ kind: "io" });
  return { io, reads, writes, found, missing, failed };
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

  it.each(["missing", "failed"] as const)("writes edits made during the read once the file is %s", async (how) => {
    const f = fakeIo();
    const s = new ProjectDocumentSession<Content>({ module: "social", io: f.io });
    s.open(A);
    s.change({ texts: { titel: "Neu" } });
    await vi.advanceTimersByTimeAsync(1500);
    expect(f.writes).toEqual([]);
    f[how](A);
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

function Editor(props: { io: DocumentIo; docKey: DocumentKey; data: Content }) {
  useProjectDocument({ module: "social", key: props.docKey, data: props.data, io: props.io });
  return null;
}

describe("useProjectDocument", () => {
  it("saves nothing of the state found at opening and flushes the last edit on unmount", async () => {
    const f = fakeIo();
    const start = { texts: {} };
    const view = render(<Editor io={f.io} docKey={A} data={start} />);
    for (const d of f.reads.values()) d.reject({ kind: "notFound" });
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
