import { beforeEach, describe, expect, it, vi } from "vitest";
import { Profiler } from "react";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { onlineManager } from "@tanstack/react-query";
import { AppRoot } from "./Shell";
import { ErrorBoundary } from "./ErrorBoundary";
import { jobErrorLine, mergeRecent, progressTexts } from "./JobsPanel";
import { groupRoutes, routes } from "./routes";
import { navigate } from "./router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { job, record } from "../test/fixtures";
import { closeRequestStore, jobsStore, overlayStore, toastStore } from "../stores/stores";
import type { JobRecord } from "../ipc/types";

const settings = {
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
  onboarding: { status: "done", step: 0, selectedPrograms: [], applySetup: false },
};

function bridge(extra: Record<string, (a: unknown) => unknown> = {}): FakeBridge {
  return installFakeBridge({
    settings_get: () => settings,
    jobs_active: () => [],
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.1.0", checkedAt: "x" }),
    programs_list: () => ({ programs: [{ id: "krita", name: "Krita", installations: [{ id: "i1" }] }] }),
    projects_list: () => [],
    app_close: () => null,
    job_cancel: () => true,
    ...extra,
  });
}

function renderApp() {
  return render(<AppRoot client={createQueryClient()} />);
}

beforeEach(() => {
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  overlayStore.setState({ paletteOpen: false, helpOpen: false, jobsOpen: false });
  closeRequestStore.getState().set(null);
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
});

describe("routes", () => {
  it("has the seven areas with their digits, grouped in table order", () => {
    expect(routes.map((r) => [r.path, r.digit])).toEqual([
      ["/start", 1],
      ["/bibliothek", 2],
      ["/programme", 3],
      ["/druck", 4],
      ["/mockups", 5],
      ["/social", 6],
      ["/freistellen", 7],
    ]);
    expect(groupRoutes(routes).map((g) => [g.group, g.rows.map((r) => r.id)])).toEqual([
      ["material", ["library", "programs"]],
      ["output", ["print", "mockup", "social"]],
      ["extra", ["cutout"]],
    ]);
  });
});

describe("the frame", () => {
  it("replaces the root address with /start", async () => {
    bridge();
    window.history.replaceState(null, "", "#/");
    const before = window.history.length;
    renderApp();
    await waitFor(() => expect(window.location.hash).toBe("#/start"));
    expect(window.history.length).toBe(before);
    expect(screen.getByTestId("rail")).toBeTruthy();
  });

  it("keeps an address reached before the root's redirect to /start has run", async () => {
    bridge();
    window.history.replaceState(null, "", "#/");
    // The address changes in the commit that first shows the frame, before its
    // effects run, as a quick click or a driven navigation can at start-up.
    let moved = false;
    const moveEarly = () => {
      if (moved || !document.querySelector('[data-testid="rail"]')) return;
      moved = true;
      window.location.hash = "#/einstellungen/darstellung";
    };
    render(
      <Profiler id="frame" onRender={moveEarly}>
        <AppRoot client={createQueryClient()} />
      </Profiler>,
    );
    await waitFor(() => expect(moved).toBe(true));
    await waitFor(() => expect(screen.getByTestId("settings-darstellung")).toBeTruthy());
    expect(window.location.hash).toBe("#/einstellungen/darstellung");
  });

  it("shows unknown addresses as not found inside the layout", async () => {
    bridge();
    navigate("/gibtsnicht", { replace: true });
    renderApp();
    expect(await screen.findByTestId("not-found")).toBeTruthy();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Seite nicht gefunden");
    expect(document.title).toBe("Seite nicht gefunden – Veltro Studio");
    expect(screen.getByTestId("rail")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Zur Startseite" }));
    expect(window.location.hash).toBe("#/start");
  });

  it("marks the current area, also for sub-addresses, but not for look-alike paths", async () => {
    bridge();
    navigate("/programme/krita", { replace: true });
    renderApp();
    const rail = screen.getByTestId("rail");
    expect(within(rail).getByTestId("rail-programs").getAttribute("aria-current")).toBe("page");
    act(() => navigate("/programmex"));
    expect(within(rail).queryAllByRole("link").filter((l) => l.getAttribute("aria-current"))).toHaveLength(0);
    act(() => navigate("/einstellungen/updates"));
    expect(within(rail).getByTestId("rail-settings").getAttribute("aria-current")).toBe("page");
  });

  it("applies the settings' appearance once they arrive", async () => {
    bridge({ settings_get: () => ({ ...settings, ui: { ...settings.ui, density: "large", theme: "ink" } }) });
    navigate("/start", { replace: true });
    renderApp();
    await waitFor(() => expect(document.documentElement.getAttribute("data-density")).toBe("large"));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });

  it("fills the jobs store from jobs_active and follows jobs:changed", async () => {
    const fake = bridge({ jobs_active: () => [job("a")] });
    renderApp();
    await waitFor(() => expect(jobsStore.getState().active.map((j) => j.id)).toEqual(["a"]));
    await waitFor(() => expect(fake.listeners.get("jobs:changed")?.size).toBe(1));
    act(() => fake.emit("jobs:changed", { active: [], finished: record("a", "failed") }));
    expect(screen.getByTestId("jobs-button").getAttribute("data-lamp")).toBe("failed");
    expect(screen.getByRole("alert").textContent).toContain("Krita a: gescheitert.");
  });
});

describe("the start-up update check", () => {
  it.each([
    ["weekly", 1],
    ["daily", 1],
    ["never", 0],
  ])("asks once per start with frequency %s: %i time(s), and not again on a reconnect", async (frequency, times) => {
    const fake = bridge({ settings_get: () => ({ ...settings, updates: { frequency, lastCheckAt: null } }) });
    const client = createQueryClient();
    render(<AppRoot client={client} />);
    await screen.findByTestId("rail");
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "settings_get").length).toBeGreaterThan(0));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "app_update_check")).toHaveLength(times));
    // Stale and back online: still no second request.
    const cached = client.getQueryCache().find({ queryKey: ["app_update_check"] });
    act(() => cached?.setState({ dataUpdatedAt: 0 }));
    act(() => onlineManager.setOnline(false));
    act(() => onlineManager.setOnline(true));
    await act(async () => {});
    expect(fake.calls.filter((c) => c.cmd === "app_update_check")).toHaveLength(times);
  });
});

describe("close dialog", () => {
  it("shows the pending jobs; keep working closes, quitting sends app_close with force", async () => {
    const fake = bridge();
    renderApp();
    await waitFor(() => expect(fake.listeners.get("app:closeRequested")?.size).toBe(1));
    act(() => fake.emit("app:closeRequested", { activeJobs: [job("a", { subject: "Krita" })] }));
    const dlg = screen.getByTestId("close-dialog");
    expect(within(dlg).getByText(/Noch 1 Auftrag läuft\./)).toBeTruthy();
    expect(within(dlg).getByText("Installieren · Krita")).toBeTruthy();
    fireEvent.click(within(dlg).getByRole("button", { name: "Weiterarbeiten" }));
    expect(closeRequestStore.getState().pending).toBeNull();
    expect(fake.calls.some((c) => c.cmd === "app_close")).toBe(false);

    act(() => fake.emit("app:closeRequested", { activeJobs: [job("a"), job("b")] }));
    expect(within(dlg).getByText(/Noch 2 Aufträge laufen\./)).toBeTruthy();
    fireEvent.click(within(dlg).getByRole("button", { name: "Abbrechen und beenden" }));
    expect(closeRequestStore.getState().pending).toBeNull();
    expect(fake.calls.find((c) => c.cmd === "app_close")?.args).toEqual({ req: { force: true } });
  });
});

describe("jobs panel", () => {
  it("lists active jobs with progress and cancel where allowed", async () => {
    const fake = bridge({
      jobs_active: () => [
        job("a", { progress: 0.456, phase: "download", subject: "Krita" }),
        job("b", { cancellable: false, subject: "Blender" }),
      ],
    });
    renderApp();
    await waitFor(() => expect(jobsStore.getState().active).toHaveLength(2));
    act(() => overlayStore.getState().setJobs(true));
    const panel = await screen.findByTestId("jobs-panel");
    expect(within(panel).getByText("Laden · 46 %")).toBeTruthy();
    expect(within(panel).getByText("läuft …")).toBeTruthy();
    const cancels = within(panel).getAllByRole("button", { name: /^Abbrechen:/ });
    expect(cancels.map((b) => b.getAttribute("aria-label"))).toEqual(["Abbrechen: Installieren · Krita"]);
    fireEvent.click(cancels[0]!);
    await waitFor(() => expect(fake.calls.find((c) => c.cmd === "job_cancel")?.args).toEqual({ req: { jobId: "a" } }));
  });

  it("opening marks failures seen", async () => {
    bridge();
    renderApp();
    act(() => jobsStore.getState().addFinished(record("x", "failed")));
    expect(jobsStore.getState().unseenFailures).toBe(1);
    act(() => overlayStore.getState().setJobs(true));
    await waitFor(() => expect(jobsStore.getState().unseenFailures).toBe(0));
  });

  it("merges this window's records with the history, once each, eight newest", () => {
    const at = (h: number) => `2025-03-05T${String(h).padStart(2, "0")}:00:00Z`;
    const mine: JobRecord[] = [record("a", "succeeded", at(10)), record("b", "failed", at(3))];
    const history: JobRecord[] = Array.from({ length: 10 }, (_, i) => record(`h${i}`, "succeeded", at(i)));
    history.push(record("a", "succeeded", at(10)));
    const out = mergeRecent(mine, history);
    expect(out).toHaveLength(8);
    // Equal times keep this window's record first.
    expect(out.map((r) => r.info.id)).toEqual(["a", "h9", "h8", "h7", "h6", "h5", "h4", "b"]);
    expect(out.filter((r) => r.info.id === "a")).toHaveLength(1);
  });

  it("a library read whose folder is gone says the folder is out of reach", () => {
    const gone = { kind: "libraryRootInvalid", reason: "notADirectory" } as const;
    const cases: { kind: JobRecord["info"]["kind"]; error: JobRecord["error"]; line: string | null }[] = [
      { kind: "libraryScan", error: gone, line: "Ordner nicht erreichbar (umbenannt, gelöscht oder Laufwerk getrennt?)" },
      { kind: "libraryScan", error: undefined, line: null },
      { kind: "install", error: gone, line: "Dieser Ordner geht nicht" },
      {
        kind: "libraryScan",
        error: { kind: "internal", message: "x", correlationId: "c" },
        line: "Etwas ist schiefgelaufen",
      },
    ];
    for (const c of cases) {
      const r: JobRecord = { ...record("s", "failed"), error: c.error };
      r.info = { ...r.info, kind: c.kind };
      expect(jobErrorLine(r), c.kind).toBe(c.line);
    }
  });

  it.each([
    [{ progress: null, phase: null }, null],
    [{ progress: 0.456, phase: null }, { percent: 46, bar: "46 %", line: "46 %" }],
    [{ progress: 1, phase: "extract" }, { percent: 100, bar: "Entpacken 100 %", line: "Entpacken · 100 %" }],
    [{ progress: 0.2, phase: "neuePhase" }, { percent: 20, bar: "neuePhase 20 %", line: "neuePhase · 20 %" }],
  ])("progress texts %j", (j, want) => {
    expect(progressTexts(j)).toEqual(want);
  });
});

describe("palette and help", () => {
  it("opens with its groups; surround entries only on preview pages", async () => {
    bridge();
    navigate("/start", { replace: true });
    renderApp();
    act(() => overlayStore.getState().setPalette(true));
    const palette = screen.getByTestId("palette");
    expect(await within(palette).findByText("Start öffnen")).toBeTruthy();
    expect(within(palette).queryByText("Umfeld hell")).toBeNull();
    expect(await within(palette).findByText("Krita starten")).toBeTruthy();
    act(() => overlayStore.getState().setPalette(false));
    act(() => navigate("/druck"));
    act(() => overlayStore.getState().setPalette(true));
    expect(await within(screen.getByTestId("palette")).findByText("Umfeld hell")).toBeTruthy();
  });

  it("a failing launch closes the palette and toasts the error title", async () => {
    bridge({
      program_launch: () => {
        throw { kind: "launchFailed", reason: "weg" };
      },
    });
    renderApp();
    act(() => overlayStore.getState().setPalette(true));
    fireEvent.click(await screen.findByText("Krita starten"));
    expect(overlayStore.getState().paletteOpen).toBe(false);
    await waitFor(() => expect(toastStore.getState().toasts.map((t) => t.text)).toEqual(["Das Programm startet nicht"]));
  });

  it("help shows the shortcut groups", async () => {
    bridge();
    renderApp();
    act(() => overlayStore.getState().setHelp(true));
    const help = screen.getByTestId("help-overlay");
    expect(within(help).getByText("Tastenkürzel")).toBeTruthy();
    expect(within(help).getByText("Strg+1 … Strg+7")).toBeTruthy();
    expect(within(help).getByText("Überall")).toBeTruthy();
    fireEvent.click(within(help).getAllByRole("button", { name: "Schließen" }).at(-1)!);
    expect(overlayStore.getState().helpOpen).toBe(false);
  });
});

describe("keys inside the palette", () => {
  // The palette's list would take Ctrl+J, K, N and P as vim-style moves.
  it.each([
    ["k", () => !overlayStore.getState().paletteOpen],
    ["j", () => overlayStore.getState().jobsOpen && !overlayStore.getState().paletteOpen],
    // The start page takes "?neu=1" up at once: it opens its dialog and cleans the address.
    [
      "n",
      () =>
        window.location.hash === "#/start?neu=1" ||
        document.querySelector('[data-testid="start-new-project"]')?.hasAttribute("open") === true,
    ],
  ])("Ctrl+%s in the search field is the global shortcut", async (key, done) => {
    bridge();
    navigate("/start", { replace: true });
    renderApp();
    act(() => overlayStore.getState().setPalette(true));
    const input = within(screen.getByTestId("palette")).getByRole("combobox");
    await within(screen.getByTestId("palette")).findByText("Krita starten");
    fireEvent.keyDown(input, { key, ctrlKey: true });
    expect(done()).toBe(true);
  });
});

describe("focus after overlays", () => {
  async function openPaletteFrom(el: HTMLElement) {
    el.focus();
    fireEvent.keyDown(el, { key: "k", ctrlKey: true });
    expect(overlayStore.getState().paletteOpen).toBe(true);
    const palette = within(screen.getByTestId("palette"));
    await waitFor(() => expect(document.activeElement).toBe(palette.getByRole("combobox")));
    return palette;
  }

  it("the help opened from the palette gives focus back to what had it before the palette", async () => {
    bridge();
    navigate("/start", { replace: true });
    renderApp();
    const link = screen.getByTestId("rail-library");
    const palette = await openPaletteFrom(link);
    fireEvent.click(await palette.findByText("Tastenkürzel anzeigen"));
    const help = screen.getByTestId("help-overlay");
    expect(document.activeElement?.textContent).toBe("Tastenkürzel");
    fireEvent.keyDown(help, { key: "Escape" });
    expect(overlayStore.getState().helpOpen).toBe(false);
    expect(document.activeElement).toBe(link);
  });

  it("the help opened over the open palette goes back into the palette", async () => {
    bridge();
    renderApp();
    const palette = await openPaletteFrom(screen.getByTestId("rail-library"));
    const input = palette.getByRole("combobox");
    fireEvent.keyDown(input, { key: "F1" });
    fireEvent.keyDown(screen.getByTestId("help-overlay"), { key: "Escape" });
    expect(overlayStore.getState().paletteOpen).toBe(true);
    expect(document.activeElement).toBe(input);
  });

  it("closing the palette returns to its opener, or to the work area when that is gone", async () => {
    bridge();
    navigate("/start", { replace: true });
    renderApp();
    const link = screen.getByTestId("rail-library");
    await openPaletteFrom(link);
    fireEvent.keyDown(screen.getByTestId("palette"), { key: "Escape" });
    expect(document.activeElement).toBe(link);

    const gone = document.body.appendChild(document.createElement("button"));
    await openPaletteFrom(gone);
    gone.remove();
    fireEvent.keyDown(screen.getByTestId("palette"), { key: "Escape" });
    expect(document.activeElement).toBe(document.getElementById("main"));
  });

  it("a dismissed toast gives focus back to what had it before the toasts", async () => {
    bridge();
    renderApp();
    const link = screen.getByTestId("rail-library");
    link.focus();
    act(() => {
      toastStore.getState().push({ kind: "error", text: "Eins" });
      toastStore.getState().push({ kind: "error", text: "Zwei" });
    });
    const [first, second] = screen.getAllByTestId("toast");
    const close = within(first!).getByRole("button", { name: "Schließen" });
    close.focus();
    fireEvent.click(close);
    expect(screen.getAllByTestId("toast")).toHaveLength(1);
    expect(document.activeElement).toBe(link);

    // Removed by anyone else while it has focus: the same; with the earlier
    // element gone, the work area.
    within(second!).getByRole("button", { name: "Schließen" }).focus();
    act(() => navigate("/programme"));
    act(() => toastStore.getState().dismiss(toastStore.getState().toasts[0]!.id));
    expect(screen.queryAllByTestId("toast")).toHaveLength(0);
    expect(document.activeElement).toBe(link);
  });
});

describe("ErrorBoundary", () => {
  function Boom(): never {
    throw new Error("kaputt");
  }
  it("shows the crash screen and clears it when the key changes", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      const { rerender } = render(
        <ErrorBoundary resetKey="/a">
          <Boom />
        </ErrorBoundary>,
      );
      expect(screen.getByTestId("crash")).toBeTruthy();
      expect(screen.getByText("kaputt")).toBeTruthy();
      expect(error.mock.calls.some((c) => c[0] === "Bildschirm abgestürzt")).toBe(true);
      rerender(
        <ErrorBoundary resetKey="/b">
          <p>wieder da</p>
        </ErrorBoundary>,
      );
      expect(screen.getByText("wieder da")).toBeTruthy();
    } finally {
      error.mockRestore();
    }
  });
});
