import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { currentLocation, navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { dropStore, jobsStore, toastStore } from "../stores/stores";
import { entry, pageOf, status } from "./fixtures";
import { usePreviewFailures } from "./previewFailures";
import type { LibraryCandidate, LibraryEntry, LibraryStatus } from "./types";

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

// The virtual list measures its scroll box; jsdom has no layout.
const sizes = { clientHeight: 720, clientWidth: 960 };
const saved: Record<string, PropertyDescriptor | undefined> = {};
beforeAll(async () => {
  // The page is a lazy chunk; loading it once here keeps the first test within its waits.
  await import("./LibraryPage");
  for (const key of Object.keys(sizes) as (keyof typeof sizes)[]) {
    saved[key] = Object.getOwnPropertyDescriptor(HTMLElement.prototype, key);
    Object.defineProperty(HTMLElement.prototype, key, {
      configurable: true,
      get(this: HTMLElement) {
        return this.dataset.testid === "library-scroll" ? sizes[key] : 0;
      },
    });
  }
});
afterAll(() => {
  for (const [key, d] of Object.entries(saved)) if (d) Object.defineProperty(HTMLElement.prototype, key, d);
});

function library(all: () => LibraryEntry[], extra: Record<string, Handler> = {}, st?: () => LibraryStatus): FakeBridge {
  return installFakeBridge({
    settings_get: () => settings,
    jobs_active: () => [],
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.1.0", checkedAt: "x" }),
    projects_list: () => [{ id: "p1", name: "Sommerkampagne", lastFile: null }],
    programs_list: () => ({ programs: [{ id: "krita", name: "Krita", installations: [{ id: "k1" }] }] }),
    library_status: st ?? (() => status({ entryCount: all().length })),
    library_query: (args) => pageOf(all(), (args as { req: { offset?: number; limit?: number } }).req),
    ...extra,
  });
}

function renderAt(path: string) {
  navigate(path, { replace: true });
  return render(<AppRoot client={createQueryClient()} />);
}

const queries = (b: FakeBridge) =>
  b.calls.filter((c) => c.cmd === "library_query").map((c) => (c.args as { req: Record<string, unknown> }).req);
const callsOf = (b: FakeBridge, cmd: string) => b.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const cells = () => screen.queryAllByTestId("library-cell");

// The shell's answers to "why does this thumbnail not load", by URL.
function thumbnailProblems(problems: Record<string, string>) {
  const asked: string[] = [];
  vi.stubGlobal("fetch", async (url: string) => {
    asked.push(url);
    const problem = problems[url];
    return { ok: false, status: 404, headers: { get: (name: string) => (name === "X-Veltro-Preview-Problem" ? (problem ?? null) : null) } };
  });
  return asked;
}
afterEach(() => {
  vi.unstubAllGlobals();
});

beforeEach(() => {
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  dropStore.setState({ serial: 0, handles: [] });
  usePreviewFailures.getState().resetTries();
  usePreviewFailures.setState({ failed: new Map() });
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
});

describe("library without a folder", () => {
  const notConfigured = () => status({ configured: false, root: null, collections: [] });

  it("offers the chooser; a cancelled folder dialog shows nothing", async () => {
    const b = library(() => [], { library_choose_root: () => null }, notConfigured);
    renderAt("/bibliothek");
    await screen.findByText("Noch kein gemeinsamer Ordner");
    expect(screen.queryByTestId("library-search")).toBeNull();
    const button = screen.getByRole("button", { name: "Ordner wählen" });
    fireEvent.click(button);
    await waitFor(() => expect(callsOf(b, "library_choose_root")).toHaveLength(1));
    await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByTestId("library-root-dialog")?.hasAttribute("open") ?? false).toBe(false);
    expect(toastStore.getState().toasts).toHaveLength(0);
    expect(queries(b)).toHaveLength(0);
  });

  const candidate = (over: Partial<LibraryCandidate>): LibraryCandidate => ({
    candidateId: "c-1",
    path: "~/Geteilt",
    fileCount: 1234,
    totalBytes: 5_000_000,
    projectCount: 2,
    initialized: false,
    syncTool: "syncthing",
    problems: [],
    ...over,
  });

  it.each([
    // problems, checkbox cleared, can use, initialize sent
    [["veryLarge"], false, true, true],
    [[], true, true, false],
    [["systemDirectory"], false, false, null],
    [["notWritable", "veryLarge"], false, false, null],
  ] as const)("problems %j, checkbox cleared %s", async (problems, clear, usable, initialize) => {
    const b = library(() => [], {
      library_choose_root: () => candidate({ problems: [...problems] }),
      library_use_root: () => status(),
    }, notConfigured);
    renderAt("/bibliothek");
    fireEvent.click(await screen.findByRole("button", { name: "Ordner wählen" }));
    const dialog = await screen.findByTestId("library-root-dialog");
    await within(dialog).findByText("1.234 Dateien · 4,8 MB · 2 Projekte gefunden");
    within(dialog).getByText("Erkannt: Syncthing");
    if (clear) fireEvent.click(within(dialog).getByText("Veltro-Struktur anlegen (.veltro und Standardordner)"));
    const use = within(dialog).getByRole("button", { name: /Diesen Ordner nutzen/ }) as HTMLButtonElement;
    expect(use.disabled).toBe(!usable);
    fireEvent.keyDown(dialog, { key: "Enter", ctrlKey: true });
    if (initialize === null) {
      await act(async () => {});
      expect(callsOf(b, "library_use_root")).toHaveLength(0);
    } else {
      await waitFor(() =>
        expect(callsOf(b, "library_use_root")).toEqual([{ req: { candidateId: "c-1", initialize: !clear } }]),
      );
      await waitFor(() =>
        expect(toastStore.getState().toasts.map((t) => t.text)).toContain("Gemeinsamer Ordner: ~/Geteilt"),
      );
    }
  });

  it("keeps the dialog open with the error when using fails", async () => {
    library(() => [], {
      library_choose_root: () => candidate({ initialized: true }),
      library_use_root: () => {
        throw { kind: "io", op: "write", path: "/x", message: "kaputt" };
      },
    }, notConfigured);
    renderAt("/bibliothek");
    fireEvent.click(await screen.findByRole("button", { name: "Ordner wählen" }));
    const dialog = await screen.findByTestId("library-root-dialog");
    expect(within(dialog).queryByText(/Veltro-Struktur anlegen/)).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: /Diesen Ordner nutzen/ }));
    await waitFor(() => expect(within(dialog).getByRole("alert")).toBeTruthy());
    expect(dialog.hasAttribute("open")).toBe(true);
  });

  it("a folder with one file and one project says so in the singular", async () => {
    library(() => [], { library_choose_root: () => candidate({ fileCount: 1, totalBytes: 4096, projectCount: 1 }) }, notConfigured);
    renderAt("/bibliothek");
    fireEvent.click(await screen.findByRole("button", { name: "Ordner wählen" }));
    const dialog = await screen.findByTestId("library-root-dialog");
    await within(dialog).findByText("1 Datei · 4 KB · 1 Projekt gefunden");
  });
});

describe("library page", () => {
  it("fetches only the blocks in view and keeps block 0", async () => {
    const all = Array.from({ length: 450 }, (_, i) => entry(`e${String(i).padStart(3, "0")}`));
    const b = library(() => all);
    renderAt("/bibliothek");
    await screen.findByText("450 von 450 Dateien");
    await waitFor(() => expect(cells().length).toBeGreaterThan(0));
    expect(queries(b).map((q) => q.offset)).toEqual([0]);
    const scroll = screen.getByTestId("library-scroll");
    await act(async () => {
      scroll.scrollTop = 100_000;
      fireEvent.scroll(scroll);
    });
    await waitFor(() => expect(queries(b).map((q) => q.offset)).toContain(400));
    expect(queries(b).map((q) => q.offset)).not.toContain(200);
    expect(queries(b).every((q) => q.limit === 200)).toBe(true);
    await waitFor(() => expect(screen.getAllByText(/e449/).length).toBeGreaterThan(0));
  });

  it("filters by kind and search, clears the selection after the pause", async () => {
    const all = [
      entry("a", { fileName: "logo.png", meta: { tags: ["logo"] } as never }),
      entry("b", { fileName: "font.ttf", kind: "font", thumbnailUrl: null }),
    ];
    const b = library(() => all);
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(2));
    fireEvent.click(cells()[0]!);
    expect(within(screen.getByTestId("library-inspector")).getByText("logo.png")).toBeTruthy();
    const filters = screen.getByTestId("library-filters");
    fireEvent.click(within(filters).getByText("Schrift"));
    await waitFor(() => expect(queries(b).some((q) => JSON.stringify(q.kinds) === '["font"]')).toBe(true));
    await screen.findByRole("button", { name: "Filter „Schrift“ lösen" });
    expect(screen.queryByTestId("library-inspector")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Filter „Schrift“ lösen" }));
    await waitFor(() => expect(cells()).toHaveLength(2));
    fireEvent.click(cells()[0]!);
    fireEvent.change(screen.getByTestId("library-search"), { target: { value: "lo" } });
    fireEvent.change(screen.getByTestId("library-search"), { target: { value: "logo " } });
    // still selected right after typing
    expect(screen.getByTestId("library-inspector")).toBeTruthy();
    await waitFor(() => expect(queries(b).some((q) => q.text === "logo")).toBe(true));
    expect(queries(b).some((q) => q.text === "lo")).toBe(false);
    await waitFor(() => expect(screen.queryByTestId("library-inspector")).toBeNull());
  });

  it("says a project has no files yet, names what else matched nothing and clears it all", async () => {
    const b = library(() => []);
    renderAt("/bibliothek?projekt=p1");
    const empty = await screen.findByTestId("library-empty");
    await within(empty).findByText("Im Projekt ‚Sommerkampagne‘ liegen noch keine Dateien.");
    expect(empty.textContent).not.toContain("Filter");
    expect(queries(b)[0]!.projectId).toBe("p1");

    // With a search on top it is the search and the project that match nothing.
    fireEvent.change(screen.getByTestId("library-search"), { target: { value: "Herbst" } });
    await screen.findByText("Keine Datei passt zu ‚Sommerkampagne‘ + ‚Herbst‘.");
    fireEvent.change(screen.getByTestId("library-search"), { target: { value: "" } });
    await screen.findByText("Im Projekt ‚Sommerkampagne‘ liegen noch keine Dateien.");

    fireEvent.click(screen.getByRole("button", { name: "Alle Dateien zeigen" }));
    await waitFor(() => expect(window.location.hash).toBe("#/bibliothek"));
    await screen.findByText("0 von 0 Dateien");
  });

  it("names the filters that matched nothing and clears them", async () => {
    const all = [entry("a", { meta: { tags: ["logo"] } as never })];
    library(() => all, {
      library_query: (args) => {
        const req = (args as { req: { text?: string; offset?: number; limit?: number } }).req;
        return pageOf(req.text ? [] : all, req);
      },
    });
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(1));
    fireEvent.change(screen.getByTestId("library-search"), { target: { value: "Herbst" } });
    const empty = await screen.findByTestId("library-empty");
    await within(empty).findByText("Keine Datei passt zu ‚Herbst‘.");
    fireEvent.click(within(empty).getByRole("button", { name: "Filter lösen" }));
    await waitFor(() => expect(cells()).toHaveLength(1));
  });

  it("edits one file's tags, collection and status, one tag at a time", async () => {
    const all = [entry("a", { meta: { tags: ["logo"], collection: "shop" } as never })];
    const b = library(() => all, { library_update_meta: () => all[0] });
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(1));
    fireEvent.click(cells()[0]!);
    const inspector = screen.getByTestId("library-inspector");
    expect(within(inspector).getByText("800 × 600 px")).toBeTruthy();
    const input = within(inspector).getByTestId("library-tag-input");
    fireEvent.change(input, { target: { value: "Logo " } });
    fireEvent.submit(input);
    fireEvent.change(input, { target: { value: " Sommer" } });
    fireEvent.submit(input);
    fireEvent.click(within(inspector).getByRole("button", { name: "Tag „logo“ entfernen" }));
    const [collection, statusField] = within(inspector).getAllByRole("combobox") as HTMLSelectElement[];
    fireEvent.change(collection!, { target: { value: "" } });
    fireEvent.change(statusField!, { target: { value: "approved" } });
    expect(within(inspector).getByText("Gespeichert")).toBeTruthy();
    await waitFor(() => expect(callsOf(b, "library_update_meta")).toHaveLength(4));
    // The tag alone goes, never the whole list as the page last saw it.
    expect(callsOf(b, "library_update_meta").map((a) => (a as { req: { patch: unknown } }).req.patch)).toEqual([
      { addTags: ["sommer"] },
      { removeTags: ["logo"] },
      { collection: null },
      { status: "approved" },
    ]);
  });

  it("shows the file's metadata as the shared folder holds it after a tag was added", async () => {
    // A colleague approved the file and tagged it after this page read it.
    const mine = entry("a", { meta: { tags: ["logo"], status: "draft" } as never });
    const onDisk = entry("a", { meta: { tags: ["logo", "messe", "sommer"], status: "approved" } as never });
    let all = [mine];
    const b = library(() => all, {
      library_update_meta: () => {
        all = [onDisk];
        return onDisk;
      },
    });
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(1));
    fireEvent.click(cells()[0]!);
    const inspector = screen.getByTestId("library-inspector");
    const statusField = () => within(inspector).getAllByRole("combobox")[1] as HTMLSelectElement;
    expect(statusField().value).toBe("draft");
    const input = within(inspector).getByTestId("library-tag-input");
    fireEvent.change(input, { target: { value: "Sommer" } });
    fireEvent.submit(input);
    await waitFor(() => expect(statusField().value).toBe("approved"));
    expect(callsOf(b, "library_update_meta").map((a) => (a as { req: { patch: unknown } }).req.patch)).toEqual([
      { addTags: ["sommer"] },
    ]);
    const chips = within(inspector).getAllByRole("listitem").map((li) => li.textContent);
    expect(chips).toEqual(["logo", "messe", "sommer"]);
  });

  it("stops the tag field at 40 characters while typing", async () => {
    const all = [entry("a", { meta: { tags: [] } as never })];
    const b = library(() => all, { library_update_meta: () => all[0] });
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(1));
    fireEvent.click(cells()[0]!);
    const input = within(screen.getByTestId("library-inspector")).getByTestId("library-tag-input") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "ä".repeat(300) } });
    expect(Array.from(input.value)).toHaveLength(40);
    fireEvent.submit(input);
    await waitFor(() => expect(callsOf(b, "library_update_meta")).toHaveLength(1));
    expect(callsOf(b, "library_update_meta").map((a) => (a as { req: { patch: unknown } }).req.patch)).toEqual([
      { addTags: ["ä".repeat(40)] },
    ]);
  });

  it.each([
    ["vector", null, false],
    ["image", null, true],
  ] as const)("a %s entry without width: no Maße row, hand-over buttons %s", async (kind, widthPx, handOver) => {
    library(() => [entry("a", { kind, widthPx })]);
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(1));
    fireEvent.click(cells()[0]!);
    const inspector = screen.getByTestId("library-inspector");
    expect(within(inspector).queryByText("Maße")).toBeNull();
    expect(within(inspector).queryByRole("button", { name: "Im Druck prüfen" }) !== null).toBe(handOver);
    expect(within(inspector).getByRole("button", { name: /In Krita öffnen/ })).toBeTruthy();
  });

  it("bulk-tags the selected files and clears the selection", async () => {
    const all = [entry("a"), entry("b"), entry("c")];
    const b = library(() => all, { library_bulk_meta: () => 2 });
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(3));
    fireEvent.click(cells()[0]!);
    fireEvent.click(cells()[1]!, { shiftKey: true });
    const bar = await screen.findByTestId("library-multi");
    expect(within(bar).getAllByText("2 ausgewählt").length).toBeGreaterThan(0);
    fireEvent.click(within(bar).getByRole("button", { name: "Tags setzen" }));
    const dialog = await screen.findByTestId("library-bulk-tags");
    fireEvent.change(within(dialog).getByTestId("library-bulk-input"), { target: { value: "Sommer,Logo  neu" } });
    fireEvent.click(within(dialog).getByRole("button", { name: /Hinzufügen/ }));
    await waitFor(() =>
      expect(callsOf(b, "library_bulk_meta")).toEqual([{ req: { entryIds: ["a", "b"], addTags: ["sommer", "logo", "neu"] } }]),
    );
    await waitFor(() => expect(toastStore.getState().toasts.map((t) => t.text)).toContain("Gespeichert für 2 Dateien"));

    // only commas and blanks: nothing sent, dialog closed
    fireEvent.click(within(bar).getByRole("button", { name: "Tags setzen" }));
    fireEvent.change(within(dialog).getByTestId("library-bulk-input"), { target: { value: " , ," } });
    fireEvent.click(within(dialog).getByRole("button", { name: /Hinzufügen/ }));
    await act(async () => {});
    expect(callsOf(b, "library_bulk_meta")).toHaveLength(1);
    expect(dialog.hasAttribute("open")).toBe(false);

    fireEvent.click(within(bar).getByRole("button", { name: "Auswahl aufheben" }));
    await waitFor(() => expect(screen.queryByTestId("library-multi")).toBeNull());
  });

  it("an empty folder says how files get in; a filter group with nothing to tick has no heading", async () => {
    let all: LibraryEntry[] = [];
    const b = library(() => all, {}, () => status({ root: "~/Geteilt", entryCount: all.length, collections: [] }));
    renderAt("/bibliothek");
    const empty = await screen.findByTestId("library-empty");
    expect(within(empty).getByRole("heading").textContent).toBe("Noch keine Dateien");
    within(empty).getByText(
      "In ~/Geteilt liegen noch keine Dateien. Lege sie mit dem Dateimanager oder über euer Sync-Programm in diesen Ordner, dann erscheinen sie hier.",
    );
    screen.getByText("0 von 0 Dateien");
    const legends = () => [...screen.getByTestId("library-filters").querySelectorAll("legend")].map((l) => l.textContent);
    expect(legends()).toEqual(["Tags", "Zeitraum"]);

    // A file comes in: the files take the place of the panel, and its kind has a heading.
    all = [entry("eins")];
    act(() => b.emit("library:changed", {}));
    await waitFor(() => expect(cells()).toHaveLength(1));
    expect(screen.queryByTestId("library-empty")).toBeNull();
    expect(legends()).toEqual(["Art", "Tags", "Zeitraum"]);
  });

  it("while the folder is read for the first time it says so, with the count once known, and not that it is empty", async () => {
    let reading: { found: number } | null = { found: 0 };
    const b = library(() => [], {}, () => status({ root: "~/Geteilt", collections: [], firstRead: reading }));
    renderAt("/bibliothek");
    const panel = await screen.findByTestId("library-reading");
    expect(within(panel).getByRole("heading").textContent).toBe("Der Ordner wird gelesen");
    within(panel).getByText("Veltro Studio liest ~/Geteilt. Bei einem großen Ordner kann das einige Minuten dauern.");
    expect(screen.queryByTestId("library-empty")).toBeNull();

    // The count comes by itself, without an event.
    reading = { found: 1234 };
    await within(panel).findByText(
      "Veltro Studio liest ~/Geteilt, bisher 1.234 Dateien. Bei einem großen Ordner kann das einige Minuten dauern.",
      undefined,
      { timeout: 3000 },
    );

    // Read, and nothing in it: now it is empty.
    reading = null;
    act(() => b.emit("library:changed", {}));
    const empty = await screen.findByTestId("library-empty");
    expect(within(empty).getByRole("heading").textContent).toBe("Noch keine Dateien");
    expect(screen.queryByTestId("library-reading")).toBeNull();
  });

  it("several selected: the print check takes the first and says so", async () => {
    const all = [entry("a"), entry("b"), entry("c")];
    library(() => all, { library_entry_handle: (args) => ({ id: `h-${(args as { req: { entryId: string } }).req.entryId}` }) });
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(3));
    fireEvent.click(cells()[0]!);
    fireEvent.click(cells()[2]!, { shiftKey: true });
    const bar = await screen.findByTestId("library-multi");
    const check = within(bar).getByRole("button", { name: "Im Druck prüfen" });
    expect(check.getAttribute("title")).toBe("Die Druckprüfung nimmt eine Datei auf einmal: „a.png“.");
    fireEvent.click(check);
    await waitFor(() =>
      expect(toastStore.getState().toasts.map((t) => t.text)).toEqual([
        "Im Druck geprüft wird „a.png“, die erste der 3 ausgewählten Dateien. Die Druckprüfung nimmt eine Datei auf einmal.",
      ]),
    );
    expect(dropStore.getState().handles.map((h) => h.id)).toEqual(["h-a"]);
    expect(window.location.hash).toBe("#/druck");
  });

  const refusedAll = (r: string) => ({ print: r, mockup: r, cutout: r });
  it.each([
    // the first selected file, as the scan found it
    ["scan.tif", { picture: { colorMode: null, problem: "unsupported" }, roads: refusedAll("unsupported") }],
    ["notiz.png", { picture: { colorMode: null, problem: "notPicture" }, roads: refusedAll("unreadable") }],
    ["hdr.tif", { roads: refusedAll("unsupported") }],
    ["liesmich.txt", { kind: "document", mime: "text/plain", picture: null, roads: null }],
  ] as const)("several selected: no print check is offered for a first file that is no picture it reads (%s)", async (fileName, over) => {
    const all = [entry("a", { fileName, ...over } as Partial<LibraryEntry>), entry("b"), entry("c")];
    library(() => all);
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(3));
    fireEvent.click(cells()[0]!);
    fireEvent.click(cells()[2]!, { shiftKey: true });
    const bar = await screen.findByTestId("library-multi");
    expect(within(bar).getAllByRole("button").map((b) => b.textContent)).not.toContain("Im Druck prüfen");
    expect(within(bar).getByRole("button", { name: "Im Ordner zeigen" })).toBeTruthy();
  });

  it.each([
    // file name, where it lies, the page it opens in
    ["motiv.mockup.json", "Projekte/Herbst/Mockups/motiv.mockup.json", "Mockups/motiv.mockup.json", "/mockups"],
    ["Post.SOCIAL.JSON", "Projekte/Herbst/Social/Post.SOCIAL.JSON", "Social/Post.SOCIAL.JSON", "/social"],
  ] as const)("a project's own document %s opens in its page", async (fileName, relPath, inProject, page) => {
    const all = [entry("d", { fileName, relPath, kind: "document", projectId: "p1", openWith: null, mime: "application/json" })];
    const b = library(() => all, {
      project_open_file: (args) => {
        const req = (args as { req: { projectId: string; relPath: string } }).req;
        return { outcome: { kind: "module", module: page === "/social" ? "social" : "mockup", ...req } };
      },
    });
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(1));
    fireEvent.doubleClick(cells()[0]!);
    await waitFor(() => expect(currentLocation().pathname).toBe(page));
    expect(callsOf(b, "project_open_file")).toEqual([{ req: { projectId: "p1", relPath: inProject } }]);
    expect(currentLocation().search).toBe(`?${new URLSearchParams({ projekt: "p1", datei: inProject }).toString()}`);
    expect(callsOf(b, "app_reveal")).toEqual([]);
    expect(toastStore.getState().toasts).toEqual([]);
  });

  it("leaves files dropped on the window alone: nothing is copied into the folder", async () => {
    const b = library(() => [], { library_import: () => [entry("n")] });
    renderAt("/bibliothek");
    await screen.findByText("0 von 0 Dateien");
    const handle = { id: "h1", name: "h1.png", displayPath: "/tmp/h1.png", mime: "image/png", size: 1, source: "drop" as const };
    act(() => dropStore.getState().push([handle]));
    act(() => dropStore.getState().push([handle]));
    await act(async () => {});
    expect(callsOf(b, "library_import")).toEqual([]);
    expect(toastStore.getState().toasts).toEqual([]);
  });

  it("opens with the program, asks to install it, or reveals", async () => {
    const all = [
      entry("a", { openWith: "krita" }),
      entry("b", { openWith: "blender" }),
      entry("c", { openWith: null }),
      entry("d", { openWith: "gimp" }),
    ];
    const b = library(() => all, {
      programs_list: () => ({
        programs: [
          { id: "krita", name: "Krita", installations: [{ id: "k1" }] },
          { id: "blender", name: "Blender", installations: [] },
        ],
      }),
      library_entry_handle: (args) => ({ id: `h-${(args as { req: { entryId: string } }).req.entryId}` }),
      program_launch: () => null,
      app_reveal: () => null,
    });
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(4));
    for (const i of [0, 1, 2, 3]) fireEvent.doubleClick(cells()[i]!);
    await waitFor(() => expect(callsOf(b, "program_launch")).toHaveLength(2));
    expect(callsOf(b, "program_launch")).toEqual([
      { req: { programId: "krita", files: ["h-a"] } },
      { req: { programId: "gimp", files: ["h-d"] } },
    ]);
    expect(callsOf(b, "app_reveal")).toEqual([{ req: { target: { kind: "libraryEntry", entryId: "c" } } }]);
    const { installDialogStore } = await import("../install/store");
    expect(installDialogStore.getState().request).toEqual({ programId: "blender" });
    expect(toastStore.getState().toasts.map((t) => t.text)).toContain("gimp wird gestartet.");
  });

  it.each([
    // how, file name, toast
    ["Strg+Enter", "bild.png", "Kein Programm für PNG gefunden; der Ordner ließ sich nicht öffnen."],
    ["Strg+Enter", "LIESMICH", "Kein Programm für diese Datei gefunden; der Ordner ließ sich nicht öffnen."],
    // As the start page says it: what failed, then why.
    ["Im Ordner zeigen", "bild.png", "Der Ordner ließ sich nicht öffnen. Das System hat keinen Dateimanager dafür gestartet."],
  ] as const)("%s on %s with no file manager says so in German", async (how, fileName, toast) => {
    const all = [entry("a", { fileName, openWith: null })];
    library(() => all, {
      app_reveal: () => {
        throw {
          kind: "internal",
          message: "Im Dateimanager nicht gezeigt: Failed to execute child process “xdg-open” (No such file or directory)",
          correlationId: "c-1",
        };
      },
    });
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(1));
    fireEvent.click(cells()[0]!);
    if (how === "Strg+Enter") fireEvent.keyDown(screen.getByTestId("library-list"), { key: "Enter", ctrlKey: true });
    else fireEvent.click(within(screen.getByTestId("library-inspector")).getByRole("button", { name: how }));
    await waitFor(() => expect(toastStore.getState().toasts.map((t) => t.text)).toEqual([toast]));
  });

  it.each([
    // file, the shell's problem, what the inspector says
    ["kaputt.png", "damaged", "Die Datei ist beschädigt: Das Bild darin lässt sich nicht lesen."],
    ["leer.png", "empty", "Die Datei ist leer."],
    ["notiz.png", "notPicture", "Die Datei enthält kein Bild, das Veltro Studio lesen kann."],
  ] as const)("a picture whose preview fails as %s (%s) is marked unreadable", async (fileName, problem, says) => {
    // The shell's answer marks the file; the hand-overs follow what the scan read of it.
    const picture = { colorMode: null, problem };
    const all = [
      entry("x", { fileName, size: 900, widthPx: 1200, heightPx: 1200, openWith: null, thumbnailUrl: "vxthumb://x", picture }),
      entry("g", { fileName: "gut.png", thumbnailUrl: "vxthumb://g" }),
    ];
    const asked = thumbnailProblems({ "vxthumb://x": problem });
    library(() => all);
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(2));
    const image = (i: number) => cells()[i]!.querySelector("img")!;
    fireEvent.load(image(1));
    fireEvent.error(image(0));
    expect((await within(cells()[0]!).findByTestId("library-unreadable")).textContent).toBe("Nicht lesbar");
    expect(within(cells()[1]!).queryByTestId("library-unreadable")).toBeNull();

    fireEvent.click(cells()[0]!);
    const inspector = await screen.findByTestId("library-inspector");
    expect(inspector.textContent).toContain(says);
    expect(inspector.textContent).not.toContain("Maße");
    // The inspector's own preview is marked too, without asking again.
    expect(within(inspector).getByTestId("library-unreadable")).toBeTruthy();
    expect(asked).toEqual(["vxthumb://x"]);
    const buttons = within(inspector).getAllByRole("button").map((b) => b.textContent);
    for (const gone of ["Im Druck prüfen", "Mockup erzeugen", "Freistellen"]) expect(buttons).not.toContain(gone);
    expect(buttons).toContain("Im Ordner zeigen");

    fireEvent.click(cells()[1]!);
    const good = await screen.findByTestId("library-inspector");
    await within(good).findByText("800 × 600 px");
    expect(within(good).getAllByRole("button").map((b) => b.textContent)).toContain("Im Druck prüfen");
  });

  it.each([
    // file, the shell's problem, the note
    ["druck.jpg", "cmyk", ".JPG", "CMYK – keine Vorschau"],
    ["druck.tif", "cmyk", ".TIF", "CMYK – keine Vorschau"],
    ["riesig.png", "tooLarge", ".PNG", "Zu groß für eine Vorschau"],
  ] as const)("a sound picture without a preview (%s, %s) keeps its size and its hand-overs", async (fileName, problem, ext, note) => {
    const picture = { colorMode: problem === "cmyk" ? "cmyk" : "rgb", problem: null } as const;
    const roads = problem === "cmyk" ? ({ print: null, mockup: "cmyk", cutout: "cmyk" } as const) : null;
    const all = [entry("x", { fileName, thumbnailUrl: "vxthumb://x", picture, ...(roads ? { roads } : {}) })];
    thumbnailProblems({ "vxthumb://x": problem });
    library(() => all);
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(1));
    fireEvent.error(cells()[0]!.querySelector("img")!);
    expect((await within(cells()[0]!).findByTestId("library-no-preview")).textContent).toBe(note);
    expect(within(cells()[0]!).getByTestId("library-ext").textContent).toBe(ext + note);
    expect(within(cells()[0]!).queryByTestId("library-unreadable")).toBeNull();

    fireEvent.click(cells()[0]!);
    const inspector = await screen.findByTestId("library-inspector");
    expect(within(inspector).getByTestId("library-no-preview").textContent).toBe(note);
    expect(inspector.textContent).toContain("800 × 600 px");
    expect(inspector.textContent).not.toContain("Nicht lesbar");
    const buttons = within(inspector).getAllByRole("button").map((b) => b.textContent);
    expect(buttons).toContain("Im Druck prüfen");
    // Neither the mockup nor the cut-out takes a CMYK picture, by the core's answer on the entry.
    expect(buttons.includes("Mockup erzeugen")).toBe(problem !== "cmyk");
    expect(buttons.includes("Freistellen")).toBe(problem !== "cmyk");
  });

  it.each([
    ["readError"],
    // An answer without a known problem (or none at all) counts the same.
    [""],
  ])("a failed read (%j) is not remembered: the picture is asked for again, in every view at once", async (problem) => {
    const all = [entry("x", { fileName: "motiv.png", thumbnailUrl: "vxthumb://x" })];
    const asked = thumbnailProblems({ "vxthumb://x": problem });
    library(() => all);
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(1));
    fireEvent.error(cells()[0]!.querySelector("img")!);
    await waitFor(() => expect(asked).toHaveLength(1));
    await act(async () => {});
    expect(within(cells()[0]!).getByTestId("library-ext").textContent).toBe(".PNG");
    expect(within(cells()[0]!).queryByTestId("library-unreadable")).toBeNull();
    // The inspector's preview waits for the grid's next try instead of sending a read of its own.
    fireEvent.click(cells()[0]!);
    const inspector = await screen.findByTestId("library-inspector");
    expect(inspector.querySelector("img")).toBeNull();
    expect(within(inspector).getByTestId("library-ext").textContent).toBe(".PNG");
    expect(asked).toHaveLength(1);
    expect(within(inspector).getAllByRole("button").map((b) => b.textContent)).toContain("Im Druck prüfen");
  });

  it("drives selection, quick view and the tag input from the keyboard", async () => {
    const all = ["a", "b", "c", "d", "e", "f", "g"].map((id) => entry(id));
    library(() => all);
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(7));
    const list = screen.getByTestId("library-list");
    const selectedIds = () =>
      cells()
        .filter((c) => c.getAttribute("aria-selected") === "true")
        .map((c) => c.getAttribute("data-cell-index"));
    fireEvent.click(cells()[0]!);
    // five columns at 960 px: down moves by five
    fireEvent.keyDown(list, { key: "ArrowDown" });
    expect(selectedIds()).toEqual(["5"]);
    fireEvent.keyDown(list, { key: "ArrowRight", shiftKey: true });
    expect(selectedIds()).toEqual(["5", "6"]);
    fireEvent.keyDown(list, { key: "Home", ctrlKey: true });
    expect(selectedIds()).toEqual(["5", "6"]);
    fireEvent.keyDown(list, { key: "a", ctrlKey: true });
    expect(selectedIds()).toHaveLength(7);
    fireEvent.keyDown(list, { key: "Escape" });
    expect(selectedIds()).toEqual([]);

    fireEvent.keyDown(list, { key: " " });
    const quick = await screen.findByTestId("library-quick");
    expect(within(quick).getByRole("heading", { name: "a.png" })).toBeTruthy();
    fireEvent.keyDown(quick, { key: "ArrowLeft" });
    expect(within(quick).getByRole("heading", { name: "a.png" })).toBeTruthy();
    fireEvent.keyDown(quick, { key: "ArrowRight" });
    expect(within(quick).getByRole("heading", { name: "b.png" })).toBeTruthy();
    expect(selectedIds()).toEqual([]);
    fireEvent.click(within(quick).getAllByRole("button", { name: "Schließen" }).at(-1)!);

    fireEvent.click(cells()[2]!);
    fireEvent.keyDown(list, { key: "t" });
    expect(document.activeElement).toBe(screen.getByTestId("library-tag-input"));
  });

  it.each([
    // single keys allowed, modifier, acts
    [true, {}, true],
    [true, { ctrlKey: true }, false],
    [true, { metaKey: true }, false],
    [true, { altKey: true }, false],
    [false, {}, false],
  ] as const)("single keys allowed %s with %j: Space and T act %s", async (allowed, modifier, acts) => {
    const all = ["a", "b"].map((id) => entry(id));
    library(() => all, { settings_get: () => ({ ...settings, ui: { ...settings.ui, singleKeyShortcuts: allowed } }) });
    renderAt("/bibliothek");
    await waitFor(() => expect(cells()).toHaveLength(2));
    // The settings arrive before the keys are pressed.
    await act(async () => {});
    const list = screen.getByTestId("library-list");
    fireEvent.click(cells()[0]!);
    fireEvent.keyDown(list, { key: " ", ...modifier });
    await act(async () => {});
    expect(screen.queryByTestId("library-quick")?.hasAttribute("open") ?? false).toBe(acts);
    if (acts) fireEvent.click(within(screen.getByTestId("library-quick")).getAllByRole("button", { name: "Schließen" }).at(-1)!);
    fireEvent.keyDown(list, { key: "t", ...modifier });
    expect(document.activeElement === screen.getByTestId("library-tag-input")).toBe(acts);
  });

  it("a chosen folder that was away at start is unreachable, not missing; a retry opens it once it is back", async () => {
    let back = false;
    const all = [entry("a")];
    const b = library(
      () => all,
      {
        settings_get: () => ({ ...settings, libraryRoot: "~/Geteilt" }),
        library_scan: () => {
          if (!back) throw { kind: "libraryRootInvalid", reason: "notADirectory" };
          return status({ root: "~/Geteilt", entryCount: 1 });
        },
      },
      () => (back ? status({ root: "~/Geteilt", entryCount: 1 }) : status({ configured: false, root: null, collections: [] })),
    );
    renderAt("/bibliothek");
    await screen.findByText("~/Geteilt ist gerade nicht erreichbar. Deine Dateien sind nicht betroffen.");
    expect(screen.queryByText("Noch kein gemeinsamer Ordner")).toBeNull();
    expect(within(screen.getByTestId("library-away")).getByRole("button", { name: "Anderen Ordner wählen" })).toBeTruthy();
    expect(queries(b)).toHaveLength(0);

    // (An install dialog another test left open has a retry button too.)
    const away = () => within(screen.getByTestId("library-away"));
    fireEvent.click(away().getByRole("button", { name: "Erneut versuchen" }));
    await waitFor(() => expect(toastStore.getState().toasts.map((t) => t.text)).toEqual(["~/Geteilt ist noch nicht erreichbar."]));
    back = true;
    const again = away().getByRole("button", { name: "Erneut versuchen" }) as HTMLButtonElement;
    await waitFor(() => expect(again.disabled).toBe(false));
    fireEvent.click(again);
    await waitFor(() => expect(cells()).toHaveLength(1));
    expect(screen.getByTestId("library-count").textContent).toBe("1 von 1 Datei");
  });

  it.each([
    // files listed, files in the folder, count line, search field
    [1, 1, "1 von 1 Datei", "Suchen in 1 Datei"],
    [2, 2, "2 von 2 Dateien", "Suchen in 2 Dateien"],
    [1, 1234, "1 von 1.234 Dateien", "Suchen in 1.234 Dateien"],
  ])("%s of %s files: the count and the search field agree with the number", async (listed, inFolder, count, search) => {
    const all = Array.from({ length: listed }, (_, i) => entry(`e${i}`));
    library(() => all, {}, () => status({ root: "~/Geteilt", entryCount: inFolder }));
    renderAt("/bibliothek");
    await waitFor(() => expect(screen.getByTestId("library-count").textContent).toBe(count));
    expect((screen.getByTestId("library-search") as HTMLInputElement).placeholder).toBe(search);
  });

  it("shows the unreachable folder when block 0 fails", async () => {
    library(() => [], {
      library_query: () => {
        throw { kind: "io", op: "read", path: "/x", message: "weg" };
      },
    });
    renderAt("/bibliothek");
    await screen.findByText("~/Gemeinsam ist gerade nicht erreichbar. Deine Dateien sind nicht betroffen.");
    expect(screen.getByRole("button", { name: "Anderen Ordner wählen" })).toBeTruthy();
  });
});
