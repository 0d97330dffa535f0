import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { dropStore, jobsStore, toastStore } from "../stores/stores";
import { garment, printProfile, printReport } from "../test/printFixtures";
import type { FileHandleInfo } from "../ipc/types";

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

const status = { colorKeyAvailable: true, modelFeature: false, runtimeInstalled: false, models: [] };

function bridge(extra: Record<string, Handler> = {}, profiles = [printProfile("front")]): FakeBridge {
  return installFakeBridge({
    settings_get: () => settings,
    settings_update: () => settings,
    jobs_active: () => [],
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.1.0", checkedAt: "x" }),
    library_status: () => {
      throw { kind: "libraryNotConfigured" };
    },
    bgremove_status: () => status,
    brand_get: () => ({ garmentColors: [garment("weiss"), garment("schwarz", { hex: "#111111" })] }),
    print_profiles_list: () => profiles,
    bgremove_run: () => handle("motiv-freigestellt", { source: "export" }),
    printcheck_analyze: () => printReport({ alpha: { present: true, semiAreaShareOfVisible: 0.0004, ghostPixelCount: 0 } }),
    ...extra,
  });
}

function renderPage(withFile?: FileHandleInfo) {
  if (withFile) dropStore.getState().push([withFile]);
  navigate("/freistellen", { replace: true });
  return render(<AppRoot client={createQueryClient()} />);
}

const runButton = () => screen.getByTestId("cutout-run");
const outputBar = () => screen.getByRole("region", { name: "Ausgang" });
const calls = (fake: FakeBridge, cmd: string) => fake.calls.filter((c) => c.cmd === cmd);

beforeAll(async () => {
  await import("./CutoutPage");
});

beforeEach(() => {
  dropStore.setState({ serial: 0, handles: [] });
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("cut-out page", () => {
  it("shows the empty panel, picks an image and runs with the defaults through the stages", async () => {
    let finish: (h: FileHandleInfo) => void = () => undefined;
    const fake = bridge({
      file_pick: () => [handle("motiv")],
      bgremove_run: () => new Promise<FileHandleInfo>((resolve) => (finish = resolve)),
    });
    renderPage();
    const empty = await screen.findByTestId("cutout-empty", {}, { timeout: 5000 });
    expect(within(empty).getByText("Bild hierher ziehen")).toBeTruthy();
    expect(within(outputBar()).getByText("Erst ein Bild wählen")).toBeTruthy();
    fireEvent.click(within(empty).getByRole("button", { name: /Datei wählen/ }));
    await screen.findByTestId("compare-view");
    expect(calls(fake, "file_pick")[0]!.args).toEqual({ req: { purpose: "bgremove" } });
    expect(within(outputBar()).getByText("Erst freistellen")).toBeTruthy();

    fireEvent.click(runButton());
    await waitFor(() => expect(runButton().textContent).toBe("Freistellen läuft"));
    const req = (calls(fake, "bgremove_run")[0]!.args as { req: unknown }).req;
    expect(req).toEqual({ handleId: "motiv", method: { kind: "colorKey", tolerance: 24, sample: "corners" } });
    expect((runButton() as HTMLButtonElement).disabled).toBe(true);

    const channel = [...fake.channels.values()].at(-1)!;
    const seen: string[] = [];
    for (const message of [
      { type: "started", jobId: "j1" },
      { type: "stage", stage: "load" },
      { type: "stage", stage: "compose" },
      { type: "stage", stage: "encode" },
    ]) {
      act(() => channel(message));
      seen.push(runButton().textContent ?? "");
    }
    expect(seen).toEqual(["Freistellen läuft", "Bild laden", "Freistellen", "Schreiben"]);
    expect(jobsStore.getState().watched.has("j1")).toBe(true);
    expect(screen.getByTestId("cutout-stage").textContent).toBe("Schreiben");

    await act(async () => finish(handle("motiv-freigestellt", { source: "export" })));
    await waitFor(() => expect(runButton().textContent).toBe("Erneut freistellen"));
    // The first result moves the checkerboard to the garment colour, measured on it.
    expect(screen.getByTestId("compare-view").getAttribute("data-backdrop")).toBe("garment");
    expect(screen.getByRole("combobox", { name: "Textilfarbe" })).toBeTruthy();
    const analyze = (calls(fake, "printcheck_analyze")[0]!.args as { req: unknown }).req;
    expect(analyze).toEqual({ handleId: "motiv-freigestellt", profileId: "front", garmentColorId: "schwarz" });
    expect(screen.getByText("Kanten sauber")).toBeTruthy();
    expect(screen.getByText("0,0 %")).toBeTruthy();
    expect(screen.getByText("0,5 mm")).toBeTruthy();
    expect(within(outputBar()).getAllByText("2000 × 2500 px").length).toBeGreaterThan(0);
    expect(screen.queryByText("Hintergrund erkennen")).toBeNull();
  });

  it("keeps a backdrop the user chose when a later run ends", async () => {
    bridge();
    renderPage(handle("motiv"));
    await screen.findByTestId("compare-view", {}, { timeout: 5000 });
    fireEvent.click(runButton());
    await waitFor(() => expect(runButton().textContent).toBe("Erneut freistellen"));
    fireEvent.click(screen.getByRole("radio", { name: "Papier" }));
    fireEvent.click(runButton());
    await waitFor(() => expect(runButton().textContent).toBe("Erneut freistellen"));
    expect(screen.getByTestId("compare-view").getAttribute("data-backdrop")).toBe("paper");
    expect(screen.queryByRole("combobox", { name: "Textilfarbe" })).toBeNull();
  });

  it("moves the divider by keys and says how much of the result shows", async () => {
    bridge();
    renderPage(handle("motiv"));
    await screen.findByTestId("compare-view", {}, { timeout: 5000 });
    fireEvent.click(runButton());
    const divider = await screen.findByRole("slider", { name: "Trennlinie zwischen Vorher und Nachher" });
    expect(divider.getAttribute("aria-valuenow")).toBe("50");
    expect(divider.getAttribute("aria-valuetext")).toBe("50 % Nachher");
    const steps: [string, boolean, string][] = [
      ["ArrowRight", false, "55"],
      ["ArrowLeft", true, "30"],
      ["Home", false, "0"],
      ["ArrowLeft", false, "0"],
      ["End", false, "100"],
    ];
    for (const [key, shiftKey, value] of steps) {
      fireEvent.keyDown(divider, { key, shiftKey });
      expect(divider.getAttribute("aria-valuenow")).toBe(value);
    }
    expect(divider.getAttribute("aria-valuetext")).toBe("0 % Nachher");
  });

  it("disables the run for the model method and says the build has no models", async () => {
    const fake = bridge();
    renderPage(handle("motiv"));
    await screen.findByTestId("compare-view", {}, { timeout: 5000 });
    fireEvent.click(screen.getByRole("radio", { name: "Modell" }));
    expect(screen.getByText("Dieser Build enthält keine Modelle. Der Farbschlüssel geht trotzdem.")).toBeTruthy();
    // Nothing beside it promises a model that loads.
    expect(screen.getByText("Für Fotos und Scans.")).toBeTruthy();
    expect(screen.queryByText(/lädt sich einmalig/)).toBeNull();
    expect((runButton() as HTMLButtonElement).disabled).toBe(true);
    // Nor is there an edge for a model to refine.
    expect((screen.getByRole("checkbox", { name: "Kanten verfeinern" }) as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(runButton());
    expect(calls(fake, "bgremove_run")).toHaveLength(0);
  });

  it("says before a run why the cut-out cannot take a picture and offers no run", async () => {
    const cases = [
      { refusal: "cmyk", why: "Freistellen geht nur mit RGB-Bildern. Wandle das Bild in einem Bildprogramm in RGB um." },
      // A kind the decoders do not read (YCbCr, floating-point samples) is refused before a run, by name.
      {
        refusal: "unsupported",
        why: "Veltro Studio liest diese Bildart nicht. Speichere das Bild in einem Bildprogramm als PNG oder JPEG in RGB.",
      },
      { refusal: "tooLarge", why: "Das Bild hat mehr Pixel, als Veltro Studio liest. Verkleinere es in einem Bildprogramm." },
      { refusal: null, why: null },
    ];
    for (const c of cases) {
      const fake = bridge({ bgremove_check: () => ({ refusal: c.refusal }) });
      const view = renderPage(handle("druck", { name: "druck.jpg", mime: "image/jpeg" }));
      await screen.findByTestId("compare-view", {}, { timeout: 5000 });
      await waitFor(() => expect(calls(fake, "bgremove_check")).toHaveLength(1));
      expect(calls(fake, "bgremove_check")[0]!.args).toEqual({ req: { handleId: "druck" } });
      if (c.why) {
        const refused = await screen.findByTestId("cutout-refused");
        expect(refused.textContent).toBe(c.why);
        expect(screen.queryByTestId("cutout-run")).toBeNull();
        // The bar's way on is another picture, not a run.
        expect(within(outputBar()).getByText("Erst ein anderes Bild wählen")).toBeTruthy();
        expect(within(outputBar()).queryByText("Erst freistellen")).toBeNull();
      } else {
        await new Promise((r) => setTimeout(r, 50));
        expect(screen.queryByTestId("cutout-refused")).toBeNull();
        expect((runButton() as HTMLButtonElement).disabled).toBe(false);
        expect(within(outputBar()).getByText("Erst freistellen")).toBeTruthy();
      }
      view.unmount();
    }
  });

  it("measures on the garment colour the kit holds, and without one says why", async () => {
    const unreadable = () => Promise.reject({ kind: "packInvalid", reason: "/opt/veltro/packs/shared/brand/brand.json: missing field `hex`" });
    const cases = [
      { name: "a kit without black", brand: () => ({ garmentColors: [garment("weiss"), garment("rot")] }), sent: "weiss", why: null },
      { name: "a kit without garments", brand: () => ({ garmentColors: [] }), sent: undefined, why: "Das Markenpaket nennt keine Textilfarbe." },
      {
        name: "a kit that does not read",
        brand: unreadable,
        sent: undefined,
        why: "Das Markenpaket ließ sich nicht lesen: Die Datei brand.json ist fehlerhaft oder unvollständig.",
      },
    ];
    for (const c of cases) {
      const fake = bridge({ brand_get: c.brand });
      const view = renderPage(handle("motiv"));
      await screen.findByTestId("compare-view", {}, { timeout: 5000 });
      if (c.why) await screen.findByText(c.why, {}, { timeout: 5000 });
      fireEvent.click(runButton());
      await waitFor(() => expect(calls(fake, "printcheck_analyze")).toHaveLength(1));
      const req = (calls(fake, "printcheck_analyze")[0]!.args as { req: Record<string, unknown> }).req;
      expect(req.garmentColorId, c.name).toBe(c.sent);
      await screen.findByText("Kanten sauber");
      if (c.why) expect(screen.getByText("Gemessen wird ohne Textilfarbe.")).toBeTruthy();
      else expect(screen.queryByText("Gemessen wird ohne Textilfarbe.")).toBeNull();
      view.unmount();
    }
  });

  it("measures nothing without a print profile and shows a run's failure in the method section", async () => {
    let runs = 0;
    const fake = bridge(
      {
        bgremove_run: () => {
          runs += 1;
          if (runs === 1) return handle("riesig-freigestellt", { source: "export" });
          throw { kind: "imageTooLarge", widthPx: 12000, heightPx: 11000, maxPixels: 120000000 };
        },
      },
      [],
    );
    renderPage(handle("riesig"));
    await screen.findByTestId("compare-view", {}, { timeout: 5000 });
    fireEvent.click(runButton());
    await waitFor(() => expect(runButton().textContent).toBe("Erneut freistellen"));
    expect(calls(fake, "printcheck_analyze")).toHaveLength(0);
    expect(within(outputBar()).getByText("Maße folgen")).toBeTruthy();
    expect(screen.getByText("Noch nichts gemessen. Starte das Freistellen.")).toBeTruthy();

    fireEvent.click(runButton());
    await screen.findByText("Für dieses Bild (12000 × 11000 px) reicht der Speicher nicht. Verkleinere es auf 4000 px.");
    // The earlier result stays and can still be saved.
    expect(runButton().textContent).toBe("Erneut freistellen");
    expect(within(outputBar()).getByRole("button", { name: /Freigestellt speichern/ })).toBeTruthy();
  });

  it("has the core save the result into the library's Export folder and offers the print check", async () => {
    const fetched = vi.fn();
    vi.stubGlobal("fetch", fetched);
    const copy = handle("motiv-freigestellt", { displayPath: "~/Veltro/Export/motiv-freigestellt.png", source: "library" });
    let saves = 0;
    const fake = bridge({
      bgremove_save: () => {
        saves += 1;
        if (saves === 1) throw { kind: "libraryNotConfigured" };
        return copy;
      },
    });
    renderPage(handle("motiv"));
    await screen.findByTestId("compare-view", {}, { timeout: 5000 });
    fireEvent.click(runButton());
    await waitFor(() => expect(runButton().textContent).toBe("Erneut freistellen"));
    fireEvent.click(within(outputBar()).getByRole("button", { name: /Freigestellt speichern/ }));
    // A refusal is a toast; the result stays and can be saved again.
    await waitFor(() => expect(toastStore.getState().toasts).toHaveLength(1));
    fireEvent.click(await within(outputBar()).findByRole("button", { name: /Freigestellt speichern/ }));
    await waitFor(() =>
      expect(outputBar().querySelector(".output-message")?.textContent).toBe("Gespeichert: ~/Veltro/Export/motiv-freigestellt.png"),
    );
    expect(outputBar().querySelector(".output-message-keep:last-child")?.textContent).toBe("motiv-freigestellt.png");
    expect(calls(fake, "bgremove_save").map((c) => c.args)).toEqual([
      { req: { handleId: "motiv-freigestellt" } },
      { req: { handleId: "motiv-freigestellt" } },
    ]);
    // Never the bytes the view shows.
    expect(fetched).not.toHaveBeenCalled();
    expect(calls(fake, "export_save_image")).toHaveLength(0);
    fireEvent.click(within(outputBar()).getByRole("button", { name: "Im Druckprüfer öffnen" }));
    expect(dropStore.getState().handles[0]).toEqual(copy);
    await waitFor(() => expect(window.location.hash).toBe("#/druck"));
  });

  it("says when a cut kept nothing or removed nothing, and asks before saving it", async () => {
    const cases = [
      {
        removed: "all",
        notice: "Nichts ist übrig: Das ganze Bild wurde als Hintergrund entfernt.",
        ask: "Ein leeres Bild speichern?",
      },
      {
        removed: "none",
        notice: "Nichts wurde entfernt: Am Bildrand fand sich kein Hintergrund in der Grundfarbe.",
        ask: "Unverändert speichern?",
      },
    ];
    for (const c of cases) {
      const fake: FakeBridge = bridge({
        bgremove_run: (args) => {
          const id = (args?.onEvent as { __veltroChannel: number }).__veltroChannel;
          fake.channels.get(id)!({ type: "finished", removed: c.removed });
          return handle("weiss-freigestellt", { source: "export" });
        },
        bgremove_save: () => handle("kopie", { displayPath: "~/Veltro/Export/kopie.png" }),
      });
      const view = renderPage(handle("weiss"));
      await screen.findByTestId("compare-view", {}, { timeout: 5000 });
      fireEvent.click(runButton());
      await screen.findByText(c.notice);
      expect(screen.queryByText("Kanten sauber")).toBeNull();
      expect(screen.queryByText("Fertig. Prüfe die Kanten auf der Textilfarbe.")).toBeNull();
      // No edge was made, so none is measured.
      const softEdge = screen.getByText("Weiche Kante").closest(".measure-item")!;
      expect(softEdge.textContent).toContain("keine");
      expect(softEdge.textContent).not.toMatch(/mm/);
      // The notice's advice is about the colour key: it goes with its settings.
      fireEvent.click(screen.getByRole("radio", { name: "Modell" }));
      expect(screen.queryByText(c.notice)).toBeNull();
      fireEvent.click(screen.getByRole("radio", { name: "Farbschlüssel" }));
      expect(screen.getByText(c.notice)).toBeTruthy();

      // Saving asks first; cancelling saves nothing.
      fireEvent.click(within(outputBar()).getByRole("button", { name: /Freigestellt speichern/ }));
      const dialog = await screen.findByTestId("cutout-confirm-save");
      expect(within(dialog).getByText(c.ask)).toBeTruthy();
      fireEvent.click(within(dialog).getByRole("button", { name: "Abbrechen" }));
      expect(calls(fake, "bgremove_save")).toHaveLength(0);
      fireEvent.click(within(outputBar()).getByRole("button", { name: /Freigestellt speichern/ }));
      fireEvent.click(within(await screen.findByTestId("cutout-confirm-save")).getByRole("button", { name: "Trotzdem speichern" }));
      await waitFor(() => expect(calls(fake, "bgremove_save")).toHaveLength(1));
      view.unmount();
    }
  });

  it("saves a cut that took part of the picture without asking", async () => {
    const fake: FakeBridge = bridge({
      bgremove_run: (args) => {
        const id = (args?.onEvent as { __veltroChannel: number }).__veltroChannel;
        fake.channels.get(id)!({ type: "finished", removed: "part" });
        return handle("motiv-freigestellt", { source: "export" });
      },
      bgremove_save: () => handle("kopie", { displayPath: "~/Veltro/Export/kopie.png" }),
    });
    renderPage(handle("motiv"));
    await screen.findByTestId("compare-view", {}, { timeout: 5000 });
    fireEvent.click(runButton());
    await screen.findByText("Kanten sauber");
    fireEvent.click(within(outputBar()).getByRole("button", { name: /Freigestellt speichern/ }));
    await waitFor(() => expect(calls(fake, "bgremove_save")).toHaveLength(1));
    expect(screen.queryByText("Unverändert speichern?")).toBeNull();
    expect(screen.queryByText("Ein leeres Bild speichern?")).toBeNull();
  });

  it("shows an unknown progress while saving, never a number", async () => {
    let answer: (h: FileHandleInfo) => void = () => undefined;
    bridge({ bgremove_save: () => new Promise((resolve) => (answer = resolve)) });
    renderPage(handle("motiv"));
    await screen.findByTestId("compare-view", {}, { timeout: 5000 });
    fireEvent.click(runButton());
    await waitFor(() => expect(runButton().textContent).toBe("Erneut freistellen"));
    fireEvent.click(within(outputBar()).getByRole("button", { name: /Freigestellt speichern/ }));
    const bar = await within(outputBar()).findByRole("progressbar", { name: "Speichere" });
    expect(bar.getAttribute("aria-valuenow")).toBeNull();
    expect(bar.textContent).not.toMatch(/NaN|%/);
    await act(async () => answer(handle("kopie")));
  });
});
