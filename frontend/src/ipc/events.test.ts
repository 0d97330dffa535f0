import { beforeEach, describe, expect, it } from "vitest";
import { closeRequestStore, dropStore, jobsStore, toastStore, updateStore } from "../stores/stores";
import { installFakeBridge } from "../test/fakeBridge";
import { listenBroadcastEvents } from "./events";
import { callCommand, callExportSaveImage } from "./client";
import { commandKey, createQueryClient } from "./query";
import type { JobRecord } from "./types";
import { job, record } from "../test/fixtures";

beforeEach(() => {
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
  closeRequestStore.getState().set(null);
  updateStore.getState().set(null);
});

describe("listenBroadcastEvents", () => {
  it("subscribes all nine events and undoes them", async () => {
    const fake = installFakeBridge();
    const undo = await listenBroadcastEvents(createQueryClient());
    expect([...fake.listeners.keys()].sort()).toEqual(
      [
        "app:closeRequested",
        "catalog:updated",
        "files:dropped",
        "jobs:changed",
        "library:changed",
        "programs:changed",
        "projects:changed",
        "printcheck:fileChanged",
        "update:available",
      ].sort(),
    );
    undo();
    expect([...fake.listeners.values()].every((s) => s.size === 0)).toBe(true);
  });

  it("jobs:changed fills the store and toasts by outcome unless watched or cancelled", async () => {
    const fake = installFakeBridge();
    await listenBroadcastEvents(createQueryClient());
    const cases: { finished: JobRecord; watched?: boolean; toast: string | null; kind?: string }[] = [
      { finished: record("a", "succeeded"), toast: "Krita a: fertig.", kind: "info" },
      { finished: record("b", "failed"), toast: "Krita b: gescheitert. Details unter Aufträge.", kind: "error" },
      { finished: record("c", "cancelled"), toast: null },
      { finished: record("d", "failed"), watched: true, toast: null },
    ];
    for (const c of cases) {
      for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
      if (c.watched) jobsStore.getState().watch(c.finished.info.id);
      fake.emit("jobs:changed", { active: [job("z")], finished: c.finished });
      const toasts = toastStore.getState().toasts;
      if (c.toast === null) expect(toasts).toHaveLength(0);
      else expect(toasts.map((t) => [t.kind, t.text])).toEqual([[c.kind, c.toast]]);
    }
    const s = jobsStore.getState();
    expect(s.active.map((j) => j.id)).toEqual(["z"]);
    expect(s.finished.map((r) => r.info.id)).toEqual(["d", "c", "b", "a"]);
    // The watched failure raises no toast but still counts.
    expect(s.unseenFailures).toBe(2);
  });

  it("an undone setup's toast names the program whose pack it is, as the pages do", async () => {
    const fake = installFakeBridge();
    const client = createQueryClient();
    client.setQueryData(commandKey("programs_list"), {
      programs: [
        { id: "krita", name: "Krita", installations: [], setup: { packId: "krita", scopes: [] } },
        { id: "inkscape", name: "Inkscape", installations: [], setup: { packId: "veltro-inkscape", scopes: [] } },
      ],
    });
    await listenBroadcastEvents(client);
    const undone = (id: string, subject: string, outcome: JobRecord["outcome"]): JobRecord => ({
      info: job(id, { kind: "setupUndo", subject }),
      finishedAt: "x",
      outcome,
    });
    const cases: [JobRecord, string][] = [
      [undone("u1", "krita", "succeeded"), "Krita: fertig."],
      [undone("u2", "veltro-inkscape", "failed"), "Inkscape: gescheitert. Details unter Aufträge."],
      // A pack no listed program has keeps its id.
      [undone("u3", "fonts", "succeeded"), "fonts: fertig."],
      // Other jobs name their subject as they came.
      [{ info: job("p1", { kind: "printExport", subject: "krita" }), finishedAt: "x", outcome: "succeeded" }, "krita: fertig."],
    ];
    for (const [finished, toast] of cases) {
      for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
      fake.emit("jobs:changed", { active: [], finished });
      expect(toastStore.getState().toasts.map((t) => t.text)).toEqual([toast]);
    }
  });

  it("a library read to its end takes away the toasts saying the shared folder is out of reach", async () => {
    const fake = installFakeBridge();
    await listenBroadcastEvents(createQueryClient());
    const away = { kind: "error", text: "~/Geteilt ist noch nicht erreichbar.", topic: "libraryAway" } as const;
    const scan = (id: string, outcome: JobRecord["outcome"]): JobRecord => ({
      info: job(id, { kind: "libraryScan", subject: "Bibliothek" }),
      finishedAt: "x",
      outcome,
    });
    const texts = () => toastStore.getState().toasts.map((t) => t.text);
    toastStore.getState().push(away);
    toastStore.getState().push({ kind: "error", text: "Etwas anderes." });
    // Another job's end, a failed or a cancelled read leave the folder's state as it was
    // (watched, so that their own toasts do not push the others out).
    jobsStore.getState().watch("a");
    jobsStore.getState().watch("s1");
    fake.emit("jobs:changed", { active: [], finished: record("a", "succeeded") });
    fake.emit("jobs:changed", { active: [], finished: scan("s1", "failed") });
    fake.emit("jobs:changed", { active: [], finished: scan("s2", "cancelled") });
    expect(texts()).toContain(away.text);
    fake.emit("jobs:changed", { active: [], finished: scan("s3", "succeeded") });
    expect(texts()).not.toContain(away.text);
    expect(texts()).toContain("Etwas anderes.");
  });

  it("a failed library read's toast goes once a later read of the folder succeeds", async () => {
    const fake = installFakeBridge();
    await listenBroadcastEvents(createQueryClient());
    const scan = (id: string, outcome: JobRecord["outcome"]): JobRecord => ({
      info: job(id, { kind: "libraryScan", subject: "~/Geteilt" }),
      finishedAt: "x",
      outcome,
    });
    const texts = () => toastStore.getState().toasts.map((t) => t.text);
    fake.emit("jobs:changed", { active: [], finished: record("i", "failed") });
    fake.emit("jobs:changed", { active: [], finished: scan("s1", "failed") });
    expect(texts()).toEqual(["Krita i: gescheitert. Details unter Aufträge.", "~/Geteilt: gescheitert. Details unter Aufträge."]);
    fake.emit("jobs:changed", { active: [], finished: scan("s2", "succeeded") });
    // Another job's failure stays; the read's failure is over.
    expect(texts()).toEqual(["Krita i: gescheitert. Details unter Aufträge.", "~/Geteilt: fertig."]);
  });

  it("jobs:changed wins over a jobs_active answer that lands after it", async () => {
    let answer!: (jobs: unknown) => void;
    const fake = installFakeBridge({ jobs_active: () => new Promise((resolve) => (answer = resolve)) });
    const client = createQueryClient();
    await listenBroadcastEvents(client);
    const key = commandKey("jobs_active");
    const stale = client.fetchQuery({ queryKey: key, queryFn: () => callCommand("jobs_active") }).catch(() => null);
    await Promise.resolve();
    fake.emit("jobs:changed", { active: [job("z")], finished: null });
    answer([]);
    await stale;
    await new Promise((r) => setTimeout(r, 0));
    expect((client.getQueryData(key) as { id: string }[]).map((j) => j.id)).toEqual(["z"]);
    expect(jobsStore.getState().active.map((j) => j.id)).toEqual(["z"]);
  });

  it("fills the drop, update and close stores", async () => {
    const fake = installFakeBridge();
    await listenBroadcastEvents(createQueryClient());
    const handle = { id: "h", name: "a.png", displayPath: "~\\a.png", mime: "image/png", size: 1, source: "drop" };
    fake.emit("files:dropped", { handles: [handle], position: { x: 1, y: 2 } });
    fake.emit("files:dropped", { handles: [handle] });
    expect(dropStore.getState().serial).toBe(2);
    expect(dropStore.getState().handles).toEqual([handle]);
    const upd = { available: true, currentVersion: "1.0.0", version: "1.1.0", checkedAt: "x" };
    fake.emit("update:available", upd);
    expect(updateStore.getState().available).toEqual(upd);
    fake.emit("app:closeRequested", { activeJobs: [job("q")] });
    expect(closeRequestStore.getState().pending?.map((j) => j.id)).toEqual(["q"]);
  });

  it("a failing handler does not break the others", async () => {
    const fake = installFakeBridge();
    await listenBroadcastEvents(createQueryClient());
    const error = console.error;
    console.error = () => {};
    try {
      fake.emit("jobs:changed", { active: [], finished: { info: null } });
      fake.emit("jobs:changed", { active: [job("ok")] });
    } finally {
      console.error = error;
    }
    expect(jobsStore.getState().active.map((j) => j.id)).toEqual(["ok"]);
  });
});

describe("callCommand", () => {
  it("sends the argument object or an empty one", async () => {
    const fake = installFakeBridge({ jobs_active: () => [], job_cancel: () => true });
    await callCommand("jobs_active");
    await callCommand("job_cancel", { req: { jobId: "x" } });
    expect(fake.calls).toEqual([
      { cmd: "jobs_active", args: {} },
      { cmd: "job_cancel", args: { req: { jobId: "x" } } },
    ]);
  });

  it("rejects with the normalised error and records it when asked", async () => {
    installFakeBridge({
      program_launch: () => {
        throw { kind: "launchFailed", reason: "weg" };
      },
    });
    const list: unknown[] = [];
    window.__VELTRO_IPC_ERRORS__ = list;
    await expect(callCommand("program_launch", { req: { programId: "krita" } })).rejects.toEqual({
      kind: "launchFailed",
      reason: "weg",
    });
    await expect(callCommand("nope")).rejects.toEqual({
      kind: "internal",
      message: "Command nope not found",
      correlationId: "unbekannt",
    });
    expect(list).toEqual([
      { cmd: "program_launch", error: { kind: "launchFailed", reason: "weg" } },
      { cmd: "nope", error: { kind: "internal", message: "Command nope not found", correlationId: "unbekannt" } },
    ]);
  });

  it("without the shell every call fails as internal", async () => {
    await expect(callCommand("app_info")).rejects.toMatchObject({ kind: "internal", correlationId: "unbekannt" });
  });

  it("export_save_image sends the metadata URI-encoded", async () => {
    const fake = installFakeBridge({ export_save_image: () => ({ id: "f" }) });
    const bytes = new Uint8Array([1, 2, 3]);
    const meta = { fileName: "Größe 1.png", format: "png" as const, destination: { kind: "library" } };
    await expect(callExportSaveImage(bytes, meta)).resolves.toEqual({ id: "f" });
    const call = fake.calls[0]!;
    expect(call.args?.bytes).toBe(bytes);
    expect(decodeURIComponent(call.args?.meta as string)).toBe(JSON.stringify(meta));
    expect(call.args?.meta).not.toMatch(/[ ö{]/);
  });
});
