import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { jobsStore } from "../stores/stores";
import { plan, program, programsList } from "../test/programFixtures";
import { installation } from "../test/programFixtures";
import type { Settings, SettingsPatch } from "../ipc/types";
import { settingsFixture } from "../Settings/fixtures";
import { mergePatch } from "../Settings/logic";
import { dropStore } from "../stores/stores";
import { finding, garment, printProfile, printReport } from "../test/printFixtures";
import type { PrintReport } from "../PrintCheck/types";

beforeAll(async () => {
  await import("./OnboardingPage");
});

beforeEach(() => {
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  document.documentElement.style.removeProperty("--dur-suchlauf-takt");
});

function app(onboarding: Settings["onboarding"], extra: Record<string, Handler> = {}): FakeBridge {
  let stored = settingsFixture({ onboarding });
  return installFakeBridge({
    settings_get: () => stored,
    settings_update: (args) => {
      stored = mergePatch(stored, (args as { req: SettingsPatch }).req);
      return stored;
    },
    jobs_active: () => [],
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.3.0", checkedAt: "x" }),
    app_info: () => ({ appVersion: "0.3.0", os: "linux" }),
    programs_list: () => programsList([program("krita"), program("inkscape", { name: "Inkscape" })]),
    library_status: () => ({ configured: false, root: null, entryCount: 0, projectCount: 0 }),
    samples_list: () => [],
    print_profiles_list: () => [],
    brand_get: () => ({ garmentColors: [garment("weiss"), garment("schwarz")] }),
    ...extra,
  });
}

function renderAt(path: string) {
  navigate(path, { replace: true });
  return render(<AppRoot client={createQueryClient()} />);
}

const stored = (b: FakeBridge) =>
  b.calls
    .filter((c) => c.cmd === "settings_update")
    .map((c) => (c.args as { req: SettingsPatch }).req.onboarding);

const mainButton = () => screen.getByTestId("onb-main") as HTMLButtonElement;

// Opens the first start, starts loading the chosen programs and gives the
// install's channel once it is open.
async function startLoading(b: FakeBridge) {
  renderAt("/erststart");
  await screen.findByTestId("onb-plans");
  await waitFor(() => expect(mainButton().disabled).toBe(false));
  fireEvent.click(mainButton());
  await screen.findByText("Programme werden geladen");
  await waitFor(() => expect(b.channels.size).toBeGreaterThan(0));
  return [...b.channels.values()].at(-1)!;
}

describe("the first start", () => {
  it("sends a first start to the onboarding, whose test card a key skips without starting", async () => {
    document.documentElement.style.setProperty("--dur-suchlauf-takt", "60s");
    app({ status: "notStarted", step: 0, selectedPrograms: [], applySetup: true });
    renderAt("/start");
    const card = await screen.findByTestId("testcard");
    expect(window.location.hash).toBe("#/erststart");
    expect(within(card).getByText("Eine Taste überspringt den Suchlauf.")).toBeTruthy();
    // The card may be in the page before its key listener is: the key goes again until the search ends.
    await waitFor(() => {
      fireEvent.keyDown(window, { key: "Enter" });
      expect(card.getAttribute("data-done")).toBe("true");
    });
    await within(card).findByRole("button", { name: "Los geht’s" });
    expect(screen.queryByTestId("onb-main")).toBeNull();
    fireEvent.keyDown(window, { key: "Enter" });
    await screen.findByText("Was machst du vor allem?");
  });

  it("leaving for later keeps the step in progress and goes to the start page", async () => {
    const b = app({ status: "inProgress", step: 2, selectedPrograms: ["krita"], applySetup: true });
    renderAt("/erststart");
    await screen.findByText("Euer gemeinsamer Ordner");
    fireEvent.click(screen.getByRole("button", { name: "Später weitermachen" }));
    await waitFor(() => expect(window.location.hash).toBe("#/start"));
    expect(stored(b)).toEqual([{ status: "inProgress", step: 2, selectedPrograms: ["krita"], applySetup: true }]);
    await screen.findByTestId("rail");
    expect(screen.queryByTestId("onboarding")).toBeNull();
  });

  it("the folder step says while the chosen folder is read for the first time, then what it holds", async () => {
    let found: number | null = 40;
    app(
      { status: "inProgress", step: 2, selectedPrograms: [], applySetup: true },
      {
        library_status: () =>
          found === null
            ? { configured: true, root: "~/Geteilt", entryCount: 812, projectCount: 3 }
            : { configured: true, root: "~/Geteilt", entryCount: 0, projectCount: 0, firstRead: { found } },
      },
    );
    renderAt("/erststart");
    const counts = await screen.findByTestId("onb-folder-counts");
    expect(counts.textContent).toBe("Der Ordner wird gelesen, bisher 40 Dateien.");
    found = null;
    await waitFor(() => expect(screen.getByTestId("onb-folder-counts").textContent).toBe("812 Dateien · 3 Projekte"));
  });

  it("under reduced motion the card is done at once", async () => {
    document.documentElement.style.setProperty("--dur-suchlauf-takt", "0s");
    app({ status: "notStarted", step: 0, selectedPrograms: [], applySetup: true });
    renderAt("/erststart");
    await screen.findByRole("button", { name: "Los geht’s" });
  });

  it("resuming at a stored step 5 starts at the review with the stored selection", async () => {
    const b = app(
      { status: "inProgress", step: 5, selectedPrograms: ["inkscape"], applySetup: false },
      { install_preview: () => plan({ programId: "inkscape", programName: "Inkscape" }) },
    );
    renderAt("/erststart");
    await screen.findByText("Prüfen und zustimmen");
    const table = await screen.findByTestId("onb-plans");
    await within(table).findByText("download.kde.org");
    expect(within(table).getByText("Inkscape")).toBeTruthy();
    const previews = b.calls.filter((c) => c.cmd === "install_preview").map((c) => c.args);
    expect(previews).toEqual([{ req: { programId: "inkscape" } }]);
  });

  it("with nothing selected the review says so and goes on to the trial run", async () => {
    const b = app({ status: "inProgress", step: 1, selectedPrograms: [], applySetup: true });
    renderAt("/erststart");
    await screen.findByText("Was machst du vor allem?");
    expect(screen.getByTestId("onb-selection").textContent).toBe("Wähle mindestens ein Programm oder überspring den Schritt.");
    fireEvent.click(mainButton());
    await screen.findByText("Euer gemeinsamer Ordner");
    fireEvent.click(mainButton());
    await screen.findByText("Du hast kein Programm gewählt. Weiter geht es mit dem Probelauf.");
    fireEvent.click(mainButton());
    await screen.findByText("Probelauf");
    expect(stored(b).map((o) => o?.step)).toEqual([2, 3, 6]);
    expect(b.calls.some((c) => c.cmd === "install_preview")).toBe(false);
  });
});

describe("the install batch", () => {
  it("installs the program that has a plan when another preview fails; a cancelled one says so twice", async () => {
    const b = app(
      { status: "inProgress", step: 3, selectedPrograms: ["krita", "inkscape"], applySetup: false },
      {
        install_preview: (args) => {
          const id = (args as { req: { programId: string } }).req.programId;
          if (id === "inkscape") throw { kind: "notFound", entity: "program", id, correlationId: "c" };
          return plan({ planId: "p-krita" });
        },
        install_start: () => Promise.reject({ kind: "cancelled", correlationId: "c2" }),
      },
    );
    renderAt("/erststart");
    const table = await screen.findByTestId("onb-plans");
    await within(table).findByText(/Für Inkscape gibt es gerade keine Übersicht/);
    await waitFor(() => expect(mainButton().disabled).toBe(false));
    expect(mainButton().textContent).toContain("Alle laden und installieren");
    fireEvent.click(mainButton());
    await screen.findByTestId("onb-downloads");
    const starts = b.calls.filter((c) => c.cmd === "install_start").map((c) => c.args as { req: { planId: string } });
    expect(starts.map((s) => s.req.planId)).toEqual(["p-krita"]);
    const rows = await screen.findByTestId("onb-downloads");
    await waitFor(() => expect(within(rows).getAllByText("abgebrochen")).toHaveLength(2));
    // Nothing was loaded: the batch's end says so.
    await screen.findByText("Nichts geladen.");
    expect(screen.queryByText("Alles geladen.")).toBeNull();
  });

  it("offline, a failed download is said as failed on every line: step 4, the header and step 5", async () => {
    app(
      { status: "inProgress", step: 3, selectedPrograms: ["krita"], applySetup: true },
      {
        install_preview: () => plan({ planId: "p-krita" }),
        install_start: () =>
          Promise.reject({
            kind: "network",
            host: "download.kde.org",
            message: "Der Server ließ sich nicht finden (keine Verbindung?)",
            retryable: true,
          }),
      },
    );
    renderAt("/erststart");
    await screen.findByTestId("onb-plans");
    await waitFor(() => expect(mainButton().disabled).toBe(false));
    fireEvent.click(mainButton());
    await screen.findByText("Nichts geladen.");
    const main = document.querySelector(".onb-main")!;
    expect(main.textContent).toContain("Krita konnte nicht geladen werden.");
    expect(main.textContent).toContain("download.kde.org: Der Server ließ sich nicht finden (keine Verbindung?)");
    // No connection was made, so none broke off.
    expect(main.textContent).not.toContain("abgebrochen");
    expect(main.textContent).not.toContain("Alles geladen.");
    // The row says the word once: what happened beside the status word.
    const row = screen.getByTestId("onb-downloads").querySelector("li")!;
    expect(row.textContent).toContain("nicht geladen");
    expect(row.textContent!.match(/gescheitert/g)).toHaveLength(1);
    // Nothing was loaded: no download is left to time and none is being loaded.
    expect(screen.queryByTestId("onb-remaining")).toBeNull();
    expect(screen.queryByText("Programme werden geladen")).toBeNull();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Laden beendet");
    fireEvent.click(mainButton());
    await screen.findByText("Einrichten");
    expect(screen.queryByTestId("onb-remaining")).toBeNull();
    // The failed download is not painted as a finished step.
    const track = screen.getByTestId("onb-download-track");
    expect(track.classList.contains("is-past")).toBe(false);
    expect(track.classList.contains("is-failed")).toBe(true);
    expect(document.querySelector(".onb-main")!.textContent).toContain(
      "nichts eingerichtet, die Installation ist gescheitert",
    );
    expect(document.querySelector(".onb-main")!.textContent).not.toContain("wartet auf die Installation");
    fireEvent.click(mainButton());
    await screen.findByText("Probelauf");
    expect(screen.queryByTestId("onb-remaining")).toBeNull();
  });

  it("a start refused because the program's install already runs follows that job to its end", async () => {
    const running = { id: "j-7", kind: "install", subject: "krita", startedAt: "2026-09-01T10:00:00Z", cancellable: true,
      progress: 0.1, phase: "download", needsAttention: false } as const;
    jobsStore.setState({ active: [running] });
    const b = app(
      { status: "inProgress", step: 3, selectedPrograms: ["krita"], applySetup: true },
      {
        jobs_active: () => [running],
        install_preview: () => plan({ planId: "p-krita" }),
        install_start: () => Promise.reject({ kind: "busy", reason: "jobRunning", jobId: "j-7" }),
      },
    );
    renderAt("/erststart");
    await screen.findByTestId("onb-plans");
    await waitFor(() => expect(mainButton().disabled).toBe(false));
    fireEvent.click(mainButton());
    await screen.findByTestId("onb-downloads");
    await waitFor(() => expect(b.calls.some((c) => c.cmd === "install_start")).toBe(true));
    await act(async () => {});
    // Still loading: the job runs, the refusal is no failure of its own.
    const main = () => document.querySelector(".onb-main")!.textContent ?? "";
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Programme werden geladen");
    expect(main()).toContain("läuft");
    expect(main()).toContain("Das läuft im Hintergrund. Du kannst schon weitermachen.");
    for (const never of ["Dafür läuft gerade schon ein Auftrag", "gescheitert", "Nichts geladen."]) expect(main()).not.toContain(never);
    act(() => b.emit("jobs:changed", { active: [{ ...running, progress: 0.5 }] }));
    await waitFor(() => expect(screen.getByTestId("onb-percent").textContent).toBe("50 %"));
    // The job's end is the item's end, said as for an own start.
    act(() =>
      b.emit("jobs:changed", {
        active: [],
        finished: {
          info: running,
          finishedAt: "2026-09-01T10:01:00Z",
          outcome: "failed",
          error: { kind: "network", host: "download.kde.org", message: "Der Server ließ sich nicht finden (keine Verbindung?)", retryable: true },
        },
      }),
    );
    await screen.findByText("Nichts geladen.");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Laden beendet");
    expect(main()).toContain("Krita konnte nicht geladen werden.");
    expect(main()).toContain("download.kde.org: Der Server ließ sich nicht finden (keine Verbindung?)");
    // Nothing runs in the background any more.
    expect(main()).not.toContain("Das läuft im Hintergrund");
    expect(main()).not.toContain("Dafür läuft gerade schon ein Auftrag");
    // The page reports the end itself: no global toast for the followed job.
    expect(jobsStore.getState().watched.has("j-7")).toBe(true);
  });

  it("coming back to a batch left for later follows the install it started and takes its end from there", async () => {
    let finish: (v: unknown) => void = () => {};
    let starts = 0;
    const b = app(
      { status: "inProgress", step: 3, selectedPrograms: ["krita"], applySetup: false },
      {
        install_preview: () => plan({ planId: `p-${starts}` }),
        install_start: () => {
          starts += 1;
          if (starts === 1) return new Promise((resolve) => (finish = resolve));
          return Promise.reject({ kind: "busy", reason: "jobRunning", jobId: "j-1" });
        },
      },
    );
    const send = await startLoading(b);
    act(() => send({ type: "started", jobId: "j-1" }));
    fireEvent.click(screen.getByRole("button", { name: "Später weitermachen" }));
    await screen.findByTestId("start-resume");
    fireEvent.click(screen.getByRole("button", { name: "Weitermachen" }));
    await screen.findByText("Prüfen und zustimmen");
    await waitFor(() => expect(mainButton().disabled).toBe(false));
    fireEvent.click(mainButton());
    await waitFor(() => expect(starts).toBe(2));
    await act(async () => {});
    expect(document.querySelector(".onb-main")!.textContent).not.toContain("gescheitert");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Programme werden geladen");
    // The first start's install ends: the page that came back says so.
    act(() => finish(installation("k1", { version: "5.2.6" })));
    await screen.findByText("Alles geladen.");
    expect(within(screen.getByTestId("onb-downloads")).getAllByText("installiert").length).toBeGreaterThan(0);
  });

  it("a download whose total is 0 shows an unknown share, never NaN", async () => {
    const b = app(
      { status: "inProgress", step: 3, selectedPrograms: ["krita"], applySetup: false },
      {
        install_preview: () => plan({ planId: "p-krita" }),
        install_start: () => new Promise(() => undefined),
      },
    );
    const send = await startLoading(b);
    act(() => send({ type: "downloadProgress", downloadedBytes: 5_000_000, totalBytes: 0, bytesPerSecond: 0 }));
    const pct = await screen.findByTestId("onb-percent");
    expect(pct.textContent).toBe("—");
    expect(document.body.textContent).not.toContain("NaN");
    act(() => send({ type: "downloadProgress", downloadedBytes: 50, totalBytes: 100, bytesPerSecond: 0 }));
    await waitFor(() => expect(screen.getByTestId("onb-percent").textContent).toBe("40 %"));
  });

  it("a program without a download says so, cannot be chosen and adds nothing to the total", async () => {
    const b = app(
      { status: "inProgress", step: 1, selectedPrograms: ["krita", "kdenlive"], applySetup: false },
      {
        programs_list: () =>
          programsList([
            program("krita"),
            program("kdenlive", { name: "Kdenlive", category: "video", latest: null, supportedOnThisPlatform: false }),
          ]),
        install_preview: () => plan({ planId: "p-krita" }),
      },
    );
    renderAt("/erststart");
    await screen.findByText("Was machst du vor allem?");
    const row = screen.getByTestId("onb-program-kdenlive");
    expect(within(row).getByText("kein Download")).toBeTruthy();
    expect((within(row).getByRole("checkbox") as HTMLInputElement).disabled).toBe(true);
    expect((within(row).getByRole("checkbox") as HTMLInputElement).checked).toBe(false);
    expect(screen.getByTestId("onb-selection").textContent).not.toContain("0 B");
    fireEvent.click(mainButton());
    await screen.findByText("Euer gemeinsamer Ordner");
    fireEvent.click(mainButton());
    const table = await screen.findByTestId("onb-plans");
    await within(table).findByText("download.kde.org");
    expect(b.calls.filter((c) => c.cmd === "install_preview").map((c) => c.args)).toEqual([{ req: { programId: "krita" } }]);
  });

  it("finishing stores done and lands on the start page with the summary's program", async () => {
    const b = app(
      { status: "inProgress", step: 3, selectedPrograms: ["krita"], applySetup: false },
      {
        install_preview: () => plan({ planId: "p-krita" }),
        install_start: () => installation("k1", { version: "5.2.6" }),
      },
    );
    renderAt("/erststart");
    await screen.findByTestId("onb-plans");
    await waitFor(() => expect(mainButton().disabled).toBe(false));
    fireEvent.click(mainButton());
    await screen.findByText("Alles geladen.");
    fireEvent.click(mainButton());
    await screen.findByText("Einrichten");
    fireEvent.click(mainButton());
    await screen.findByText("Probelauf");
    fireEvent.click(mainButton());
    const closing = await screen.findByTestId("onb-closing");
    expect(within(closing).getByText("KRITA 5.2.6 installiert")).toBeTruthy();
    fireEvent.click(within(closing).getByRole("button", { name: "Zur Zentrale" }));
    await waitFor(() => expect(window.location.hash).toBe("#/start"));
    expect(stored(b).at(-1)).toEqual({ status: "done", step: 6, selectedPrograms: ["krita"], applySetup: false });
  });
});

// The verdict block of step 6: its word and its count line.
function verdictOf(): { word: string; count: string } {
  const block = document.querySelector(".onb-main .verdict")!;
  return {
    word: block.querySelector(".t-verdict")?.textContent ?? "",
    count: block.querySelector(".verdict-count")?.textContent ?? "",
  };
}

describe("the trial run", () => {
  const sample = {
    id: "probe",
    title: "Probe",
    description: "Beispieldatei zum Ausprobieren der Druckprüfung.",
    handle: { id: "h-probe", name: "probe.png", displayPath: "probe.png", mime: "image/png", size: 1, url: "vxfile://h-probe", source: "sample" },
  };

  it("checks the first sample on the first profile and hands it to the print check", async () => {
    dropStore.setState({ serial: 0, handles: [] });
    const b = app(
      { status: "inProgress", step: 3, selectedPrograms: [], applySetup: true },
      {
        samples_list: () => [sample],
        print_profiles_list: () => [printProfile("shirt")],
        printcheck_analyze: () => printReport({ findings: [finding("resolution.belowTarget")] }),
      },
    );
    renderAt("/erststart");
    await screen.findByText("Du hast kein Programm gewählt. Weiter geht es mit dem Probelauf.");
    fireEvent.click(mainButton());
    await screen.findByText("Probelauf");
    await waitFor(() => expect(document.querySelector(".onb-main .verdict")).not.toBeNull());
    expect(verdictOf()).toEqual({ word: "Druckbar mit Hinweisen", count: "1 Hinweis" });
    expect(screen.queryByTestId("onb-fixed")).toBeNull();
    const analyze = b.calls.filter((c) => c.cmd === "printcheck_analyze").map((c) => c.args);
    expect(analyze[0]).toEqual({ req: { handleId: "h-probe", profileId: "shirt", garmentColorId: "schwarz" } });
    expect((screen.getByAltText("Probe-Motiv") as HTMLImageElement).src).toContain("h-probe");
    fireEvent.click(screen.getByRole("button", { name: "Im Druckprüfer öffnen" }));
    await waitFor(() => expect(window.location.hash).toBe("#/druck"));
    expect(dropStore.getState().handles.map((h) => h.id)).toEqual(["h-probe"]);
    expect(stored(b).at(-1)?.status).toBe("done");
  });

  async function toTrial(extra: Record<string, Handler>): Promise<FakeBridge> {
    const b = app(
      { status: "inProgress", step: 3, selectedPrograms: [], applySetup: true },
      { samples_list: () => [sample], print_profiles_list: () => [printProfile("shirt")], ...extra },
    );
    renderAt("/erststart");
    await screen.findByText("Du hast kein Programm gewählt. Weiter geht es mit dem Probelauf.");
    fireEvent.click(mainButton());
    await screen.findByText("Probelauf");
    return b;
  }

  it.each([
    {
      name: "a brand kit that does not read",
      brand: () => Promise.reject({ kind: "packInvalid", reason: "/opt/veltro/packs/shared/brand/brand.json: missing field `heather`" }),
      notice: "Das Markenpaket ließ sich nicht lesen: Die Datei brand.json ist fehlerhaft oder unvollständig.",
    },
    { name: "a brand kit without garment colours", brand: () => ({ garmentColors: [] }), notice: "Das Markenpaket nennt keine Textilfarbe." },
    {
      name: "a brand kit without black",
      brand: () => ({ garmentColors: [garment("weiss")] }),
      notice: "Das Markenpaket nennt keine Textilfarbe „schwarz“.",
    },
  ])("checks the sample without a garment colour after $name, and says why the contrast is open", async ({ brand, notice }) => {
    const b = await toTrial({ brand_get: brand, printcheck_analyze: () => printReport({ garment: null }) });
    await waitFor(() => expect(document.querySelector(".onb-main .verdict")).not.toBeNull(), { timeout: 5000 });
    const analyze = b.calls.filter((c) => c.cmd === "printcheck_analyze").map((c) => c.args);
    expect(analyze).toEqual([{ req: { handleId: "h-probe", profileId: "shirt" } }]);
    expect(verdictOf().count).toContain("1 nicht geprüft");
    expect(screen.getByText(notice)).toBeTruthy();
    expect(screen.getByText("Geprüft wird ohne Textilfarbe; der Kontrast zum Textil bleibt offen.")).toBeTruthy();
    expect(screen.queryByText("Das Probe-Motiv wird geprüft …")).toBeNull();
  });

  it("says that the sample could not be checked instead of checking for ever", async () => {
    await toTrial({ printcheck_analyze: () => Promise.reject({ kind: "notFound", entity: "printProfile", id: "shirt" }) });
    await screen.findByText("Das Probe-Motiv ließ sich nicht prüfen", {}, { timeout: 5000 });
    expect(screen.queryByText("Das Probe-Motiv wird geprüft …")).toBeNull();
  });

  // The trial step's verdict for a sample the check reports as `report`.
  async function trialVerdict(report: PrintReport): Promise<{ word: string; count: string }> {
    app(
      { status: "inProgress", step: 3, selectedPrograms: [], applySetup: true },
      { samples_list: () => [sample], print_profiles_list: () => [printProfile("shirt")], printcheck_analyze: () => report },
    );
    renderAt("/erststart");
    await screen.findByText("Du hast kein Programm gewählt. Weiter geht es mit dem Probelauf.");
    fireEvent.click(mainButton());
    await screen.findByText("Probelauf");
    await waitFor(() => expect(document.querySelector(".onb-main .verdict")).not.toBeNull());
    return verdictOf();
  }

  it("a hint the export already fixes is counted as the print check counts it, and said to be fixed", async () => {
    const verdict = await trialVerdict(printReport({ findings: [finding("alpha.ghostPixels", { fix: "cleanGhostPixels" })] }));
    expect(verdict).toEqual({ word: "Druckbereit", count: "0 Hinweise" });
    expect(screen.getByTestId("onb-fixed").textContent).toBe(
      "1 Hinweis wird beim Export behoben; der Druckprüfer zeigt ihn deshalb als erledigt.",
    );
  });

  it("a rule the check could not apply is counted as the print check counts it", async () => {
    const verdict = await trialVerdict(
      printReport({ minStrokePx: null, findings: [finding("alpha.ghostPixels", { fix: "cleanGhostPixels" })] }),
    );
    // The word agrees with the count: no hint is left, one rule is open; the count does not say the word again.
    expect(verdict).toEqual({ word: "Druckbar, nicht alles geprüft", count: "0 Hinweise · 1 nicht geprüft" });
    // The explanation names the verdict shown among the others.
    expect(document.querySelector(".onb-explain li")!.textContent).toContain("„Druckbar, nicht alles geprüft“");
  });
});
