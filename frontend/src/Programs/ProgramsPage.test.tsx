import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type Handler } from "../test/fakeBridge";
import { job } from "../test/fixtures";
import { installation, program, programsList } from "../test/programFixtures";
import { jobsStore, toastStore } from "../stores/stores";
import { installDialogStore } from "../install/store";
import { removingStore } from "./rows";
import type { ProgramsList } from "./types";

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
  onboarding: { status: "done", step: 0, selectedPrograms: [], applySetup: true },
};

function bridge(list: () => ProgramsList, extra: Record<string, Handler> = {}) {
  return installFakeBridge({
    settings_get: () => settings,
    jobs_active: () => jobsStore.getState().active,
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.1.0", checkedAt: "x" }),
    projects_list: () => [],
    programs_list: list,
    library_status: () => {
      throw { kind: "libraryNotConfigured" };
    },
    ...extra,
  });
}

// A managed installation's location is its launcher inside the installation folder.
const managed = installation("veltro:krita:5.2.3", { location: "/home/a/.local/share/veltro/programs/krita/5.2.3/krita" });
const found = installation("system:inkscape", {
  programId: "inkscape",
  kind: "system",
  managedByVeltro: false,
  version: "1.3.2",
  location: "/usr/bin/inkscape",
});

function standardList(): ProgramsList {
  return programsList([
    program("krita", { installations: [managed], preferredInstallationId: managed.id }),
    program("inkscape", { category: "vector", installations: [found], preferredInstallationId: found.id }),
    program("blender", { category: "3d" }),
  ]);
}

function renderAt(path: string) {
  navigate(path, { replace: true });
  return render(<AppRoot client={createQueryClient()} />);
}

const row = (id: string) => screen.getByTestId(`program-row-${id}`);

// The page is a lazy chunk; loading it once here keeps the first test within its waits.
beforeAll(async () => {
  await import("./ProgramsPage");
});

beforeEach(() => {
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  installDialogStore.setState({ request: null, queue: [] });
  removingStore.setState({ programIds: [] });
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
});

describe("programs list", () => {
  it("shows each program's live state and follows an install job", async () => {
    bridge(standardList);
    renderAt("/programme");
    await screen.findByTestId("program-row-krita");
    expect(within(row("krita")).getByText("installiert")).toBeTruthy();
    expect(within(row("inkscape")).getByText("gefunden")).toBeTruthy();
    expect(within(row("inkscape")).getByText("Gefunden: 1.3.2 in /usr/bin/inkscape")).toBeTruthy();
    expect(within(row("blender")).getByText("nicht installiert")).toBeTruthy();
    expect(within(row("blender")).getByText("5.2.6 verfügbar")).toBeTruthy();
    expect(within(row("blender")).getByRole("button", { name: "Installieren: Blender" })).toBeTruthy();
    expect(screen.getByText("Programm-Katalog vom 01.03.2025 (eingebaut)")).toBeTruthy();

    act(() => jobsStore.getState().setActive([job("j1", { subject: "Blender", phase: "download", progress: 0.3 })]));
    expect(within(row("blender")).getByText("lädt 50 %")).toBeTruthy();
    expect(within(row("blender")).getByRole("button", { name: "Abbrechen: Blender" })).toBeTruthy();

    // The row's button does not open the detail page; the row does.
    fireEvent.click(within(row("krita")).getByRole("button", { name: "Starten: Krita" }));
    expect(window.location.hash).toBe("#/programme");
    fireEvent.click(row("krita"));
    expect(window.location.hash).toBe("#/programme/krita");
  });

  it("offers no install where the catalog has no download for this system, here and on the detail page", async () => {
    bridge(() =>
      programsList([
        program("kdenlive", { category: "video", latest: null, supportedOnThisPlatform: false }),
        program("blender", { category: "3d" }),
      ]),
    );
    renderAt("/programme");
    await screen.findByTestId("program-row-kdenlive");
    expect(within(row("kdenlive")).getByText("nicht installiert")).toBeTruthy();
    expect(within(row("kdenlive")).queryByRole("button")).toBeNull();
    expect(within(row("kdenlive")).getByText("kein Download")).toBeTruthy();
    expect(within(row("blender")).getByRole("button", { name: "Installieren: Blender" })).toBeTruthy();
    // Ctrl+Enter on the row has nothing to do.
    fireEvent.keyDown(row("kdenlive"), { key: "Enter", ctrlKey: true });
    expect(installDialogStore.getState().request).toBeNull();

    fireEvent.click(row("kdenlive"));
    await screen.findByTestId("program-detail");
    expect(screen.queryByTestId("detail-action")).toBeNull();
    expect(screen.getByTestId("detail-no-download").textContent).toContain("noch keinen geprüften Download");
  });

  it("checks for updates on U but not on Ctrl+U, and rereads the list", async () => {
    let reads = 0;
    let release: () => void = () => {};
    const fake = bridge(
      () => {
        reads += 1;
        return standardList();
      },
      {
        catalog_refresh: () => new Promise<void>((r) => (release = r)),
        programs_rescan: () => {
          throw { kind: "io", op: "read", message: "x" };
        },
      },
    );
    renderAt("/programme");
    await screen.findByTestId("program-row-krita");
    fireEvent.keyDown(window, { key: "u", ctrlKey: true });
    expect(fake.calls.filter((c) => c.cmd === "catalog_refresh")).toHaveLength(0);
    fireEvent.keyDown(window, { key: "U" });
    await waitFor(() => expect(screen.getByTestId("check-updates").textContent).toBe("prüft …"));
    expect(fake.calls.filter((c) => c.cmd === "programs_rescan")).toHaveLength(1);
    const before = reads;
    act(() => release());
    await waitFor(() => expect(screen.getByTestId("check-updates").textContent).toBe("Nach Updates suchen"));
    await waitFor(() => expect(reads).toBe(before + 1));
    // A failed rescan shows nothing.
    expect(toastStore.getState().toasts).toEqual([]);
  });

  it("says why the catalog's refresh failed and which catalog the list still shows, also on coming back", async () => {
    let online = false;
    let lastError: unknown = null;
    bridge(() => ({ ...standardList(), catalog: { ...standardList().catalog, lastError } }), {
      catalog_refresh: () => {
        // As the core does: the refresh's outcome is kept in the catalog's status.
        lastError = online ? null : { kind: "network", host: "veltro.studio", message: "kein Netz", retryable: true };
        if (lastError) throw lastError;
        return { changed: false };
      },
      programs_rescan: () => [],
    });
    renderAt("/programme");
    await screen.findByTestId("program-row-krita");
    fireEvent.click(screen.getByTestId("check-updates"));
    const said =
      "Keine Verbindung. veltro.studio: kein Netz. Die Liste zeigt weiter den Stand: Programm-Katalog vom 01.03.2025 (eingebaut).";
    const notice = await screen.findByText("Die Suche nach Updates ist fehlgeschlagen");
    expect(notice.parentElement?.textContent).toContain(said);

    act(() => navigate("/start"));
    await waitFor(() => expect(screen.queryByTestId("programs-page")).toBeNull());
    act(() => navigate("/programme"));
    const again = await screen.findByText("Die Suche nach Updates ist fehlgeschlagen");
    expect(again.parentElement?.textContent).toContain(said);

    online = true;
    fireEvent.click(screen.getByTestId("check-updates"));
    await waitFor(() => expect(screen.queryByText("Die Suche nach Updates ist fehlgeschlagen")).toBeNull());
    await waitFor(() => expect(screen.getByTestId("check-updates").textContent).toBe("Nach Updates suchen"));
    expect(screen.queryByText("Die Suche nach Updates ist fehlgeschlagen")).toBeNull();
  });

  it("says why only the rescan failed without claiming an old catalog", async () => {
    bridge(standardList, {
      catalog_refresh: () => ({ changed: false }),
      programs_rescan: () => {
        throw { kind: "internal", message: "Suche abgebrochen", correlationId: "c1" };
      },
    });
    renderAt("/programme");
    await screen.findByTestId("program-row-krita");
    fireEvent.click(screen.getByTestId("check-updates"));
    const notice = await screen.findByText("Die Suche nach Updates ist fehlgeschlagen");
    const text = notice.parentElement?.textContent ?? "";
    expect(text).not.toContain("Die Liste zeigt weiter den Stand");
    expect(text).not.toContain("Programm-Katalog vom");
  });

  it("warns about an expired catalog instead of naming its date", async () => {
    bridge(() => ({ ...standardList(), catalog: { ...standardList().catalog, expired: true } }));
    renderAt("/programme");
    await screen.findByText("Der Programm-Katalog ist abgelaufen");
    expect(screen.getByRole("button", { name: "Online prüfen" })).toBeTruthy();
    expect(screen.queryByText(/^Programm-Katalog vom/)).toBeNull();
  });

  it("runs the selected row's action on Ctrl+Enter and opens it on Enter", async () => {
    bridge(standardList);
    renderAt("/programme");
    await screen.findByTestId("program-row-blender");
    const blender = row("blender");
    act(() => blender.focus());
    fireEvent.keyDown(blender, { key: "Enter", ctrlKey: true });
    expect(installDialogStore.getState().request).toEqual({ programId: "blender" });
    fireEvent.keyDown(blender, { key: "Enter" });
    expect(window.location.hash).toBe("#/programme/blender");
  });
});

describe("program detail", () => {
  async function openMenuEntry(name: string) {
    const trigger = screen.getByRole("button", { name: "Weitere Aktionen" });
    fireEvent.pointerDown(trigger, { button: 0, pointerType: "mouse" });
    fireEvent.click(await screen.findByRole("menuitem", { name }));
  }

  it("uninstalls a managed installation, keeping the row at removing until the list is back", async () => {
    let removed = false;
    let finishRemove: () => void = () => {};
    const fake = bridge(
      () =>
        removed
          ? programsList([program("krita")])
          : programsList([program("krita", { installations: [managed], preferredInstallationId: managed.id })]),
      {
        installation_remove: () =>
          new Promise<null>((r) => {
            finishRemove = () => {
              removed = true;
              r(null);
            };
          }),
      },
    );
    renderAt("/programme/krita");
    await screen.findByTestId("program-detail");
    expect(screen.getByText("/home/a/.local/share/veltro/programs/krita/5.2.3")).toBeTruthy();
    await openMenuEntry("Deinstallieren …");
    const dialog = await screen.findByTestId("remove-dialog");
    expect(
      within(dialog).getByText(
        "Gelöscht wird /home/a/.local/share/veltro/programs/krita/5.2.3 (300 MB). Deine Krita-Dateien und die Einrichtung bleiben.",
      ),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Deinstallieren" }));
    await waitFor(() =>
      expect(fake.calls.find((c) => c.cmd === "installation_remove")?.args).toEqual({
        req: { installationId: managed.id, mode: "deleteFiles" },
      }),
    );
    expect(await screen.findByText("wird deinstalliert …")).toBeTruthy();
    expect((screen.getByTestId("detail-action") as HTMLButtonElement).disabled).toBe(true);
    act(() => finishRemove());
    await waitFor(() => expect(toastStore.getState().toasts.map((t) => t.text)).toContain("Krita ist deinstalliert."));
    await waitFor(() => expect(screen.getByText("nicht installiert")).toBeTruthy());
    expect(removingStore.getState().programIds).toEqual([]);
  });

  it("shows a refused forget as an error toast and no success", async () => {
    const fake = bridge(standardList, {
      installation_remove: () => {
        throw {
          kind: "invalidInput",
          field: "installationId",
          reason: "Nur Veltro-Installationen und manuell hinzugefügte lassen sich vergessen",
        };
      },
    });
    renderAt("/programme/inkscape");
    await screen.findByTestId("program-detail");
    await openMenuEntry("Aus der Liste entfernen");
    const dialog = await screen.findByTestId("remove-dialog");
    expect(within(dialog).getByRole("heading", { name: "Inkscape aus der Liste entfernen?" })).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Entfernen" }));
    await waitFor(() =>
      expect(toastStore.getState().toasts).toEqual([
        expect.objectContaining({
          kind: "error",
          text: "Nur Veltro-Installationen und manuell hinzugefügte lassen sich vergessen.",
        }),
      ]),
    );
    expect(fake.calls.find((c) => c.cmd === "installation_remove")?.args).toEqual({
      req: { installationId: found.id, mode: "forget" },
    });
    await waitFor(() => expect(removingStore.getState().programIds).toEqual([]));
  });

  it.each([
    [
      "a found installation whose version could not be read",
      { version: null, problems: [{ kind: "versionUnknown" }] },
      "—",
      "Gefunden in /usr/bin/inkscape, Version nicht gelesen",
    ],
    ["a found installation with its version", { version: "1.2.2" }, "1.2.2", "Gefunden: 1.2.2 in /usr/bin/inkscape"],
  ])("keeps the installed and the catalog's version apart: %s", async (_name, over, installed, foundLine) => {
    const inst = installation("system:inkscape", {
      programId: "inkscape",
      kind: "system",
      managedByVeltro: false,
      location: "/usr/bin/inkscape",
      ...(over as Partial<typeof found>),
    });
    bridge(() => programsList([program("inkscape", { installations: [inst], preferredInstallationId: inst.id })]));
    renderAt("/programme");
    await screen.findByTestId("program-row-inkscape");
    expect(row("inkscape").querySelector(".program-found")?.textContent).toBe(foundLine);

    act(() => navigate("/programme/inkscape"));
    const detail = await screen.findByTestId("program-detail");
    const facts = [...detail.querySelectorAll(".facts-row")].map((r) => [
      r.querySelector("dt")!.textContent,
      r.querySelector("dd")!.textContent,
    ]);
    expect(facts.slice(0, 2)).toEqual([
      ["Installiert", installed],
      ["Im Katalog", "5.2.6"],
    ]);
  });

  it("cancels the running install from the main action, and knows unknown programs", async () => {
    jobsStore.getState().setActive([job("j9", { subject: "Blender", phase: "extract", progress: 0.7 })]);
    const fake = bridge(standardList, { job_cancel: () => true });
    renderAt("/programme/blender");
    await screen.findByTestId("program-detail");
    const main = screen.getByTestId("detail-action");
    expect(main.textContent).toContain("Abbrechen");
    fireEvent.click(main);
    await waitFor(() =>
      expect(fake.calls.find((c) => c.cmd === "job_cancel")?.args).toEqual({ req: { jobId: "j9" } }),
    );

    act(() => navigate("/programme/gibtsnicht"));
    expect(await screen.findByText("Dieses Programm gibt es nicht.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Zurück zu den Programmen" }));
    expect(window.location.hash).toBe("#/programme");
  });
});
