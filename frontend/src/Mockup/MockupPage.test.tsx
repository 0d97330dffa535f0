import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { dropStore, jobsStore } from "../stores/stores";
import type { FileHandleInfo } from "../ipc/types";
import { garment, lightShot, darkShot, teeTemplate } from "./testTemplates";

// The test DOM cannot draw: the render client answers with stand-ins and
// keeps what it was asked to draw; while `held.on`, answers wait for `release`.
const drawn = vi.hoisted(() => [] as { designUrl: string | null; placement: { widthMm: number; offsetTopMm: number; offsetCenterMm: number } }[]);
const exported = vi.hoisted(() => [] as { placement: { widthMm: number } }[]);
const held = vi.hoisted(() => {
  const waiting: (() => void)[] = [];
  return { on: false, waiting, release: () => waiting.splice(0).forEach((answer) => answer()) };
});
// The test DOM cannot decode pictures either: the design's analysis is what
// `analysed.value` holds (none while it is null).
const analysed = vi.hoisted(() => ({ value: null as null | { luminances: number[]; transparentShare: number; aspect: number } }));
vi.mock("./analyse", () => ({
  analyseDesign: () => (analysed.value ? Promise.resolve(analysed.value) : Promise.reject(new Error("no decoder"))),
}));
vi.mock("./renderClient", () => ({
  MockupRenderClient: class {
    mode = "main";
    render(input: (typeof drawn)[number]) {
      drawn.push(input);
      const bitmap = { width: 4, height: 5, close() {} };
      if (!held.on) return Promise.resolve(bitmap);
      return new Promise((resolve) => held.waiting.push(() => resolve(bitmap)));
    }
    toBlob(input: (typeof drawn)[number]) {
      exported.push(input);
      return Promise.resolve(new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" }));
    }
    invalidate() {}
    dispose() {}
  },
}));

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

const template = {
  ...teeTemplate,
  variants: [
    { ...lightShot, colorIds: ["weiss", "grau"] },
    { ...darkShot, colorIds: ["schwarz"] },
  ],
};

function handle(id: string, over: Partial<FileHandleInfo> = {}): FileHandleInfo {
  return {
    id,
    name: `${id}.png`,
    displayPath: `~/Projekte/Sommer/Mockups/${id}.png`,
    mime: "image/png",
    size: 1000,
    url: `vxfile://localhost/${id}`,
    source: "drop",
    ...over,
  };
}

function bridge(extra: Record<string, Handler> = {}, projects = [{ id: "p1", name: "Sommer", lastFile: null }]): FakeBridge {
  return installFakeBridge({
    settings_get: () => settings,
    settings_update: () => settings,
    jobs_active: () => [],
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.1.0", checkedAt: "x" }),
    library_status: () => {
      throw { kind: "libraryNotConfigured" };
    },
    mockup_templates_list: () => [template],
    print_profiles_list: () => [
      { id: "shirtigo-tee-front", printAreaMm: { width: 330, height: 450 }, defaultWidthMm: 280, widthPresets: [] },
    ],
    brand_get: () => ({
      garmentColors: [garment("schwarz", "#111111"), garment("weiss", "#ffffff"), garment("grau", "#888888")],
      palettes: [],
      collections: [],
    }),
    projects_list: () => projects,
    project_add_asset: (args) => {
      const req = (args as { req: { handleId: string } }).req;
      return { projectId: "p1", relPath: `Motive/${req.handleId}.png`, handle: handle(`${req.handleId}-copy`) };
    },
    project_file_handle: (args) => {
      const req = (args as { req: { relPath: string } }).req;
      return handle("stored", { name: req.relPath.split("/").pop()! });
    },
    project_read_document: () => null,
    project_write_document: () => ({ relPath: "x" }),
    ...extra,
  });
}

function renderAt(path: string) {
  navigate(path, { replace: true });
  return render(<AppRoot client={createQueryClient()} />);
}

// The export's metadata travels as an encoded header text.
const metaOf = (args: unknown) =>
  JSON.parse(decodeURIComponent((args as { meta: string }).meta)) as { fileName: string; destination: unknown };

const writes = (fake: FakeBridge) =>
  fake.calls.filter((c) => c.cmd === "project_write_document").map((c) => (c.args as { req: Record<string, unknown> }).req);

beforeAll(async () => {
  await import("./MockupPage");
});

beforeEach(() => {
  drawn.length = 0;
  exported.length = 0;
  held.on = false;
  analysed.value = null;
  dropStore.setState({ serial: 0, handles: [] });
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
});

describe("mockup page", () => {
  it("says that the brand kit does not read instead of missing templates, and measures nothing it cannot", async () => {
    const unreadable = () => Promise.reject({ kind: "packInvalid", reason: "/opt/veltro/packs/shared/brand/brand.json: missing field `heather`" });
    bridge({ mockup_templates_list: unreadable, brand_get: unreadable });
    dropStore.getState().push([handle("motiv")]);
    renderAt("/mockups");
    await screen.findByText("Das Markenpaket ließ sich nicht lesen: Die Datei brand.json ist fehlerhaft oder unvollständig.", undefined, { timeout: 5000 });
    expect(screen.queryByText("Es sind noch keine Mockup-Vorlagen installiert.")).toBeNull();
    expect(screen.getByTestId("mockup-measure").textContent).not.toContain("wird gemessen");
  });

  it("opens a stored document with its design and placement and writes the next edit to the same file", async () => {
    const stored = {
      schemaVersion: 1,
      module: "mockup",
      data: {
        templateId: "tee-front",
        colorId: "weiss",
        design: { relPath: "Motive/motiv.png" },
        placement: { widthMm: 250, offsetTopMm: 40, offsetCenterMm: 10 },
        background: { kind: "transparent" },
        exportSizePx: { width: 1080, height: 1350 },
      },
    };
    const fake = bridge({ project_read_document: () => stored });
    renderAt("/mockups?projekt=p1&datei=Mockups/motiv-png.mockup.json");
    const width = (await screen.findByTestId("mockup-width", {}, { timeout: 5000 })) as HTMLInputElement;
    await waitFor(() => expect(width.value).toBe("250,0"));
    expect((screen.getByTestId("mockup-top") as HTMLInputElement).value).toBe("40,0");
    expect((screen.getByTestId("mockup-centre") as HTMLInputElement).value).toBe("10,0");
    await screen.findByText("motiv.png");
    expect(screen.getByRole("radio", { name: /weiss/ }).getAttribute("aria-checked")).toBe("true");
    // Opening writes nothing back.
    await new Promise((r) => setTimeout(r, 1300));
    expect(writes(fake)).toEqual([]);

    fireEvent.change(width, { target: { value: "260" } });
    await waitFor(() => expect(writes(fake)).toHaveLength(1), { timeout: 3000 });
    expect(writes(fake)[0]).toEqual({
      projectId: "p1",
      relPath: "Mockups/motiv-png.mockup.json",
      document: { schemaVersion: 1, module: "mockup", data: { ...stored.data, placement: { widthMm: 260, offsetTopMm: 40, offsetCenterMm: 10 } } },
    });
  });

  it("never saves over a document it cannot read: it says why and offers a new one under a free name", async () => {
    const opened = "Mockups/herbst.mockup.json";
    const fake = bridge({
      project_read_document: (args) => {
        if ((args as { req: { relPath: string } }).req.relPath === opened) {
          throw { kind: "invalidInput", field: "relPath", reason: "Dokument nicht lesbar: Aufbau ungültig (Zeile 1, Spalte 80)" };
        }
        return null;
      },
    });
    renderAt(`/mockups?projekt=p1&datei=${opened}`);
    const notice = await screen.findByTestId("document-unreadable", {}, { timeout: 5000 });
    expect(notice.textContent).toContain("herbst.mockup.json: Dokument nicht lesbar: Aufbau ungültig (Zeile 1, Spalte 80).");
    act(() => dropStore.getState().push([handle("motiv")]));
    await screen.findByText("motiv.png", {}, { timeout: 5000 });
    fireEvent.change(screen.getByTestId("mockup-width"), { target: { value: "260" } });
    await new Promise((r) => setTimeout(r, 1500));
    expect(writes(fake)).toEqual([]);
    fireEvent.click(within(notice).getByRole("button", { name: "Neues Dokument anlegen" }));
    await waitFor(() => expect(writes(fake)).toHaveLength(1), { timeout: 3000 });
    const [written] = writes(fake);
    expect(written!.relPath).toBe("Mockups/herbst-2.mockup.json");
    expect(written!.baseVersion).toBeNull();
    expect((written!.document as { data: { placement: { widthMm: number } } }).data.placement.widthMm).toBe(260);
  });

  it("loads a colleague's newer save when its own save is refused, says so, and builds on it next", async () => {
    const file = "Mockups/motiv-png.mockup.json";
    const data = {
      templateId: "tee-front",
      colorId: "weiss",
      design: { relPath: "Motive/motiv.png" },
      placement: { widthMm: 250, offsetTopMm: 40, offsetCenterMm: 0 },
      background: { kind: "transparent" },
      exportSizePx: { width: 1080, height: 1350 },
    };
    let onDisk = { schemaVersion: 1, module: "mockup", data, version: "v1" };
    const fake = bridge({
      project_read_document: () => onDisk,
      project_write_document: (args) => {
        const req = (args as { req: { baseVersion?: string | null } }).req;
        if (req.baseVersion !== onDisk.version) {
          throw { kind: "invalidInput", field: "baseVersion", reason: "Das Dokument wurde inzwischen anderswo gespeichert" };
        }
        return { relPath: file, version: "v3" };
      },
    });
    renderAt(`/mockups?projekt=p1&datei=${file}`);
    const width = (await screen.findByTestId("mockup-width", {}, { timeout: 5000 })) as HTMLInputElement;
    await waitFor(() => expect(width.value).toBe("250,0"));
    // A colleague saves a width of 180 mm; this page then types a top offset.
    onDisk = { ...onDisk, data: { ...data, placement: { ...data.placement, widthMm: 180 } }, version: "v2" };
    fireEvent.change(screen.getByTestId("mockup-top"), { target: { value: "55" } });
    const notice = await screen.findByTestId("document-changed", {}, { timeout: 4000 });
    expect(notice.textContent).toContain("Jemand anderes hat dieses Dokument inzwischen gespeichert");
    await waitFor(() => expect(width.value).toBe("180,0"));
    expect(writes(fake).map((w) => w.baseVersion)).toEqual(["v1"]);
    fireEvent.change(screen.getByTestId("mockup-top"), { target: { value: "55" } });
    await waitFor(() => expect(writes(fake)).toHaveLength(2), { timeout: 3000 });
    expect(writes(fake)[1]!.baseVersion).toBe("v2");
    expect((writes(fake)[1]!.document as { data: typeof data }).data.placement).toEqual({ widthMm: 180, offsetTopMm: 55, offsetCenterMm: 0 });
  });

  // The document a project template writes: no design yet, the first colour of
  // the template, the template's own stage.
  const fromTemplate = {
    schemaVersion: 1,
    module: "mockup",
    data: {
      templateId: "tee-front",
      colorId: "weiss",
      design: null,
      placement: { widthMm: 280, offsetTopMm: 0, offsetCenterMm: 0 },
      background: { kind: "template" },
      exportSizePx: { width: 2000, height: 2500 },
    },
  };

  it("saves into the document it was opened on once a motif is picked, not into one named after the motif", async () => {
    const fake = bridge({ project_read_document: () => fromTemplate });
    renderAt("/mockups?projekt=p1&datei=Mockups/herbst_shirt-mockup.mockup.json");
    await waitFor(() => expect(screen.getByRole("radio", { name: /weiss/ }).getAttribute("aria-checked")).toBe("true"), { timeout: 5000 });
    act(() => dropStore.getState().push([handle("motiv")]));
    await screen.findByText("motiv.png", {}, { timeout: 5000 });
    await waitFor(() => expect(writes(fake)).toHaveLength(1), { timeout: 3000 });
    expect(writes(fake)[0]).toEqual({
      projectId: "p1",
      relPath: "Mockups/herbst_shirt-mockup.mockup.json",
      document: {
        schemaVersion: 1,
        module: "mockup",
        data: { ...fromTemplate.data, design: { relPath: "Motive/motiv.png" } },
      },
    });
    // Later edits go to the same file.
    fireEvent.change(screen.getByTestId("mockup-width"), { target: { value: "240" } });
    await waitFor(() => expect(writes(fake)).toHaveLength(2), { timeout: 3000 });
    expect(writes(fake).map((w) => w.relPath)).toEqual(["Mockups/herbst_shirt-mockup.mockup.json", "Mockups/herbst_shirt-mockup.mockup.json"]);
  });

  it("keeps the stage of a document read before the templates are in", async () => {
    let templatesIn: () => void = () => undefined;
    const fake = bridge({
      project_read_document: () => fromTemplate,
      mockup_templates_list: () => new Promise((resolve) => (templatesIn = () => resolve([template]))),
    });
    renderAt("/mockups?projekt=p1&datei=Mockups/herbst_shirt-mockup.mockup.json");
    await new Promise((r) => setTimeout(r, 200));
    act(() => templatesIn());
    await screen.findByTestId("mockup-width", {}, { timeout: 5000 });
    act(() => dropStore.getState().push([handle("motiv")]));
    await waitFor(() => expect(writes(fake)).toHaveLength(1), { timeout: 3000 });
    expect((writes(fake)[0]!.document as { data: { background: unknown } }).data.background).toEqual({ kind: "template" });
  });

  it("exports the colour a document opens with, and only that one", async () => {
    bridge({ project_read_document: () => fromTemplate });
    renderAt("/mockups?projekt=p1&datei=Mockups/herbst_shirt-mockup.mockup.json");
    await waitFor(() => expect(screen.getByRole("radio", { name: /weiss/ }).getAttribute("aria-checked")).toBe("true"), { timeout: 5000 });
    const ticked = () =>
      (screen.getAllByRole("checkbox") as HTMLInputElement[]).filter((c) => c.checked).map((c) => c.closest("label")?.textContent);
    await waitFor(() => expect(ticked()).toEqual(["weiss"]));
  });

  it("with a brand kit that names no garment colour measures the motif and says why there is nothing to export", async () => {
    bridge({ brand_get: () => ({ garmentColors: [], palettes: [], collections: [] }) });
    analysed.value = { luminances: [0.9, 0.9], transparentShare: 0.5, aspect: 1 };
    dropStore.getState().push([handle("motiv")]);
    renderAt("/mockups");
    const row = (label: string) =>
      [...screen.getByTestId("mockup-measure").querySelectorAll("li")].find((li) => li.textContent?.startsWith(label))?.querySelector(".t-data")
        ?.textContent;
    await waitFor(() => expect(row("Kontrast zum Textil")).toBe("nicht geprüft, keine Textilfarbe"), { timeout: 5000 });
    expect(row("Motivbreite")).toMatch(/mm von 330 mm Druckfläche$/);
    expect(row("Hintergrund des Motivs")).toBe("transparent");
    expect(screen.getByTestId("mockup-measure").textContent).not.toContain("ohne Vorlage");
    const bar = screen.getByRole("region", { name: "Ausgang" });
    expect(within(bar).getByText("Das Markenpaket nennt keine Textilfarbe.")).toBeTruthy();
    expect(within(bar).queryByText("Erst eine Farbe wählen")).toBeNull();
  });

  it("neither draws nor measures a motif the core says the mockup cannot take, and says why", async () => {
    // What the web view makes of a picture it cannot decode whole: no opaque pixel at all.
    analysed.value = { luminances: [], transparentShare: 1, aspect: 1 };
    const cases = [
      {
        refusal: "tooLarge",
        row: "zu groß zum Lesen, nicht gemessen",
        why: "Das Bild hat mehr Pixel, als Veltro Studio liest. Verkleinere es in einem Bildprogramm.",
      },
      {
        refusal: "cmyk",
        row: "CMYK, nicht gemessen",
        why: "Mockups gehen nur mit RGB-Bildern. Wandle das Motiv in einem Bildprogramm in RGB um.",
      },
    ];
    for (const c of cases) {
      drawn.length = 0;
      const fake = bridge({ mockup_check: () => ({ refusal: c.refusal }) });
      dropStore.setState({ serial: 0, handles: [] });
      dropStore.getState().push([handle("riesig")]);
      const view = renderAt("/mockups");
      const refused = await screen.findByTestId("mockup-motif-refused", {}, { timeout: 5000 });
      expect(refused.textContent).toBe("Dieses Motiv lässt sich nicht zeigen" + c.why);
      expect(fake.calls.find((x) => x.cmd === "mockup_check")?.args).toEqual({ req: { handleId: "riesig" } });
      const rows = [...screen.getByTestId("mockup-measure").querySelectorAll("li")].map(
        (li) => li.querySelector(".t-data")?.textContent,
      );
      expect(rows).toEqual([c.row, c.row, c.row, "Es gibt keine Vorlage für den Hoodie."]);
      expect(screen.getByTestId("mockup-measure").textContent).not.toMatch(/transparent|ausreichend|Druckfläche/);
      // Nothing about transparency is claimed or offered either.
      expect(screen.queryByText("Ohne transparenten Hintergrund liegt ein Kasten auf dem Shirt.")).toBeNull();
      // No export of bare shirts: the bar asks for another motif.
      const bar = screen.getByRole("region", { name: "Ausgang" });
      expect(within(bar).getByText("Erst ein anderes Motiv wählen")).toBeTruthy();
      await new Promise((r) => setTimeout(r, 150));
      expect(drawn.every((d) => d.designUrl === null)).toBe(true);
      view.unmount();
    }
  });

  it("offers the cut-out for a motif without transparency only when the cut-out can take it", async () => {
    analysed.value = { luminances: [0.5], transparentShare: 0, aspect: 1 };
    const cases = [
      { refusal: "cmyk", why: "Freistellen geht nur mit RGB-Bildern. Wandle das Bild in einem Bildprogramm in RGB um.", offered: false },
      { refusal: null, why: null, offered: true },
    ];
    for (const c of cases) {
      const fake = bridge({ bgremove_check: () => ({ refusal: c.refusal }) });
      dropStore.setState({ serial: 0, handles: [] });
      dropStore.getState().push([handle("druck", { name: "druck.jpg", mime: "image/jpeg" })]);
      const view = renderAt("/mockups");
      await screen.findByText("Ohne transparenten Hintergrund liegt ein Kasten auf dem Shirt.", {}, { timeout: 5000 });
      await waitFor(() => expect(fake.calls.some((x) => x.cmd === "bgremove_check")).toBe(true));
      expect(fake.calls.find((x) => x.cmd === "bgremove_check")?.args).toEqual({ req: { handleId: "druck" } });
      if (c.why) await screen.findByText(c.why);
      else await new Promise((r) => setTimeout(r, 100));
      expect(!!screen.queryByRole("button", { name: "Freistellen" })).toBe(c.offered);
      expect(screen.getByRole("button", { name: "Trotzdem zeigen" })).toBeTruthy();
      view.unmount();
    }
  });

  it("gives the visible motif, not the picture with its transparent margin, the width, and draws it only once that is measured", async () => {
    let answer: (report: unknown) => void = () => undefined;
    const fake = bridge({
      printcheck_analyze: () => new Promise((resolve) => (answer = resolve)),
    });
    dropStore.getState().push([handle("rand")]);
    renderAt("/mockups");
    const width = (await screen.findByTestId("mockup-width", {}, { timeout: 5000 })) as HTMLInputElement;
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "printcheck_analyze")).toBe(true), { timeout: 5000 });
    expect(fake.calls.find((c) => c.cmd === "printcheck_analyze")?.args).toEqual({
      req: { handleId: "rand", profileId: "shirtigo-tee-front" },
    });
    fireEvent.change(width, { target: { value: "280" } });
    fireEvent.change(screen.getByTestId("mockup-top"), { target: { value: "60" } });
    await new Promise((r) => setTimeout(r, 200));
    expect(drawn.every((d) => d.designUrl === null)).toBe(true);
    // A 1200 px picture whose motif is the middle 600 px.
    answer({ file: { widthPx: 1200, heightPx: 1200 }, bounds: { x: 300, y: 300, width: 600, height: 600 } });
    await waitFor(() => expect(drawn.at(-1)?.designUrl).toMatch(/^vxfile:\/\/localhost\/rand/), { timeout: 5000 });
    const last = drawn.at(-1)!.placement;
    expect(last.widthMm).toBeCloseTo(560, 9);
    expect(last.offsetTopMm).toBeCloseTo(60 - 140, 9);
    expect(last.offsetCenterMm).toBeCloseTo(0, 9);
    expect(screen.getByTestId("mockup-measure").textContent).toContain("280 mm von 330 mm Druckfläche");
  });

  it("asks for a picture with each width change, aborting the one before, and keeps its canvas", async () => {
    bridge();
    dropStore.getState().push([handle("motiv")]);
    renderAt("/mockups");
    const width = (await screen.findByTestId("mockup-width", {}, { timeout: 5000 })) as HTMLInputElement;
    const canvas = await screen.findByTestId("mockup-canvas", {}, { timeout: 5000 });
    await waitFor(() => expect(drawn.some((d) => d.designUrl !== null)).toBe(true), { timeout: 5000 });
    await new Promise((r) => setTimeout(r, 200));
    held.on = true;
    drawn.length = 0;
    const serial = Number(canvas.dataset.serial);
    expect(serial).toBeGreaterThan(0);

    for (const v of ["201", "202", "203"]) fireEvent.change(width, { target: { value: v } });
    expect(drawn.map((d) => d.placement.widthMm)).toEqual([201, 202, 203]);
    held.release();
    // Only the newest picture is shown; the replaced ones are released.
    await waitFor(() => expect(Number(canvas.dataset.serial)).toBe(serial + 1));
    // Once the width rests nothing is drawn again.
    await new Promise((r) => setTimeout(r, 200));
    expect(drawn).toHaveLength(3);
    expect(Number(canvas.dataset.serial)).toBe(serial + 1);
    expect(screen.getByTestId("mockup-canvas")).toBe(canvas);
  });

  it("keeps what is typed into an mm field while it has focus, applies it clamped at once and shows the clamped form on leaving", async () => {
    bridge();
    dropStore.getState().push([handle("motiv")]);
    renderAt("/mockups");
    const width = (await screen.findByTestId("mockup-width", {}, { timeout: 5000 })) as HTMLInputElement;
    const centre = screen.getByTestId("mockup-centre") as HTMLInputElement;
    const measure = () => screen.getByTestId("mockup-measure").textContent;
    await waitFor(() => expect(measure()).toContain("mm von 330 mm"), { timeout: 5000 });
    // Typed at a person's pace: each keystroke is one edit of the text.
    const typeInto = (field: HTMLInputElement, steps: string[]) => {
      field.focus();
      for (const step of steps) {
        fireEvent.change(field, { target: { value: step } });
        expect(field.value).toBe(step);
      }
    };
    typeInto(width, ["", "1"]);
    // The first digit alone is below the field's range: applied as 20 mm.
    await waitFor(() => expect(measure()).toContain("20 mm von 330 mm"));
    expect(width.value).toBe("1");
    typeInto(width, ["12", "120"]);
    await waitFor(() => expect(measure()).toContain("120 mm von 330 mm"));
    expect(width.value).toBe("120");
    width.blur();
    await waitFor(() => expect(width.value).toBe("120,0"));

    typeInto(centre, ["", "-", "-6", "-60"]);
    centre.blur();
    await waitFor(() => expect(centre.value).toBe("-60,0"));
    // Out of range: the field keeps the text until it is left.
    typeInto(width, ["9", "90", "900"]);
    width.blur();
    await waitFor(() => expect(width.value).toBe("370,0"));
  });

  it("brings the design into the project chosen next and names only that project's copy in its document", async () => {
    const fake = bridge(
      {
        project_add_asset: (args) => {
          const req = (args as { req: { projectId: string; handleId: string } }).req;
          const relPath = "Motive/stern-motiv.png";
          return { relPath, handle: handle(`${req.projectId}-copy`) };
        },
      },
      [
        { id: "p1", name: "Alpha", lastFile: null },
        { id: "p2", name: "Beta", lastFile: null },
      ],
    );
    renderAt("/mockups");
    await screen.findByLabelText("Projekt", {}, { timeout: 5000 });
    act(() => dropStore.getState().push([handle("stern-motiv")]));
    await waitFor(() => expect(writes(fake).some((w) => w.projectId === "p1")).toBe(true), { timeout: 5000 });
    fireEvent.change(screen.getByLabelText("Projekt"), { target: { value: "p2" } });
    await waitFor(() => expect(writes(fake).some((w) => w.projectId === "p2")).toBe(true), { timeout: 5000 });
    const copies = fake.calls.filter((c) => c.cmd === "project_file_handle").map((c) => (c.args as { req: unknown }).req);
    expect(copies).toContainEqual({ projectId: "p1", relPath: "Motive/stern-motiv.png" });
    expect(fake.calls.filter((c) => c.cmd === "project_add_asset").map((c) => (c.args as { req: { projectId: string } }).req.projectId)).toEqual(["p1", "p2"]);
    const named = writes(fake).map((w) => [w.projectId, w.relPath, (w.document as { data: { design: { relPath: string } } }).data.design.relPath]);
    const intoBeta = named.filter(([p]) => p === "p2");
    expect(new Set(intoBeta.map((n) => JSON.stringify(n)))).toEqual(
      new Set([JSON.stringify(["p2", "Mockups/stern-motiv-png.mockup.json", "Motive/stern-motiv.png"])]),
    );
  });

  it("without a project keeps a dropped design out of any document and blocks the export", async () => {
    const fake = bridge({}, []);
    dropStore.getState().push([handle("motiv")]);
    renderAt("/mockups");
    await screen.findByText("Erst ein Projekt wählen", {}, { timeout: 5000 });
    expect(fake.calls.some((c) => c.cmd === "project_add_asset")).toBe(false);
    fireEvent.change(screen.getByTestId("mockup-width"), { target: { value: "200" } });
    await new Promise((r) => setTimeout(r, 1300));
    expect(writes(fake)).toEqual([]);
  });

  it("exports one file per chosen colour and counts only the files saved", async () => {
    let n = 0;
    const fake = bridge({
      export_save_image: (args) => {
        n += 1;
        const meta = metaOf(args);
        return n === 2 ? null : handle(meta.fileName.replace(/\.png$/, ""));
      },
    });
    dropStore.getState().push([handle("Übergröße Motiv", { name: "Übergröße Motiv.PNG" })]);
    renderAt("/mockups");
    for (const name of ["weiss", "grau"]) fireEvent.click(await screen.findByRole("checkbox", { name }, { timeout: 5000 }));
    fireEvent.change(screen.getByTestId("mockup-width"), { target: { value: "250" } });
    fireEvent.click(screen.getByRole("button", { name: /Mockups exportieren/ }));
    await screen.findByText(/2 Mockups gespeichert in/, {}, { timeout: 5000 });
    const metas = fake.calls.filter((c) => c.cmd === "export_save_image").map((c) => metaOf(c.args));
    expect(metas.map((m) => m.fileName)).toEqual([
      "uebergroesse-motiv_tee-schwarz_mockup.png",
      "uebergroesse-motiv_tee-weiss_mockup.png",
      "uebergroesse-motiv_tee-grau_mockup.png",
    ]);
    // Each file has the width typed last.
    expect(exported.map((e) => e.placement.widthMm)).toEqual([250, 250, 250]);
    expect(metas[0]!.destination).toEqual({ kind: "project", projectId: "p1", folder: "Mockups" });
    expect(screen.getByText(/2 Mockups gespeichert in ~\/Projekte\/Sommer\/Mockups/)).toBeTruthy();
  });
});
