import { beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { installation, program, programsList } from "../test/programFixtures";
import { installDialogStore } from "../install/store";
import { jobsStore, updateStore } from "../stores/stores";
import { updateInstallStore } from "./installStore";
import type { JobInfo, UpdateCheckResult } from "../ipc/types";
import type { ProgramView } from "../Programs/types";

const settings = (lastCheckAt: string | null = null) => ({
  updates: { frequency: "weekly", lastCheckAt },
  ui: {
    theme: "system",
    density: "normal",
    motion: "system",
    zoomPercent: 100,
    measureColor: "cyan",
    surround: { paper: "light", ink: "dark" },
    calibrationPxPerMm: null,
    singleKeyShortcuts: true,
  },
  onboarding: { status: "done", step: 0, selectedPrograms: [], applySetup: true },
});

const found: UpdateCheckResult = {
  available: true,
  currentVersion: "0.1.0",
  version: "0.2.0",
  notes: "Neu: Freistellen\nBehoben: Absturz beim Start",
  checkedAt: "2026-12-19T10:00:00Z",
};
const none: UpdateCheckResult = { available: false, currentVersion: "0.1.0", checkedAt: "2026-12-19T10:00:00Z" };

function job(id: string, kind: JobInfo["kind"] = "install"): JobInfo {
  return {
    id,
    kind,
    subject: id,
    startedAt: "2026-12-19T10:00:00Z",
    cancellable: kind !== "appUpdate",
    progress: null,
    phase: null,
    needsAttention: false,
  };
}

function bridge(extra: Record<string, Handler> = {}, programs: ProgramView[] = []) {
  return installFakeBridge({
    settings_get: () => settings(),
    settings_update: () => settings(),
    jobs_active: () => [],
    jobs_recent: () => [],
    app_info: () => ({ appVersion: "0.1.0" }),
    app_update_check: () => none,
    app_update_status: () => ({ lastFailure: null }),
    programs_list: () => programsList(programs),
    projects_list: () => [],
    app_open_external: () => null,
    ...extra,
  });
}

function renderAt(path: string) {
  navigate(path, { replace: true });
  return render(<AppRoot client={createQueryClient()} />);
}

// Generous: the lazy page chunk loads slowly while the machine runs the window tests beside.
const WAIT = { timeout: 15000 };
const calls = (fake: FakeBridge, cmd: string) => fake.calls.filter((c) => c.cmd === cmd);

// The install call stays open; `send` delivers channel messages, `settle` ends it.
function pendingInstall() {
  let settle: (outcome: { ok: true } | { ok: false; error: unknown }) => void = () => {};
  const handler: Handler = () =>
    new Promise((resolve, reject) => {
      settle = (o) => (o.ok ? resolve(null) : reject(o.error));
    });
  return { handler, settle: (o: Parameters<typeof settle>[0]) => act(() => settle(o)) };
}

function sender(fake: FakeBridge) {
  const call = calls(fake, "app_update_install")[0]!;
  const id = (call.args!.onEvent as { __veltroChannel: number }).__veltroChannel;
  return (m: unknown) => act(() => fake.channels.get(id)!(m));
}

const installButton = () => screen.getByTestId("update-install") as HTMLButtonElement;

beforeEach(() => {
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  installDialogStore.setState({ request: null, queue: [] });
  updateStore.setState({ available: null });
  updateInstallStore.setState({ armed: false, installing: false, progress: null, error: null });
});

describe("update section: checking", () => {
  it("checks for ?check=1, drops the parameter and shows the update in the section and the rail", async () => {
    const fake = bridge({ app_update_check: () => found });
    renderAt("/einstellungen/updates?check=1");
    expect(await screen.findByText("Version 0.2.0 ist verfügbar", {}, WAIT)).toBeTruthy();
    expect(window.location.hash).toBe("#/einstellungen/updates");
    await waitFor(() => expect(screen.getByTestId("rail-update").textContent).toContain("Update 0.2.0 bereit"));
    // Beside the shell's start-up query the section checked, and read the
    // settings anew for the time the back end stored.
    await waitFor(() => expect(calls(fake, "app_update_check").length).toBeGreaterThanOrEqual(2));
    await waitFor(() => expect(calls(fake, "settings_get").length).toBeGreaterThanOrEqual(2));
    expect(screen.getByLabelText("Versionshinweise").textContent).toBe(found.notes);
    expect(installButton().textContent).toBe("Jetzt aktualisieren");
  });

  it("clears an older result when a check finds nothing, and the rail button goes", async () => {
    bridge({ settings_get: () => settings("2026-12-19T08:30:00Z") });
    updateStore.getState().set(found);
    renderAt("/einstellungen/updates");
    expect(await screen.findByTestId("rail-update", {}, WAIT)).toBeTruthy();
    fireEvent.click(await screen.findByTestId("update-check", {}, WAIT));
    await waitFor(() => expect(screen.queryByTestId("rail-update")).toBeNull());
    expect(updateStore.getState().available).toBeNull();
    expect(screen.queryByTestId("update-check-failed")).toBeNull();
    expect(screen.getByTestId("update-headline").textContent).toMatch(/^Veltro Studio 0\.1\.0 · aktuell · geprüft /);
    expect(screen.getByText(/^zuletzt geprüft /)).toBeTruthy();
  });

  // The core holds the last failed check: the section's "Jetzt prüfen", and
  // the shell's and the core's checks at start, which nobody waits for.
  function failingCore(reason: string, failedAtStart = false) {
    let lastFailure: { at: string; error: unknown } | null = failedAtStart
      ? { at: "2026-12-18T21:00:00Z", error: { kind: "updateFailed", reason } }
      : null;
    return {
      app_update_check: () => {
        const error = { kind: "updateFailed", reason };
        lastFailure = { at: new Date().toISOString(), error };
        throw error;
      },
      app_update_status: () => ({ lastFailure }),
    };
  }

  it("says when and why a check failed, keeps what the store held, and says it again after coming back", async () => {
    bridge(failingCore("Download request failed with status: 500 Internal Server Error"));
    updateStore.getState().set(found);
    renderAt("/einstellungen/updates");
    fireEvent.click(await screen.findByTestId("update-check", {}, WAIT));
    const notice = await screen.findByTestId("update-check-failed", {}, WAIT);
    expect(notice.textContent).toMatch(/^Die Prüfung heute \d\d:\d\d ist fehlgeschlagen\./);
    expect(notice.textContent).toContain(
      "Download request failed with status: 500 Internal Server Error. Veltro Studio prüft beim nächsten Start erneut.",
    );
    expect(updateStore.getState().available).toEqual(found);
    expect(screen.getByTestId("update-headline").textContent).toBe("Version 0.2.0 ist verfügbar");

    act(() => navigate("/start"));
    await waitFor(() => expect(screen.queryByTestId("update-section")).toBeNull(), WAIT);
    act(() => navigate("/einstellungen/updates"));
    expect((await screen.findByTestId("update-check-failed", {}, WAIT)).textContent).toMatch(/ist fehlgeschlagen\./);
  });

  it("says that the last check failed when it failed at start, and names the last one that worked", async () => {
    bridge({
      ...failingCore("Could not fetch a valid release JSON from the remote"),
      settings_get: () => settings("2026-12-11T09:00:00Z"),
    });
    renderAt("/einstellungen/updates");
    await waitFor(
      () =>
        expect(screen.getByTestId("update-headline").textContent).toBe(
          "Veltro Studio 0.1.0 · letzte Prüfung fehlgeschlagen",
        ),
      WAIT,
    );
    expect(screen.getByText("zuletzt erfolgreich geprüft 11.12.2026")).toBeTruthy();
    expect(screen.getByTestId("update-check-failed").textContent).toContain(
      "Could not fetch a valid release JSON from the remote.",
    );
  });

  it("asks the core again once the shell's check at start, still running when the section opened, has failed", async () => {
    let fail: (e: unknown) => void = () => {};
    let lastFailure: { at: string; error: unknown } | null = null;
    bridge({
      app_update_check: () =>
        new Promise((_, reject) => {
          fail = reject;
        }),
      app_update_status: () => ({ lastFailure }),
    });
    renderAt("/einstellungen/updates");
    await waitFor(
      () => expect(screen.getByTestId("update-headline").textContent).toBe("Veltro Studio 0.1.0 · noch nie geprüft"),
      WAIT,
    );
    const error = { kind: "updateFailed", reason: "timeout" };
    lastFailure = { at: new Date().toISOString(), error };
    act(() => fail(error));
    await waitFor(() =>
      expect(screen.getByTestId("update-headline").textContent).toBe(
        "Veltro Studio 0.1.0 · letzte Prüfung fehlgeschlagen",
      ),
    );
    expect(screen.getByTestId("update-check-failed").textContent).toContain("timeout.");
  });

  it("names a check refused before it reached the updater", async () => {
    bridge({
      app_update_check: () => {
        throw { kind: "internal", message: "Nachricht ohne gültige Aufrufkennung", correlationId: "c-1" };
      },
    });
    renderAt("/einstellungen/updates");
    await screen.findByTestId("update-headline", {}, WAIT);
    fireEvent.click(await screen.findByTestId("update-check", {}, WAIT));
    expect((await screen.findByTestId("update-check-failed", {}, WAIT)).textContent).toMatch(
      /^Die Prüfung heute \d\d:\d\d ist fehlgeschlagen\./,
    );
    expect(screen.getByTestId("update-headline").textContent).toBe("Veltro Studio 0.1.0 · letzte Prüfung fehlgeschlagen");
  });

  it("names a never-checked version, with a dash until app_info answers", async () => {
    bridge({ app_info: () => new Promise(() => {}) });
    renderAt("/einstellungen/updates");
    expect((await screen.findByTestId("update-headline", {}, WAIT)).textContent).toBe(
      "Veltro Studio — · noch nie geprüft",
    );
  });
});

describe("update section: installing", () => {
  it("follows the download, and a length of 0 shows the progress as unknown, never NaN", async () => {
    const pending = pendingInstall();
    const fake = bridge({ app_update_install: pending.handler });
    updateStore.getState().set(found);
    renderAt("/einstellungen/updates");
    fireEvent.click(await screen.findByTestId("update-install", {}, WAIT));
    await waitFor(() => expect(calls(fake, "app_update_install")).toHaveLength(1));
    const send = sender(fake);
    expect(screen.getByTestId("update-progress").textContent).toBe("Wird geladen 0 %");
    expect(installButton().disabled).toBe(true);

    send({ type: "started", jobId: "job-1", contentLength: null });
    send({ type: "progress", downloadedBytes: 500, contentLength: 1000 });
    expect(screen.getByTestId("update-progress").textContent).toBe("Wird geladen 50 %");
    expect(screen.getByRole("progressbar").getAttribute("aria-valuetext")).toBe("50 %");

    send({ type: "progress", downloadedBytes: 700, contentLength: 0 });
    expect(screen.queryByTestId("update-progress")).toBeNull();
    expect(document.body.textContent).not.toContain("NaN");
    expect(screen.getByTestId("update-progress-unknown").textContent).toBe("Wird geladen … Fortschritt unbekannt");
    // The request is still out: a second one would only be refused.
    expect(installButton().disabled).toBe(true);

    pending.settle({ ok: false, error: { kind: "updateFailed", reason: "network" } });
    await waitFor(() => expect(installButton().disabled).toBe(false));
    expect(screen.queryByTestId("update-progress-unknown")).toBeNull();
  });

  it.each([
    [
      "a bad signature",
      { kind: "signatureInvalid", subject: "appUpdate" },
      "Das Update ist nicht mit dem Schlüssel des Verbunds signiert und wurde verworfen.",
    ],
    [
      "no update any more",
      { kind: "updateFailed", reason: "Es gibt kein Update" },
      "Dieses Update lässt sich hier nicht einspielen, zum Beispiel weil die App durch einen Administrator installiert wurde. Lade die neue Version von der Webseite.",
    ],
    [
      "a job that started meanwhile",
      { kind: "busy", reason: "jobRunning", jobId: "job-9" },
      "Es läuft schon etwas",
    ],
  ])("names %s in its own notice", async (_name, error, shown) => {
    bridge({
      app_update_install: () => {
        throw error;
      },
    });
    updateStore.getState().set(found);
    renderAt("/einstellungen/updates");
    fireEvent.click(await screen.findByTestId("update-install", {}, WAIT));
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(installButton().disabled).toBe(false);
    expect(screen.queryByTestId("update-progress")).toBeNull();
  });

  it("shows the busy refusal with its description, not as an update that cannot be installed", async () => {
    bridge({
      app_update_install: () => {
        throw { kind: "busy", reason: "jobRunning", jobId: "job-9" };
      },
    });
    updateStore.getState().set(found);
    renderAt("/einstellungen/updates");
    fireEvent.click(await screen.findByTestId("update-install", {}, WAIT));
    expect(
      await screen.findByText(
        "Dafür läuft gerade schon ein Auftrag. Warte, bis er fertig ist, oder brich ihn unter Aufträge ab.",
      ),
    ).toBeTruthy();
    expect(screen.queryByText("Zur Webseite")).toBeNull();
  });

  it("opens the download page from the cannot-replace notice", async () => {
    const fake = bridge({
      app_update_install: () => {
        throw { kind: "updateFailed", reason: "x" };
      },
    });
    updateStore.getState().set(found);
    renderAt("/einstellungen/updates");
    fireEvent.click(await screen.findByTestId("update-install", {}, WAIT));
    fireEvent.click(await screen.findByText("Zur Webseite"));
    await waitFor(() => expect(calls(fake, "app_open_external")).toHaveLength(1));
    expect(calls(fake, "app_open_external")[0]!.args).toEqual({
      req: { target: { kind: "appPage", page: "downloads" } },
    });
  });

  it("arms \"Dann neu starten\" while jobs run and installs once they have ended", async () => {
    const pending = pendingInstall();
    // The back end's list and the store agree, as after "jobs:changed".
    let running = [job("a"), job("b")];
    const jobsNow = (jobs: JobInfo[]) => {
      running = jobs;
      act(() => jobsStore.getState().setActive(jobs));
    };
    const fake = bridge({ app_update_install: pending.handler, jobs_active: () => running });
    updateStore.getState().set(found);
    jobsStore.getState().setActive(running);
    renderAt("/einstellungen/updates");
    expect((await screen.findByTestId("update-wait", {}, WAIT)).textContent).toBe(
      "Neu starten, sobald die 2 Aufträge fertig sind",
    );
    expect(installButton().textContent).toBe("Dann neu starten");
    fireEvent.click(installButton());
    // Nothing is sent while the jobs run, but the section says what will happen.
    expect(screen.getByTestId("update-armed").textContent).toContain("sobald die Aufträge fertig sind");
    expect(installButton().disabled).toBe(true);
    expect(calls(fake, "app_update_install")).toHaveLength(0);

    jobsNow([job("b")]);
    expect(screen.getByTestId("update-wait").textContent).toBe("Neu starten, sobald der 1 Auftrag fertig ist");
    expect(calls(fake, "app_update_install")).toHaveLength(0);

    // Leaving the section keeps the install armed; the update's own job is no
    // reason to wait.
    act(() => navigate("/bibliothek"));
    await waitFor(() => expect(screen.queryByTestId("update-section")).toBeNull());
    jobsNow([job("u", "appUpdate")]);
    await waitFor(() => expect(calls(fake, "app_update_install")).toHaveLength(1));
    act(() => navigate("/einstellungen/updates"));
    await screen.findByTestId("update-install", {}, WAIT);
    expect(screen.queryByTestId("update-armed")).toBeNull();
    expect(screen.queryByTestId("update-wait")).toBeNull();
    expect(installButton().textContent).toBe("Jetzt aktualisieren");
    expect(installButton().disabled).toBe(true);

    // Jobs ending again while the install is out start no second one.
    jobsNow([]);
    await act(async () => {});
    expect(calls(fake, "app_update_install")).toHaveLength(1);
    pending.settle({ ok: true });
  });
});

describe("update section: settings and programs", () => {
  it("writes the chosen frequency at once", async () => {
    let stored = settings();
    const fake = bridge({
      settings_get: () => stored,
      settings_update: (args) => {
        const req = (args as { req: { updates: { frequency: string } } }).req;
        stored = { ...stored, updates: { ...stored.updates, ...req.updates } };
        return stored;
      },
    });
    renderAt("/einstellungen/updates");
    fireEvent.click(await screen.findByRole("radio", { name: "täglich" }, WAIT));
    await waitFor(() => expect(calls(fake, "settings_update")).toHaveLength(1));
    expect(calls(fake, "settings_update")[0]!.args).toEqual({ req: { updates: { frequency: "daily" } } });
    expect(screen.getByRole("radio", { name: "täglich" }).getAttribute("aria-checked")).toBe("true");
  });

  it("hands a writer of the settings page the patch instead", async () => {
    const { UpdateSection } = await import("./UpdateSection");
    const { QueryClientProvider } = await import("@tanstack/react-query");
    const fake = bridge();
    const patches: unknown[] = [];
    render(
      <QueryClientProvider client={createQueryClient()}>
        <UpdateSection write={(p) => patches.push(p)} />
      </QueryClientProvider>,
    );
    fireEvent.click(await screen.findByRole("radio", { name: "nie" }, WAIT));
    expect(patches).toEqual([{ updates: { frequency: "never" } }]);
    expect(calls(fake, "settings_update")).toHaveLength(0);
  });

  it("lists program updates and queues one install dialog per program", async () => {
    const managed = (id: string, version: string) =>
      program(id, {
        updateAvailable: true,
        installations: [
          installation(`system:${id}`, { programId: id, kind: "system", version: "9.9" }),
          installation(`veltro:${id}`, { programId: id, version }),
        ],
      });
    bridge({}, [
      managed("krita", "5.2.3"),
      program("inkscape", { updateAvailable: false }),
      managed("gimp", "2.10"),
      program("blender", { updateAvailable: true, latest: null }),
      program("scribus", { updateAvailable: true }),
    ]);
    renderAt("/einstellungen/updates");
    const list = await screen.findByTestId("program-updates", {}, WAIT);
    expect([...list.querySelectorAll("li")].map((li) => li.firstElementChild!.textContent)).toEqual([
      "Krita 5.2.3 → 5.2.6",
      "Gimp 2.10 → 5.2.6",
      "Scribus — → 5.2.6",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Gimp aktualisieren" }));
    expect(installDialogStore.getState().request).toEqual({ programId: "gimp", version: "5.2.6" });
    act(() => installDialogStore.setState({ request: null, queue: [] }));
    fireEvent.click(screen.getByText("Alle aktualisieren"));
    const { request, queue } = installDialogStore.getState();
    expect([request, ...queue].map((r) => r?.programId)).toEqual(["krita", "gimp", "scribus"]);
    expect(queue.every((r) => r.version === "5.2.6")).toBe(true);
  });

  it("says so when every program is current", async () => {
    bridge({}, [program("krita")]);
    renderAt("/einstellungen/updates");
    expect(await screen.findByText("Alle Programme sind aktuell.", {}, WAIT)).toBeTruthy();
    expect(screen.queryByTestId("program-updates-failed")).toBeNull();
  });

  it("after a failed catalog check names the catalog it knows instead of calling every program current", async () => {
    const offline = programsList([program("krita")]);
    offline.catalog = {
      ...offline.catalog,
      lastCheckAt: "2026-12-19T10:00:00Z",
      lastError: { kind: "network", host: "veltro.studio", retryable: true },
    };
    installFakeBridge({
      settings_get: () => settings(),
      jobs_active: () => [],
      jobs_recent: () => [],
      app_info: () => ({ appVersion: "0.1.0" }),
      app_update_check: () => none,
      programs_list: () => offline,
      projects_list: () => [],
    });
    renderAt("/einstellungen/updates");
    expect(await screen.findByText("Keine Programm-Updates bekannt.", {}, WAIT)).toBeTruthy();
    expect(screen.getByTestId("program-updates-failed").textContent).toBe(
      "Stand: Programm-Katalog vom 01.03.2025 (eingebaut). Die letzte Prüfung ist fehlgeschlagen (Keine Verbindung).",
    );
    expect(screen.queryByText("Alle Programme sind aktuell.")).toBeNull();
  });
});
