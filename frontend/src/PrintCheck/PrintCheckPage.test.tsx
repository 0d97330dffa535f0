import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { dropStore, jobsStore, toastStore } from "../stores/stores";
import { FixedObserver, exportPlan, finding, garment, printProfile, printReport, refusedPlan } from "../test/printFixtures";
import type { FileHandleInfo } from "../ipc/types";
import type { PrintReport } from "./types";
import { programsList } from "../test/programFixtures";

const affinityLink = { id: "affinity", name: "Affinity", description: "Grafikprogramm.", note: null };
const shirtigoLink = { id: "shirtigo", name: "Shirtigo", description: "Druckdienst.", note: null };

const settings = {
  ui: {
    theme: "paper",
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

function handle(id: string, over: Partial<FileHandleInfo> = {}): FileHandleInfo {
  return {
    id,
    name: `${id}.png`,
    displayPath: `~/Bilder/${id}.png`,
    mime: "image/png",
    size: 1000,
    url: `vxfile://localhost/${id}`,
    source: "drop",
    ...over,
  };
}

interface Setup {
  report?: (req: Record<string, unknown>) => PrintReport | Promise<PrintReport>;
  garments?: ReturnType<typeof garment>[];
  projects?: { id: string; name: string; lastFile: null }[];
  extra?: Record<string, Handler>;
}

function bridge({ report, garments, projects, extra }: Setup = {}): FakeBridge {
  return installFakeBridge({
    settings_get: () => settings,
    settings_update: () => settings,
    jobs_active: () => [],
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.1.0", checkedAt: "x" }),
    library_status: () => {
      throw { kind: "libraryNotConfigured" };
    },
    print_profiles_list: () => [printProfile("hoodie", { defaultWidthMm: 200 }), printProfile("front")],
    brand_get: () => ({ garmentColors: garments ?? [garment("weiss"), garment("schwarz")] }),
    projects_list: () => projects ?? [],
    printcheck_analyze: (args) => {
      const req = (args as { req: Record<string, unknown> }).req;
      return report ? report(req) : printReport({ placement: { ...printReport().placement, plannedWidthMm: req.plannedWidthMm as number } });
    },
    // Unless a test says otherwise the export prints at the planned width.
    printcheck_plan: (args) => exportPlan((args as { req: { options: { plannedWidthMm: number } } }).req.options.plannedWidthMm),
    ...extra,
  });
}

function renderPage(withFile?: FileHandleInfo) {
  if (withFile) dropStore.getState().push([withFile]);
  navigate("/druck", { replace: true });
  return render(<AppRoot client={createQueryClient()} />);
}

const analyzeCalls = (fake: FakeBridge) =>
  fake.calls.filter((c) => c.cmd === "printcheck_analyze").map((c) => (c.args as { req: Record<string, unknown> }).req);
type PlanReq = { options: { plannedWidthMm: number; offsetTopMm: number; allowUpscale: boolean } };
const planReq = (args: unknown) => (args as { req: PlanReq }).req;
// The export is offered once the dry run has answered.
const exportOffered = () => waitFor(() => expect(outputBar().getAttribute("data-state")).toBe("ready"));
const exportButton = () => screen.getByRole("button", { name: /Für Shirtigo exportieren/ });
const outputBar = () => screen.getByRole("region", { name: "Ausgang" });

// The route loads the page lazily; loading it once here keeps the first test's
// waits about the page, not about the module.
beforeAll(async () => {
  await import("./PrintCheckPage");
});

afterEach(() => vi.unstubAllGlobals());

beforeEach(() => {
  vi.stubGlobal("ResizeObserver", FixedObserver);
  dropStore.setState({ serial: 0, handles: [] });
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
});

describe("print check page", () => {
  it("starts with the first profile, falls back to the first garment and analyses the handed-over file", async () => {
    const fake = bridge({ garments: [garment("navy"), garment("weiss")] });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    const req = analyzeCalls(fake).at(-1)!;
    // No analysis goes out for the width that held before the profile arrived.
    expect(analyzeCalls(fake).map((r) => r.plannedWidthMm)).not.toContain(280);
    expect(req).toMatchObject({ handleId: "motiv", profileId: "hoodie", garmentColorId: "navy", technique: "dtg", plannedWidthMm: 200 });
    expect(screen.getByRole("radio", { name: "Farbe navy" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByTestId("file-chip").textContent).toContain("motiv.png · 2000 × 2500 px");
    expect(screen.getByTestId("print-live").textContent).toBe("Prüfung fertig: 0 Hinweise, 0 Fehler");
  });

  it("reads the width and offset fields within their bounds", async () => {
    const fake = bridge();
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    const width = screen.getByTestId("width-input") as HTMLInputElement;
    const offset = screen.getByTestId("offset-input") as HTMLInputElement;
    expect(width.value).toBe("200,0");
    for (const typed of ["0", "-5", "abc"]) {
      fireEvent.change(width, { target: { value: typed } });
      expect(width.value).toBe(typed);
      fireEvent.blur(width);
      expect(width.value).toBe("200,0");
    }
    const table: [string, string][] = [
      ["5", "10,0"],
      ["1000", "400,0"],
      ["123,45", "123,5"],
    ];
    // While the field has focus it keeps what was typed; leaving it shows the value in use.
    for (const [typed, shown] of table) {
      act(() => width.focus());
      fireEvent.change(width, { target: { value: typed } });
      expect(width.value).toBe(typed);
      act(() => width.blur());
      expect(width.value).toBe(shown);
    }
    await waitFor(() => expect(analyzeCalls(fake).at(-1)!.plannedWidthMm).toBe(123.45));
    for (const [typed, shown] of [["-3", "0,0"], ["999", "400,0"]] as const) {
      fireEvent.change(offset, { target: { value: typed } });
      fireEvent.blur(offset);
      expect(offset.value).toBe(shown);
    }
  });

  it("plans a fix from the report and opens the finding again when the option is set back by hand", async () => {
    const fake = bridge({
      report: () =>
        printReport({
          findings: [finding("alpha.semiTransparent", { severity: "error", params: { sharePercent: 20 }, fix: "semiTransparency" })],
        }),
      extra: { printcheck_export: () => new Promise(() => {}) },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Nicht druckbar", {}, { timeout: 5000 });
    fireEvent.click(screen.getByRole("button", { name: /Halbtransparenz/ }));
    fireEvent.click(screen.getByRole("button", { name: "Beheben" }));
    expect(screen.getByText("wird beim Export behoben")).toBeTruthy();
    expect(screen.getByText("Druckbereit")).toBeTruthy();
    const select = screen.getByRole("combobox", { name: "Halbtransparenz" }) as HTMLSelectElement;
    expect(select.value).toBe("threshold");
    fireEvent.change(select, { target: { value: "keep" } });
    expect(screen.queryByText("wird beim Export behoben")).toBeNull();
    expect(screen.getByRole("button", { name: "Beheben" })).toBeTruthy();
    expect(screen.getByText("Nicht druckbar")).toBeTruthy();
    expect(within(outputBar()).getByText("Zuerst beheben: Halbtransparenz")).toBeTruthy();
    // Another option that removes the semi-transparency counts as planned too.
    fireEvent.change(select, { target: { value: "blendWithGarment" } });
    expect(screen.getByText("wird beim Export behoben")).toBeTruthy();
    // The export is offered once the plan of the new options is in.
    await exportOffered();
    fireEvent.click(exportButton());
    const req = (fake.calls.find((c) => c.cmd === "printcheck_export")!.args as { req: Record<string, any> }).req;
    expect(req.options.fixes.semiTransparency).toBe("blendWithGarment");
  });

  it("shows the fixes the options keep from the previous file as planned for the next one", async () => {
    const semi = (name: string) =>
      printReport({
        file: { ...printReport().file, name },
        findings: [finding("alpha.semiTransparent", { params: { sharePercent: 20 }, fix: "semiTransparency" })],
      });
    const next = handle("zweit", { source: "dialog" });
    bridge({
      report: (req) => semi(`${req.handleId as string}.png`),
      extra: { file_pick: () => [next] },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbar mit Hinweisen", {}, { timeout: 5000 });
    fireEvent.click(screen.getByRole("button", { name: /Halbtransparenz/ }));
    fireEvent.click(screen.getByRole("button", { name: "Beheben" }));
    expect(screen.getByText("Druckbereit")).toBeTruthy();
    for (const bring of [
      () => act(() => window.dispatchEvent(new Event("veltro:open-file"))),
      () => act(() => dropStore.getState().push([handle("dritt")])),
    ]) {
      const before = screen.getByTestId("file-chip").textContent;
      await bring();
      await waitFor(() => expect(screen.getByTestId("file-chip").textContent).not.toBe(before));
      await screen.findByText("Druckbereit", {}, { timeout: 5000 });
      // The picker closes the open row, a drop keeps it open.
      const row = screen.getByRole("button", { name: /Halbtransparenz/ });
      if (row.getAttribute("aria-expanded") === "false") fireEvent.click(row);
      expect(screen.getByText("wird beim Export behoben")).toBeTruthy();
      expect((screen.getByRole("combobox", { name: "Halbtransparenz" }) as HTMLSelectElement).value).toBe("threshold");
    }
  });

  it("exports with the planned width, offset and garment, shows progress, the result, and clears it on a width change", async () => {
    let finish: (v: unknown) => void = () => {};
    const fake = bridge({
      projects: [
        { id: "p2", name: "Sommer", lastFile: null },
        { id: "p1", name: "Winter", lastFile: null },
      ],
      extra: { printcheck_export: () => new Promise((r) => (finish = r)) },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    await exportOffered();
    fireEvent.click(exportButton());
    const call = fake.calls.find((c) => c.cmd === "printcheck_export")!;
    const req = (call.args as { req: Record<string, any> }).req;
    expect(req).toMatchObject({ handleId: "motiv", profileId: "hoodie", garmentColorId: "schwarz", technique: "dtg" });
    expect(req.options).toMatchObject({
      plannedWidthMm: 200,
      offsetTopMm: 50,
      colorProfile: "adobeRgb",
      destination: { kind: "project", projectId: "p2" },
    });
    const channel = fake.channels.get((call.args as { onEvent: { __veltroChannel: number } }).onEvent.__veltroChannel)!;
    act(() => {
      channel({ type: "started", jobId: "job-7" });
      channel({ type: "stage", stage: "resample" });
    });
    expect(jobsStore.getState().watched.has("job-7")).toBe(true);
    expect(within(outputBar()).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("57");
    const name = "halbtransparent_tee-front_200mm_300dpi_schwarz.png";
    const path = `~/Projekte/Sommer-Kollektion mit langem Namen/Export/Druck/${name}`;
    await act(async () => finish({ output: { ...handle("out"), name, displayPath: path } }));
    // The name stays whole after the folder, which is what gets cut when the bar is narrow; the tooltip has it all.
    const saved = outputBar().querySelector(".output-message")!;
    expect(saved.textContent).toBe(`Gespeichert: ${path}`);
    expect(saved.querySelector(".output-message-lead")?.textContent).toBe("Gespeichert: ");
    expect(saved.querySelector(".output-message-keep")?.textContent).toBe(name);
    expect(saved.querySelector(".output-message-cut")?.textContent).toBe("~/Projekte/Sommer-Kollektion mit langem Namen/Export/Druck/");
    expect(saved.getAttribute("title")).toBe(`Gespeichert: ${path}`);
    expect(within(outputBar()).queryByRole("note")).toBeNull();
    fireEvent.click(within(outputBar()).getByRole("button", { name: "Im Ordner zeigen" }));
    expect(fake.calls.at(-1)).toMatchObject({ cmd: "app_reveal", args: { req: { target: { kind: "fileHandle", handleId: "out" } } } });
    fireEvent.change(screen.getByTestId("width-input"), { target: { value: "150" } });
    expect(within(outputBar()).queryByText(/^Gespeichert/)).toBeNull();
    expect(exportButton()).toBeTruthy();
  });

  it("shows the export's note when no placement sidecar was written", async () => {
    const note = "Keine Begleitdatei geschrieben: „druck.shirtigo.json“ gibt es dort schon und ist keine Begleitdatei; sie bleibt unverändert.";
    bridge({ extra: { printcheck_export: () => ({ output: handle("out"), placementJson: null, placementNote: note }) } });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    await exportOffered();
    fireEvent.click(exportButton());
    expect((await within(outputBar()).findByRole("note")).textContent).toBe(note);
    expect(outputBar().querySelector("[aria-live]")?.textContent).toContain(note);
  });

  it("says in the output bar's first line what width the export's plan prints, with whole lines as tooltips", async () => {
    // 2000 px at 300 dpi are 169.3 mm, less than the planned 200 mm, unless upscaled.
    const fake = bridge({
      extra: {
        printcheck_plan: (args) => {
          const { options } = planReq(args);
          return options.allowUpscale ? exportPlan(options.plannedWidthMm, 2362, 2953) : exportPlan(169.33);
        },
      },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    const items = () => [...outputBar().querySelectorAll(".measure-item .t-data")].map((e) => e.textContent);
    const target = () => outputBar().querySelector(".output-target")!;
    await waitFor(() => expect(target().textContent).toBe("Shirtigo · 169,3 mm breit statt 200,0 mm"));
    expect(target().getAttribute("title")).toBe("Shirtigo · 169,3 mm breit statt 200,0 mm");
    expect(items()).toEqual(["PNG", "2000 × 2500 px", "300 dpi", "Adobe RGB", "ca. 977 KB"]);
    expect(outputBar().querySelector(".measure-line")!.getAttribute("title")).toBe(items().join(" · "));
    fireEvent.click(screen.getByRole("checkbox", { name: "Hochrechnen erlauben, falls das Motiv zu klein ist" }));
    await waitFor(() => expect(target().textContent).toBe("Shirtigo · 200,0 mm breit"));
    expect(items()).toContain("2362 × 2953 px");
    fireEvent.change(screen.getByTestId("width-input"), { target: { value: "150" } });
    await waitFor(() => expect(target().textContent).toBe("Shirtigo · 150,0 mm breit"));
    // The dry run gets the request the export gets.
    fireEvent.click(exportButton());
    const exported = (fake.calls.find((c) => c.cmd === "printcheck_export")!.args as { req: unknown }).req;
    expect(planReq(fake.calls.filter((c) => c.cmd === "printcheck_plan").at(-1)!.args)).toEqual(exported);
  });

  it("shows only the plan of the width shown and, while that is out, offers no export", async () => {
    // A motif 2000 px wide prints the planned width up to 169.3 mm; the plan
    // of one width is held back until the test lets it go.
    const held = new Map<number, () => void>();
    bridge({
      extra: {
        printcheck_plan: (args) => {
          const w = planReq(args).options.plannedWidthMm;
          const plan = exportPlan(Math.min(w, 169.33));
          if (w !== 380) return plan;
          return new Promise((resolve) => held.set(w, () => resolve(plan)));
        },
      },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    const target = () => outputBar().querySelector(".output-target")!.textContent;
    fireEvent.change(screen.getByTestId("width-input"), { target: { value: "38" } });
    await waitFor(() => expect(target()).toBe("Shirtigo · 38,0 mm breit"));
    await exportOffered();
    fireEvent.change(screen.getByTestId("width-input"), { target: { value: "380" } });
    await waitFor(() => expect(held.has(380)).toBe(true));
    // The plan of 38 mm is not said of 380 mm, and nothing is offered meanwhile.
    expect(target()).toBe("Shirtigo");
    expect(outputBar().textContent).not.toContain("38,0 mm");
    expect(outputBar().getAttribute("data-state")).toBe("blocked");
    expect(within(outputBar()).getByText("Export wird berechnet")).toBeTruthy();
    expect(within(outputBar()).queryByRole("button", { name: "Trotzdem exportieren …" })).toBeNull();
    act(() => held.get(380)!());
    await waitFor(() => expect(target()).toBe("Shirtigo · 169,3 mm breit statt 380,0 mm"));
  });

  it("checks its file anew when the file changes on disk, and plans for the new version", async () => {
    let width = 2000;
    const fake = bridge({
      report: (req) =>
        printReport({
          file: { ...printReport().file, widthPx: width, heightPx: width },
          placement: { ...printReport().placement, plannedWidthMm: req.plannedWidthMm as number },
        }),
      extra: { printcheck_plan: (args) => exportPlan(planReq(args).options.plannedWidthMm, width, width) },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    await waitFor(() => expect(screen.getByTestId("file-chip").textContent).toContain("2000 × 2000 px"));
    await waitFor(() => expect(outputBar().textContent).toContain("2000 × 2000 px"));
    const plans = fake.calls.filter((c) => c.cmd === "printcheck_plan").length;
    width = 1200;
    act(() => fake.emit("printcheck:fileChanged", { handleId: "motiv" }));
    await waitFor(() => expect(screen.getByTestId("file-chip").textContent).toContain("1200 × 1200 px"));
    await waitFor(() => expect(outputBar().textContent).toContain("1200 × 1200 px"));
    expect(fake.calls.filter((c) => c.cmd === "printcheck_plan").length).toBeGreaterThan(plans);
  });

  it("says in the force dialog how wide the export prints a motif too small for the width", async () => {
    bridge({
      report: () =>
        printReport({
          findings: [finding("resolution.tooLow", { severity: "error", params: { effectiveDpi: 109, maxWidthMm: 101 } })],
        }),
      extra: { printcheck_plan: () => exportPlan(100.838, 1191, 1191), printcheck_export: () => new Promise(() => {}) },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Nicht druckbar", {}, { timeout: 5000 });
    await within(outputBar()).findByText("Shirtigo · 100,8 mm breit statt 200,0 mm");
    fireEvent.click(within(outputBar()).getByRole("button", { name: "Trotzdem exportieren …" }));
    const dialog = await screen.findByTestId("force-dialog");
    expect(within(dialog).getByTestId("force-width").textContent).toBe(
      "Sie wird 100,8 mm breit gedruckt, nicht 200,0 mm: Für die geplante Breite müsste das Motiv hochgerechnet werden.",
    );
  });

  it("fails the fit check and offers no export when the plan refuses the offset", async () => {
    const fake = bridge({
      extra: {
        printcheck_plan: (args) =>
          planReq(args).options.offsetTopMm > 100
            ? refusedPlan("offsetTopMm", "Motiv ragt unten aus der Druckfläche")
            : exportPlan(planReq(args).options.plannedWidthMm),
        printcheck_export: () => new Promise(() => {}),
      },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    fireEvent.change(screen.getByTestId("offset-input"), { target: { value: "150" } });
    await screen.findByText("Nicht druckbar");
    expect(screen.getByTestId("check-fit").getAttribute("data-state")).toBe("error");
    const reason = within(outputBar()).getByText("Motiv ragt unten aus der Druckfläche");
    expect(reason.getAttribute("title")).toBe("Motiv ragt unten aus der Druckfläche");
    expect(within(outputBar()).queryByRole("button", { name: "Trotzdem exportieren …" })).toBeNull();
    expect(within(outputBar()).queryByText(/ px$/)).toBeNull();
    // The run action opens the fit check, which says why.
    fireEvent.click(exportButton());
    expect(fake.calls.some((c) => c.cmd === "printcheck_export")).toBe(false);
    expect(screen.getByRole("button", { name: /Passt auf Druckfläche/ }).getAttribute("aria-expanded")).toBe("true");
    expect(within(screen.getByTestId("export-refusal")).getByText("Motiv ragt unten aus der Druckfläche")).toBeTruthy();
    // Back inside the area the export is offered again.
    fireEvent.change(screen.getByTestId("offset-input"), { target: { value: "20" } });
    await screen.findByText("Druckbereit");
    fireEvent.click(exportButton());
    expect(fake.calls.some((c) => c.cmd === "printcheck_export")).toBe(true);
  });

  it("takes the technique of a profile that does not print the one in use", async () => {
    const fake = bridge({
      extra: {
        print_profiles_list: () => [printProfile("front"), printProfile("aermel", { techniques: ["dtf"] })],
        printcheck_analyze: (args) => {
          const req = (args as { req: { profileId: string; technique: string } }).req;
          if (req.profileId === "aermel" && req.technique !== "dtf") throw { kind: "invalidInput", field: "technique", reason: "passt nicht" };
          return printReport();
        },
      },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    expect(screen.getByRole("radio", { name: "DTG" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.change(screen.getByRole("combobox", { name: "Druckprofil" }), { target: { value: "aermel" } });
    await waitFor(() => expect(analyzeCalls(fake).at(-1)).toMatchObject({ profileId: "aermel", technique: "dtf" }));
    await screen.findByText("Druckbereit");
    expect(screen.queryByText(/lässt sich nicht öffnen/)).toBeNull();
    expect(screen.getByRole("radio", { name: "DTF" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.queryByRole("radio", { name: "DTG" })).toBeNull();
    expect(analyzeCalls(fake).some((r) => r.profileId === "aermel" && r.technique === "dtg")).toBe(false);
  });

  it("returns quietly after a cancelled export and reports any other failure", async () => {
    const answers: unknown[] = [{ kind: "cancelled" }, { kind: "io", op: "write", path: "/x", message: "voll" }];
    bridge({ extra: { printcheck_export: () => Promise.reject(answers.shift()) } });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    await exportOffered();
    fireEvent.click(exportButton());
    await waitFor(() => expect(exportButton()).toBeTruthy());
    expect(within(outputBar()).queryByText(/fehlgeschlagen/)).toBeNull();
    fireEvent.click(exportButton());
    await within(outputBar()).findByText(/^Export fehlgeschlagen: /);
    fireEvent.click(within(outputBar()).getByRole("button", { name: "Erneut exportieren" }));
    expect(exportButton()).toBeTruthy();
  });

  it("blocks on errors, jumps to the first one and exports only through the force dialog", async () => {
    const fake = bridge({
      report: () =>
        printReport({
          findings: [
            finding("file.tooLarge", { severity: "error", params: { fileBytes: 4e7, limitBytes: 3e7 } }),
            finding("size.belowMinPixels", { severity: "error", params: { widthPx: 1, heightPx: 1, minPx: 500 } }),
          ],
        }),
      extra: { printcheck_export: () => new Promise(() => {}) },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Nicht druckbar", {}, { timeout: 5000 });
    const reason = await within(outputBar()).findByText("2 Fehler zuerst beheben, als Erstes: Pixelmaße");
    expect(reason.getAttribute("title")).toBe("2 Fehler zuerst beheben, als Erstes: Pixelmaße");
    fireEvent.click(exportButton());
    expect(fake.calls.some((c) => c.cmd === "printcheck_export")).toBe(false);
    expect(screen.getByRole("button", { name: /Pixelmaße/ }).getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(within(outputBar()).getByRole("button", { name: "Trotzdem exportieren …" }));
    const dialog = await screen.findByTestId("force-dialog");
    expect(within(dialog).getByText("Die Datei hat 2 Fehler. Shirtigo kann sie ablehnen oder unschön drucken.")).toBeTruthy();
    // The export prints at the planned width: the dialog names no other.
    expect(within(dialog).queryByTestId("force-width")).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "Trotzdem exportieren" }));
    expect(fake.calls.some((c) => c.cmd === "printcheck_export")).toBe(true);
  });

  it("asks for a file first, keeps 'save as' without projects, and names an unsupported format", async () => {
    const picked = handle("kaputt", { name: "bild.kra", source: "dialog" });
    const fake = bridge({
      report: () => Promise.reject({ kind: "unsupportedFormat", format: "kra", supported: ["png"] }),
      extra: { file_pick: () => [picked] },
    });
    renderPage();
    await screen.findByText("Keine Datei", {}, { timeout: 5000 });
    expect(within(outputBar()).getByText("Erst eine Datei wählen")).toBeTruthy();
    fireEvent.click(await screen.findByText("Export"));
    expect((screen.getByRole("combobox", { name: "Ziel" }) as HTMLSelectElement).value).toBe("dialog");
    fireEvent.click(exportButton());
    await screen.findByText(
      "bild.kra lässt sich nicht öffnen: Das Format KRA wird nicht unterstützt. Exportiere aus Krita als PNG mit 8 Bit.",
    );
    expect(fake.calls.filter((c) => c.cmd === "file_pick")[0]!.args).toEqual({ req: { purpose: "printcheck" } });
    // Nothing runs any more: the verdict and the output bar say the file cannot be checked.
    expect(screen.queryByText("Wird gemessen")).toBeNull();
    expect(screen.getByText("Nicht lesbar")).toBeTruthy();
    expect(within(outputBar()).queryByText("Prüfung läuft")).toBeNull();
    expect(within(outputBar()).getByText("Diese Datei lässt sich nicht prüfen")).toBeTruthy();
  });

  it.each([
    {
      name: "an empty file named .png",
      file: { name: "leer.png", size: 0 },
      error: { kind: "unsupportedFormat", format: "png", supported: ["png", "jpeg", "tiff", "webp"] },
      want: "leer.png lässt sich nicht öffnen: Die Datei ist leer.",
    },
    {
      name: "a text named .png",
      file: { name: "notiz.png", size: 120 },
      error: { kind: "unsupportedFormat", format: "png", supported: ["png", "jpeg", "tiff", "webp"] },
      want: "notiz.png lässt sich nicht öffnen: Die Datei endet auf .png, ist aber kein Bild.",
    },
    {
      name: "a damaged PNG, whose decoder speaks English",
      file: { name: "kaputt.png", size: 5000 },
      error: { kind: "imageDecode", reason: "PNG: Read Error" },
      want: "kaputt.png lässt sich nicht öffnen: Die Datei ist beschädigt oder unvollständig.",
    },
    {
      name: "a reason of our own",
      file: { name: "leer2.png", size: 70 },
      error: { kind: "imageDecode", reason: "Bild hat die Größe 0" },
      want: "leer2.png lässt sich nicht öffnen: Bild hat die Größe 0",
    },
  ])("says in German what is wrong with $name and ends the running state", async ({ file, error, want }) => {
    const picked = handle("unlesbar", { name: file.name, size: file.size, source: "dialog" });
    bridge({ report: () => Promise.reject(error), extra: { file_pick: () => [picked] } });
    renderPage();
    await screen.findByText("Keine Datei", {}, { timeout: 5000 });
    fireEvent.click(screen.getByRole("button", { name: /Datei wählen/ }));
    await screen.findByText(want, {}, { timeout: 5000 });
    expect(document.body.textContent).not.toContain("Read Error");
    expect(screen.queryByText("Wird gemessen")).toBeNull();
    expect(within(outputBar()).queryByText("Prüfung läuft")).toBeNull();
    // Behind the notice the print area shows no picture of the file.
    await waitFor(() => expect(screen.getByTestId("print-area")).toBeTruthy());
    expect(screen.queryByTestId("print-motif")).toBeNull();
  });

  it("shows a CMYK picture's pixel rules as not checked and offers no export that can only fail", async () => {
    const fake = bridge({
      report: () =>
        printReport({
          file: { name: "motiv.png", format: "jpeg", widthPx: 600, heightPx: 400, fileBytes: 90_000, channels: "cmyk" },
          color: { profile: "cmyk" },
          alpha: { present: false, semiAreaShareOfVisible: 0, ghostPixelCount: 0 },
          bounds: null,
          trimmedPx: null,
          minStrokePx: null,
          garment: { colorId: "schwarz", underbase: true },
          findings: [
            finding("format.jpegNoAlpha"),
            finding("resolution.metadataMismatch", { severity: "info", params: { dpi: 72 } }),
            finding("color.cmyk", { severity: "error" }),
          ],
        }),
      extra: { printcheck_plan: () => refusedPlan(null, "Dieses Bild kann nicht exportiert werden") },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Nicht druckbar", {}, { timeout: 5000 });
    // Dateiformat is the only hint; eight rows were not checked, only the file size passed.
    expect(screen.getByText("1 Hinweis · 1 Fehler · 8 nicht geprüft")).toBeTruthy();
    expect(screen.getByRole("button", { name: "1 Regel erfüllt" })).toBeTruthy();
    for (const id of ["size", "alphaBg", "semi", "ghost", "contrast"])
      expect(screen.getByTestId(`check-${id}`).getAttribute("data-state")).toBe("open");
    // Nothing worked out from the pixel width stands as measured beside the width.
    expect(screen.getByTestId("effective-dpi").textContent).toBe("—");
    expect(screen.queryByText(/bleibt es bei 300 dpi/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Farbraum/ }));
    expect(screen.getByText(/Wandle die Datei in einem Bildprogramm in RGB um und prüfe sie dann erneut/)).toBeTruthy();
    expect(screen.queryByText(/Der Export rechnet in RGB um/)).toBeNull();
    // No export size, no "anyway": the bar says in the export's words why there is no export.
    expect(await within(outputBar()).findByText("Dieses Bild kann nicht exportiert werden")).toBeTruthy();
    expect(within(outputBar()).queryByText(/ px$/)).toBeNull();
    expect(within(outputBar()).queryByRole("button", { name: "Trotzdem exportieren …" })).toBeNull();
    fireEvent.click(exportButton());
    expect(fake.calls.some((c) => c.cmd === "printcheck_export")).toBe(false);
  });

  it.each([
    {
      name: "a picture above the pixel limit",
      error: { kind: "imageTooLarge", widthPx: 11000, heightPx: 11000, maxPixels: 120_000_000 },
      verdict: "Zu groß",
      title: "bild.png ist zu groß für die Prüfung: 11000 × 11000 px sind mehr als die erlaubten 120 Megapixel.",
      bar: "Diese Datei ist zu groß für die Prüfung",
    },
    {
      name: "a picture of a kind the decoders do not read",
      error: { kind: "imageUnsupported", reason: "TIFF mit 32 Bit je Kanal als Gleitkommazahl wird nicht unterstützt" },
      verdict: "Bildart nicht unterstützt",
      title:
        "bild.png lässt sich nicht prüfen: TIFF mit 32 Bit je Kanal als Gleitkommazahl wird nicht unterstützt. Speichere das Bild in einem Bildprogramm als PNG mit 8 Bit in RGB.",
      bar: "Diese Bildart wird nicht unterstützt",
    },
    {
      name: "a check that ran out of memory",
      error: { kind: "internal", message: "Es war nicht genug Arbeitsspeicher frei.", correlationId: "c-1" },
      verdict: "Nicht geprüft",
      title: "bild.png wurde nicht geprüft: Es war nicht genug Arbeitsspeicher frei. (Kennung c-1)",
      bar: "Die Prüfung ist fehlgeschlagen",
    },
  ])("tells one story for $name in the verdict, the notice and the bar", async ({ error, verdict, title, bar }) => {
    bridge({ report: () => Promise.reject(error) });
    renderPage(handle("bild"));
    await screen.findByText(verdict, {}, { timeout: 5000 });
    expect(screen.getByText(title)).toBeTruthy();
    expect(within(outputBar()).getByText(bar)).toBeTruthy();
    for (const other of ["Nicht lesbar", /lässt sich nicht öffnen/, "Diese Datei lässt sich nicht prüfen", /Etwas ist schiefgelaufen/])
      expect(screen.queryByText(other)).toBeNull();
  });

  it("says why the exported file's folder or the provider's page did not open", async () => {
    const fake = bridge({
      extra: {
        programs_list: () => programsList([], { links: [shirtigoLink] }),
        printcheck_export: () => ({ output: handle("out") }),
        app_reveal: () => Promise.reject({ kind: "internal", message: "xdg-open: not found", correlationId: "c-2" }),
        app_open_external: () => Promise.reject({ kind: "internal", message: "xdg-open: not found", correlationId: "c-3" }),
      },
    });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    await exportOffered();
    fireEvent.click(exportButton());
    fireEvent.click(await within(outputBar()).findByRole("button", { name: "Im Ordner zeigen" }));
    await waitFor(() => expect(toastStore.getState().toasts).toHaveLength(1));
    expect(toastStore.getState().toasts[0]).toMatchObject({
      kind: "error",
      text: "Der Ordner ließ sich nicht öffnen. Das System hat keinen Dateimanager dafür gestartet.",
    });
    fireEvent.click(within(outputBar()).getByRole("button", { name: "Shirtigo öffnen" }));
    await waitFor(() => expect(toastStore.getState().toasts).toHaveLength(2));
    expect(toastStore.getState().toasts[1]).toMatchObject({
      kind: "error",
      text: "Shirtigo ließ sich nicht öffnen. Das System hat keinen Browser dafür gestartet.",
    });
    const opened = fake.calls.filter((c) => c.cmd === "app_open_external").map((c) => c.args);
    expect(opened).toEqual([{ req: { target: { kind: "catalogLink", linkId: "shirtigo" } } }]);
  });

  // The built-in catalog points only to Affinity: a button for a link that is
  // not there could only fail.
  it.each([
    { name: "a catalog without the provider's link", list: () => programsList([], { links: [affinityLink] }), shown: false },
    { name: "a programs list that failed", list: () => Promise.reject({ kind: "internal", message: "x", correlationId: "c" }), shown: false },
    { name: "a catalog with the provider's link", list: () => programsList([], { links: [affinityLink, shirtigoLink] }), shown: true },
  ])("after an export offers the provider's page only with $name", async ({ list, shown }) => {
    const fake = bridge({ extra: { programs_list: list, printcheck_export: () => ({ output: handle("out") }) } });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    await exportOffered();
    fireEvent.click(exportButton());
    await within(outputBar()).findByRole("button", { name: "Im Ordner zeigen" });
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "programs_list")).toBe(true));
    await act(async () => {});
    expect(!!within(outputBar()).queryByRole("button", { name: "Shirtigo öffnen" })).toBe(shown);
  });

  it("starts a new file at the top of the inspector, its verdict in view", async () => {
    bridge();
    renderPage(handle("eins"));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    const body = document.querySelector(".inspector-body")!;
    let top = 0;
    Object.defineProperty(body, "scrollTop", { configurable: true, get: () => top, set: (v: number) => (top = v) });
    top = 480;
    act(() => dropStore.getState().push([handle("zwei")]));
    await waitFor(() => expect(screen.getByTestId("file-chip-name").textContent).toBe("zwei.png"));
    expect(top).toBe(0);
    // The same file with another width keeps where the user is.
    top = 300;
    fireEvent.change(screen.getByTestId("width-input"), { target: { value: "150" } });
    expect(top).toBe(300);
  });

  it.each([
    {
      name: "a brand kit that does not read",
      brand: () => Promise.reject({ kind: "packInvalid", reason: "/opt/veltro/packs/shared/brand/brand.json: missing field `heather`" }),
      title: "Das Markenpaket ließ sich nicht lesen: Die Datei brand.json ist fehlerhaft oder unvollständig.",
    },
    { name: "a brand kit without garment colours", brand: () => ({ garmentColors: [] }), title: "Das Markenpaket nennt keine Textilfarbe." },
  ])("checks without a garment colour after $name", async ({ brand, title }) => {
    const fake = bridge({
      report: () => printReport({ garment: null, minStrokePx: 12 }),
      extra: { brand_get: brand },
    });
    renderPage(handle("motiv"));
    await screen.findByText(title, {}, { timeout: 5000 });
    await screen.findByText("Druckbar, nicht alles geprüft", {}, { timeout: 5000 });
    expect(screen.getByTestId("check-contrast").getAttribute("data-state")).toBe("open");
    expect(analyzeCalls(fake).at(-1)!.garmentColorId).toBeUndefined();
    expect(screen.getByText("Geprüft wird ohne Textilfarbe; der Kontrast zum Textil bleibt offen.")).toBeTruthy();
    await waitFor(() => expect(within(outputBar()).queryByText("Prüfung läuft")).toBeNull());
  });

  it("shows contrast as not checked when the garment's textile colour does not read", async () => {
    // The analysis still names the garment, but with no colour to measure against it skipped the contrast test.
    bridge({
      report: () => printReport({ garment: { colorId: "schwarz", underbase: true }, minStrokePx: 12 }),
      garments: [garment("schwarz", { textileHex: "schwarz" }), garment("weiss", { textileHex: "#ffffff" })],
    });
    renderPage(handle("motiv"));
    await screen.findByText("Druckbar, nicht alles geprüft", {}, { timeout: 5000 });
    expect(screen.getByTestId("check-contrast").getAttribute("data-state")).toBe("open");
    expect(screen.queryByText("kein Befund")).toBeNull();
    expect(screen.getByText(/1 nicht geprüft/)).toBeTruthy();
  });

  it("says what the width under the export destination is, and gives the whole file name as tooltip", async () => {
    const long = "ein-sehr-langer-dateiname-fuer-ein-motiv-das-aus-einem-anderen-programm-kommt.png";
    bridge();
    renderPage(handle("motiv", { name: long }));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    expect(screen.getByTestId("file-chip-name").getAttribute("title")).toBe(long);
    expect(screen.getByRole("button", { name: `${long} entfernen` })).toBeTruthy();
    fireEvent.click(screen.getByText("Export"));
    expect(screen.getByTestId("export-width").textContent).toBe("Geplante Druckbreite: 200 mm");
  });

  it("takes the first image-like handle of a new drop", async () => {
    const fake = bridge();
    renderPage();
    await screen.findByText("Keine Datei", {}, { timeout: 5000 });
    act(() => dropStore.getState().push([handle("notiz", { mime: "text/plain", url: null }), handle("zweit")]));
    await screen.findByText("Druckbereit", {}, { timeout: 5000 });
    expect(analyzeCalls(fake).at(-1)!.handleId).toBe("zweit");
  });
});
