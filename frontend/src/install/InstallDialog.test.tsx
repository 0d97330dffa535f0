import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { createQueryClient } from "../ipc/query";
import { TipProvider } from "../controls/Button";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { installation, plan, program, programsList, SHA } from "../test/programFixtures";
import { jobsStore, toastStore } from "../stores/stores";
import { InstallDialogHost } from "./InstallDialog";
import { installDialogStore } from "./store";
import { freshRecord, applyEvent, phaseRows, sizeLine } from "./progress";
import type { InstallPlan } from "./types";
import { currentLocation } from "../shell/router";
import { component, conflict, setupPlan, setupRecord } from "../test/setupFixtures";

function bridge(extra: Record<string, Handler> = {}): FakeBridge {
  return installFakeBridge({
    programs_list: () => programsList([program("krita", { latest: { ...program("krita").latest!, version: "5.2.6" } })]),
    install_preview: () => plan(),
    ...extra,
  });
}

function renderHost() {
  const client = createQueryClient();
  const spy = vi.spyOn(client, "invalidateQueries");
  render(
    <QueryClientProvider client={client}>
      <TipProvider>
        <InstallDialogHost />
      </TipProvider>
    </QueryClientProvider>,
  );
  return spy;
}

function channelOf(fake: FakeBridge, cmd = "install_start") {
  const call = fake.calls.find((c) => c.cmd === cmd)!;
  const id = (call.args!.onEvent as { __veltroChannel: number }).__veltroChannel;
  return (m: unknown) => act(() => fake.channels.get(id)!(m));
}

const dialog = () => screen.getByTestId("install-dialog");
const title = () => within(dialog()).getByRole("heading", { level: 2 }).textContent;

beforeEach(() => {
  installDialogStore.setState({ request: null, queue: [] });
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
});

describe("install dialog, program variant", () => {
  it("shows the plan, starts with the consent, follows the channel and ends in the done view", async () => {
    let settle: (v: unknown) => void = () => {};
    const fake = bridge({
      install_start: () => new Promise((r) => (settle = r)),
      program_launch: () => ({}),
    });
    const invalidate = renderHost();
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    await screen.findByTestId("install-review");
    expect(title()).toBe("Krita installieren");
    const review = screen.getByTestId("install-review");
    expect(within(review).getByText("5.2.6 · stabil · erschienen 20.02.2025")).toBeTruthy();
    expect(within(review).getByText("100 MB laden · 200 MB auf dem Datenträger · frei auf C: 20 GB")).toBeTruthy();
    expect(within(review).getByText("SHA-256 0123 4567 … 89ab cdef")).toBeTruthy();
    expect(
      screen.getByText(
        "Veltro Studio lädt genau diese Datei aus dieser Quelle, vergleicht die Prüfsumme und installiert nur, wenn sie stimmt.",
      ),
    ).toBeTruthy();

    fireEvent.keyDown(dialog(), { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "install_start")).toBe(true));
    const req = fake.calls.find((c) => c.cmd === "install_start")!.args!.req as Record<string, unknown>;
    const consent = req.consent as Record<string, string>;
    expect(req.planId).toBe("plan-1");
    expect({ ...consent, acceptedAt: "" }).toEqual({
      planId: "plan-1",
      sha256: SHA,
      licenseSpdx: "GPL-3.0-or-later",
      targetDir: "C:\\Programme\\Veltro\\krita\\5.2.6",
      acceptedAt: "",
    });
    expect(consent.acceptedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    // Running: no way out by Esc or a close icon; cancel waits for the job id.
    expect(within(dialog()).queryByRole("button", { name: "Schließen" })).toBeNull();
    fireEvent.keyDown(dialog(), { key: "Escape" });
    expect(installDialogStore.getState().request).not.toBeNull();
    expect((screen.getByTestId("install-cancel") as HTMLButtonElement).disabled).toBe(true);

    const send = channelOf(fake);
    send({ type: "started", jobId: "job-1", totalBytes: 100 * 1048576 });
    expect(jobsStore.getState().watched.has("job-1")).toBe(true);
    expect((screen.getByTestId("install-cancel") as HTMLButtonElement).disabled).toBe(false);
    send({ type: "phase", phase: "download" });
    send({ type: "downloadProgress", downloadedBytes: 50 * 1048576, totalBytes: 100 * 1048576, bytesPerSecond: 1048576 });
    const phases = () => screen.getByTestId("install-phases");
    expect(within(phases()).getByText("50 / 100 MB · 1 MB/s")).toBeTruthy();
    send({ type: "phase", phase: "verifyChecksum" });
    expect(within(phases()).getByText("SHA-256 wird verglichen")).toBeTruthy();
    send({ type: "verified", sha256: SHA, signatureChecked: false });
    send({ type: "phase", phase: "extract" });
    send({ type: "extractProgress", entriesDone: 3, entriesTotal: null, bytesWritten: 10 });
    expect(within(phases()).getByText("Prüfsumme stimmt")).toBeTruthy();
    expect(within(phases()).getByText("entpackt 3 Dateien")).toBeTruthy();
    send({ type: "extractProgress", entriesDone: 3, entriesTotal: 4, bytesWritten: 10 });
    expect(within(phases()).getByText("entpackt 3 von 4 Dateien")).toBeTruthy();
    const marks = Array.from(phases().querySelectorAll("li")).map((li) => li.getAttribute("data-mark"));
    expect(marks).toEqual(["done", "done", "running"]);

    await act(async () => settle(installation("veltro:krita:5.2.6", { version: "5.2.6" })));
    await screen.findByTestId("install-done");
    expect(title()).toBe("Krita 5.2.6 installiert");
    expect(invalidate).toHaveBeenCalledWith({ queryKey: ["programs_list"] });
    fireEvent.click(screen.getByRole("button", { name: /Krita starten/ }));
    await waitFor(() =>
      expect(fake.calls.find((c) => c.cmd === "program_launch")?.args).toEqual({ req: { programId: "krita" } }),
    );
    expect(installDialogStore.getState().request).toBeNull();
  });

  it("says in the plan that a folder of the target's name is there and will not be replaced", async () => {
    bridge({
      install_preview: () =>
        plan({ notes: [{ kind: "targetFolderExists", dir: "~/Software/krita/5.2.6" }], replaces: null }),
    });
    renderHost();
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    const review = await screen.findByTestId("install-review");
    expect(
      within(review).getByText(
        "Ein Ordner ~/Software/krita/5.2.6 ist schon da und wurde nicht von Studio installiert. Er wird nicht ersetzt: Benenne ihn um oder wähle einen anderen Programmordner, sonst startet die Installation nicht.",
      ),
    ).toBeTruthy();
  });

  it("shows only the newest plan when reloads overlap, and nothing once closed", async () => {
    const answers: ((p: InstallPlan) => void)[] = [];
    const chosen: (() => void)[] = [];
    bridge({
      install_preview: () => new Promise<InstallPlan>((r) => answers.push(r)),
      settings_choose_dir: () => new Promise<null>((r) => chosen.push(() => r(null))),
    });
    const at = (dir: string) => plan({ target: { ...plan().target, dir } });
    renderHost();
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    await waitFor(() => expect(answers).toHaveLength(1));
    await act(async () => answers[0]!(plan()));
    // Two folder choices in a row: two previews in flight, the newer answers first.
    fireEvent.click(await screen.findByTestId("install-change-target"));
    fireEvent.click(screen.getByTestId("install-change-target"));
    await act(async () => {
      chosen[0]!();
      chosen[1]!();
    });
    await waitFor(() => expect(answers).toHaveLength(3));
    await act(async () => answers[2]!(at("E:\\Neuer")));
    await act(async () => answers[1]!(at("D:\\Alt")));
    expect(screen.getByText(/E:\\Neuer/)).toBeTruthy();
    expect(screen.queryByText(/D:\\Alt/)).toBeNull();

    fireEvent.click(screen.getByTestId("install-change-target"));
    await act(async () => chosen[2]!());
    await waitFor(() => expect(answers).toHaveLength(4));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Abbrechen" }));
    await act(async () => answers[3]!(at("F:\\Spaet")));
    expect(installDialogStore.getState().request).toBeNull();
    expect(screen.queryByTestId("install-dialog")).toBeNull();
  });

  it("says under the download row that the download failed and when the next attempt comes", async () => {
    const fake = bridge({ install_start: () => new Promise(() => {}) });
    renderHost();
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    fireEvent.click(await screen.findByTestId("install-start"));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "install_start")).toBe(true));
    const send = channelOf(fake);
    send({ type: "started", jobId: "job-r", totalBytes: 100 * 1048576 });
    send({ type: "phase", phase: "download" });
    const row = () => screen.getByTestId("install-phases").querySelector('[data-phase="download"]') as HTMLElement;
    // The live region is there before anything fails, empty, so the retry is announced.
    const line = within(row()).getByRole("status");
    expect(line.textContent).toBe("");
    send({
      type: "retrying",
      attempt: 2,
      maxAttempts: 4,
      delayMs: 4000,
      reason: "HTTP-Status 503 von download.kde.org",
    });
    expect(within(row()).getByRole("status").textContent).toBe(
      "Download gestört: HTTP-Status 503 von download.kde.org. Versuch 2 von 4 folgt nach 4 s Pause.",
    );
    expect(within(row()).getByText("0 / 100 MB")).toBeTruthy();
    send({ type: "downloadProgress", downloadedBytes: 2 * 1048576, totalBytes: 100 * 1048576, bytesPerSecond: 0 });
    expect(within(row()).getByRole("status").textContent).toBe("Versuch 2 von 4");
    expect(within(row()).getByText("2 / 100 MB")).toBeTruthy();
    send({ type: "phase", phase: "verifyChecksum" });
    expect(within(row()).queryByRole("status")).toBeNull();
  });

  it("cancels through the job and shows the cancelled view with its retry", async () => {
    let fail: (e: unknown) => void = () => {};
    const fake = bridge({
      install_start: () => new Promise((_, rej) => (fail = rej)),
      job_cancel: () => true,
    });
    renderHost();
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    fireEvent.click(await screen.findByTestId("install-start"));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "install_start")).toBe(true));
    channelOf(fake)({ type: "started", jobId: "job-2", totalBytes: 5 });
    fireEvent.click(screen.getByTestId("install-cancel"));
    expect(screen.getByTestId("install-cancel").textContent).toBe("bricht ab …");
    expect(fake.calls.find((c) => c.cmd === "job_cancel")?.args).toEqual({ req: { jobId: "job-2" } });
    await act(async () => fail({ kind: "cancelled" }));
    const error = await screen.findByTestId("install-error");
    expect(within(error).getByText("Abgebrochen.")).toBeTruthy();
    expect(within(error).getByText("Teildateien wurden gelöscht. Installiert wurde nichts.")).toBeTruthy();
    expect(screen.getByTestId("install-retry").textContent).toBe("Erneut starten");
    // Ctrl+Enter reloads the plan for this kind.
    const previews = fake.calls.filter((c) => c.cmd === "install_preview").length;
    fireEvent.keyDown(dialog(), { key: "Enter", ctrlKey: true });
    await screen.findByTestId("install-review");
    expect(fake.calls.filter((c) => c.cmd === "install_preview")).toHaveLength(previews + 1);
  });

  it("keeps a run sent to the background going and still refreshes the list when it ends", async () => {
    let settle: (v: unknown) => void = () => {};
    const fake = bridge({ install_start: () => new Promise((r) => (settle = r)) });
    const invalidate = renderHost();
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    fireEvent.click(await screen.findByTestId("install-start"));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "install_start")).toBe(true));
    channelOf(fake)({ type: "started", jobId: "job-3", totalBytes: 5 });
    fireEvent.click(screen.getByTestId("install-background"));
    expect(installDialogStore.getState().request).toBeNull();
    expect(fake.calls.some((c) => c.cmd === "job_cancel")).toBe(false);
    // Late messages and the answer touch no dialog; the job stays watched, so no toast.
    channelOf(fake)({ type: "phase", phase: "extract" });
    expect(jobsStore.getState().watched.has("job-3")).toBe(true);
    await act(async () => settle(installation("veltro:krita:5.2.6")));
    expect(invalidate).toHaveBeenCalledWith({ queryKey: ["programs_list"] });
    expect(screen.queryByTestId("install-dialog")).toBeNull();
  });

  const errors: { name: string; error: unknown; progress?: boolean; title: string; retry: string; reloadsOnKey: boolean }[] = [
    {
      name: "checksum mismatch",
      error: { kind: "checksumMismatch", file: "k.tar.xz", expected: SHA, actual: SHA.slice(0, 60) + "ffff" },
      title: "Prüfsumme stimmt nicht. Die Datei wurde verworfen.",
      retry: "Erneut laden und prüfen",
      reloadsOnKey: true,
    },
    {
      name: "network after some bytes",
      error: { kind: "network", host: "download.kde.org", retryable: true },
      progress: true,
      title: "Verbindung zu download.kde.org abgebrochen bei 50 von 100 MB.",
      retry: "Jetzt erneut",
      reloadsOnKey: true,
    },
    {
      name: "network before any byte",
      error: { kind: "network", host: "download.kde.org", retryable: true },
      title: "Verbindung zu download.kde.org abgebrochen.",
      retry: "Jetzt erneut",
      reloadsOnKey: true,
    },
    {
      // Offline: no connection was ever made, so none broke off.
      name: "a name that did not resolve",
      error: {
        kind: "network",
        host: "download.kde.org",
        message: "Der Server ließ sich nicht finden (keine Verbindung?)",
        retryable: true,
      },
      title: "download.kde.org: Der Server ließ sich nicht finden (keine Verbindung?)",
      retry: "Jetzt erneut",
      reloadsOnKey: true,
    },
    {
      name: "a break after some bytes, whatever the last try said",
      error: {
        kind: "network",
        host: "download.kde.org",
        message: "Der Server ließ sich nicht finden (keine Verbindung?)",
        retryable: true,
      },
      progress: true,
      title: "Verbindung zu download.kde.org abgebrochen bei 50 von 100 MB.",
      retry: "Jetzt erneut",
      reloadsOnKey: true,
    },
    {
      name: "disk full",
      error: { kind: "diskFull", path: "C:\\Programme", neededBytes: 3 * 1073741824, availableBytes: 1073741824 },
      title: "Auf C: fehlen 2 GB.",
      retry: "Anderen Zielordner",
      reloadsOnKey: false,
    },
    {
      name: "program still open",
      error: { kind: "busy", reason: "programRunning" },
      title: "Krita ist noch geöffnet.",
      retry: "Erneut prüfen",
      reloadsOnKey: true,
    },
    {
      name: "plan expired",
      error: { kind: "planExpired" },
      title: "Die Übersicht vor dem Laden ist abgelaufen.",
      retry: "Neu anzeigen",
      reloadsOnKey: true,
    },
    {
      name: "anything else",
      error: { kind: "archiveInvalid", reason: "Kaputt." },
      title: "Das Archiv ist beschädigt",
      retry: "Erneut versuchen",
      reloadsOnKey: false,
    },
  ];
  it.each(errors)("shows $name in German with its retry", async ({ error, progress, title: want, retry, reloadsOnKey }) => {
    let fail: (e: unknown) => void = () => {};
    const fake = bridge({ install_start: () => new Promise((_, rej) => (fail = rej)) });
    renderHost();
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    fireEvent.click(await screen.findByTestId("install-start"));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "install_start")).toBe(true));
    if (progress) {
      channelOf(fake)({ type: "downloadProgress", downloadedBytes: 50 * 1048576, totalBytes: 100 * 1048576, bytesPerSecond: 0 });
    }
    await act(async () => fail(error));
    const view = await screen.findByTestId("install-error");
    expect(within(view).getByText(want)).toBeTruthy();
    expect(screen.getByTestId("install-retry").textContent).toBe(retry);
    expect(title()).toBe("Krita installieren");
    const previews = fake.calls.filter((c) => c.cmd === "install_preview").length;
    fireEvent.keyDown(dialog(), { key: "Enter", ctrlKey: true });
    await act(async () => {});
    expect(fake.calls.filter((c) => c.cmd === "install_preview")).toHaveLength(previews + (reloadsOnKey ? 1 : 0));
  });

  it("marks the differing groups of a checksum mismatch and copies the details", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const actual = SHA.slice(0, 60) + "ffff";
    bridge({ install_start: () => Promise.reject({ kind: "checksumMismatch", file: "k.tar.xz", expected: SHA, actual }) });
    renderHost();
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    fireEvent.click(await screen.findByTestId("install-start"));
    await screen.findByText("1 von 16 Blöcken weicht ab.");
    expect(document.querySelectorAll(".hash-cell.is-diff")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Details kopieren" }));
    await waitFor(() => expect(toastStore.getState().toasts.map((t) => t.text)).toEqual(["Details kopiert"]));
    expect(writeText).toHaveBeenCalledWith(
      `Krita: Prüfsumme falsch\nDatei: k.tar.xz\nErwartet: ${SHA}\nBerechnet: ${actual}`,
    );
  });

  it("titles an update by its plan, and opens queued requests one after the other", async () => {
    bridge({
      install_preview: (a) => {
        const id = (a!.req as { programId: string }).programId;
        return id === "krita" ? plan({ replaces: installation("old", { version: "5.2.3" }) }) : plan({ programId: id, programName: "Inkscape" });
      },
    });
    renderHost();
    act(() => installDialogStore.getState().openQueue([{ programId: "krita", version: "5.2.6" }, { programId: "inkscape" }]));
    await screen.findByTestId("install-review");
    expect(title()).toBe("Krita aktualisieren");
    expect(screen.getByTestId("install-start").textContent).toContain("Laden und aktualisieren");
    expect(screen.getByText("Ersetzt Krita 5.2.3. Dein Einrichtungsstand bleibt erhalten und wird danach abgeglichen.")).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole("button", { name: "Abbrechen" }));
    await waitFor(() => expect(title()).toBe("Inkscape installieren"));
  });
});

describe("install dialog, setup after the install", () => {
  const installed = installation("veltro:krita:5.2.6", { version: "5.2.6" });
  const withPack = program("krita", {
    installations: [installed],
    setup: {
      packId: "krita-veltro",
      scopes: [{ scopeId: "scope-k", scopeKind: "userProfile", installationIds: [installed.id], status: "notApplied" }],
    },
  });
  const clean = setupPlan({ packId: "krita-veltro", components: [component("palette")] });
  const conflicting = setupPlan({
    packId: "krita-veltro",
    components: [component("keys", { status: "userModified" })],
    conflicts: [conflict("c", "keys")],
  });

  function setupBridge(stored: boolean, preview: () => unknown, apply: Handler = () => setupRecord({ components: ["palette"] })) {
    return bridge({
      programs_list: () => programsList([withPack]),
      settings_get: () => ({ onboarding: { status: "done", step: 0, selectedPrograms: [], applySetup: stored } }),
      install_start: () => installed,
      setup_preview: preview,
      setup_apply: apply,
      program_launch: () => ({}),
    });
  }

  async function install(untick = false) {
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    await screen.findByTestId("install-review");
    const box = await screen.findByRole("checkbox", { name: "Mit Veltro-Paletten, Schriften und Vorlagen einrichten" });
    await waitFor(() => expect((box as HTMLInputElement).checked).toBe(true));
    if (untick) fireEvent.click(box);
    fireEvent.click(screen.getByTestId("install-start"));
    return screen.findByTestId("install-done");
  }

  const setupRow = () => screen.getByTestId("install-phases").querySelector('[data-phase="setup"]');

  it("applies the default setup and counts its components", async () => {
    const fake = setupBridge(true, () => clean);
    renderHost();
    await install();
    expect(fake.calls.find((c) => c.cmd === "setup_apply")!.args!.req).toEqual({
      planId: "sp-1",
      components: ["palette"],
      resolutions: {},
    });
    expect(setupRow()?.textContent).toContain("1 Baustein angewendet");
  });

  it.each([
    ["a conflict in the plan", () => conflicting, undefined, 0],
    [
      "a failed apply",
      () => clean,
      () => {
        throw { kind: "busy", reason: "setupRunning" };
      },
      1,
    ],
  ])("leaves the decision to the user after %s", async (_name, preview, apply, applies) => {
    const fake = setupBridge(true, preview, apply);
    renderHost();
    const done = await install();
    expect(setupRow()?.textContent).toContain("Die Einrichtung braucht deine Entscheidung zu geänderten Dateien.");
    expect(fake.calls.filter((c) => c.cmd === "setup_apply")).toHaveLength(applies);
    fireEvent.click(within(done).getByRole("button", { name: "Einrichtung ansehen" }));
    expect(installDialogStore.getState().request).toBeNull();
    expect(currentLocation()).toEqual({ pathname: "/programme/krita", search: "?tab=einrichtung" });
  });

  it("skips the setup when the box is unticked", async () => {
    const fake = setupBridge(true, () => clean);
    renderHost();
    await install(true);
    expect(fake.calls.some((c) => c.cmd.startsWith("setup_"))).toBe(false);
    expect(setupRow()).toBeNull();
  });

  it("starts unticked when the stored preference says so", async () => {
    setupBridge(false, () => clean);
    renderHost();
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    const box = await screen.findByRole("checkbox", { name: "Mit Veltro-Paletten, Schriften und Vorlagen einrichten" });
    await waitFor(() => expect((box as HTMLInputElement).checked).toBe(false));
  });
});

describe("install dialog without a download for this system", () => {
  it("says why and offers no retry that cannot succeed", async () => {
    const fake = bridge({
      install_preview: () => {
        throw { kind: "unsupportedPlatform" };
      },
    });
    renderHost();
    act(() => installDialogStore.getState().open({ programId: "krita" }));
    const view = await screen.findByTestId("install-error");
    expect(within(view).getByText("Für dieses System nicht verfügbar")).toBeTruthy();
    expect(screen.queryByTestId("install-retry")).toBeNull();
    fireEvent.keyDown(dialog(), { key: "Enter", ctrlKey: true });
    await act(async () => {});
    expect(fake.calls.filter((c) => c.cmd === "install_preview")).toHaveLength(1);
  });
});

describe("install dialog, model variant", () => {
  it("goes from loading to the generic error: the model method is not available", async () => {
    const fake = bridge({
      bgremove_model_preview: () => {
        throw { kind: "notFound", entity: "artifact", id: "u2net" };
      },
    });
    renderHost();
    act(() => installDialogStore.getState().open({ programId: "u2net", modelId: "u2net" }));
    const view = await screen.findByTestId("install-error");
    expect(within(view).getByText("Eintrag nicht gefunden")).toBeTruthy();
    expect(screen.getByTestId("install-retry").textContent).toBe("Erneut versuchen");
    expect(fake.calls.map((c) => c.cmd)).toEqual(["bgremove_model_preview"]);
    expect(fake.calls[0]!.args).toEqual({ req: { modelId: "u2net" } });
  });
});

describe("phases and size line", () => {
  it("shows the total as unknown until a message names it, and a zero total as 0 B", () => {
    const r = freshRecord(plan(), false);
    applyEvent(r, { type: "started", jobId: "j" });
    const first = phaseRows(r, false)[0]!;
    expect(first).toMatchObject({ mark: "running", detail: "0 / —", bar: 0 });
    applyEvent(r, { type: "downloadProgress", downloadedBytes: 0, totalBytes: 0, bytesPerSecond: 0 });
    expect(phaseRows(r, false)[0]).toMatchObject({ detail: "0 / 0 B", bar: 0 });
    // Whole run done: every phase done, the download showing its total alone.
    expect(phaseRows(r, true).map((p) => [p.mark, p.detail])).toEqual([
      ["done", "0 B"],
      ["done", "Prüfsumme stimmt"],
      ["done", "erledigt"],
    ]);
  });

  it("names the drive by the target folder's form", () => {
    const at = (dir: string) => sizeLine(plan({ target: { ...plan().target, dir } })).split(" frei auf ")[1];
    expect(at("d:\\Programme")).toBe("d: 20 GB");
    expect(at("/home/a/programs")).toBe("/ 20 GB");
    expect(at("programs")).toBe("dem Datenträger 20 GB");
    expect(sizeLine(plan({ target: { ...plan().target, requiredBytes: 10 } }))).toMatch(/^100 MB laden · 0 B auf/);
  });
});
