import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { currentLocation, navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { dropStore, jobsStore, toastStore } from "../stores/stores";
import { installDialogStore } from "../install/store";
import { status } from "../Library/fixtures";
import { program, programsList } from "../test/programFixtures";
import { OPEN_FILE_EVENT } from "../shell/shortcuts";
import type { LibraryStatus } from "../Library/types";
import type { ProjectSummary, TemplateSummary } from "./types";

const settingsWith = (onboarding = { status: "done", step: 0 }) => ({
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
  onboarding: { ...onboarding, selectedPrograms: [], applySetup: true },
});

function project(id: string, over: Partial<ProjectSummary> = {}): ProjectSummary {
  return {
    id,
    name: id,
    collection: null,
    dir: `/geteilt/Projekte/${id}`,
    inLibrary: true,
    fileCount: 2,
    lastFile: { relPath: `Motive/${id}.svg`, modifiedAt: "2026-09-01T10:00:00Z", programId: "inkscape", module: null },
    createdAt: "2026-09-01T10:00:00Z",
    updatedAt: "2026-09-01T10:00:00Z",
    missing: false,
    ...over,
  };
}

function template(id: string, over: Partial<TemplateSummary> = {}): TemplateSummary {
  return {
    id,
    title: id,
    description: "",
    target: "program",
    programId: "inkscape",
    format: { label: "Druckfläche 330 × 450 mm", widthPx: 3898, heightPx: 5315 },
    aspect: 3898 / 5315,
    previewUrl: null,
    ...over,
  };
}

interface Setup {
  projects?: () => ProjectSummary[];
  templates?: TemplateSummary[];
  library?: () => LibraryStatus;
  onboarding?: { status: string; step: number };
  extra?: Record<string, Handler>;
}

function bridge({ projects, templates, library, onboarding, extra }: Setup = {}): FakeBridge {
  return installFakeBridge({
    settings_get: () => settingsWith(onboarding),
    jobs_active: () => [],
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.1.0", checkedAt: "x" }),
    library_status:
      library ??
      (() =>
        status({
          root: "/geteilt",
          entryCount: 1234,
          collections: [
            { id: "nebelbank", name: "Nebelbank", hex: "#e4f531" },
            { id: "kupfer", name: "Kupfer", hex: "#c9a03f" },
          ],
        })),
    projects_list: projects ?? (() => [project("Herbst Drop")]),
    templates_list: () => templates ?? [template("motiv", { title: "Über Größe 2" })],
    programs_list: () => programsList([program("inkscape"), program("krita")]),
    ...extra,
  });
}

function renderStart(path = "/start") {
  navigate(path, { replace: true });
  return render(<AppRoot client={createQueryClient()} />);
}

const callsOf = (b: FakeBridge, cmd: string) =>
  b.calls.filter((c) => c.cmd === cmd).map((c) => (c.args as { req?: Record<string, unknown> } | undefined)?.req);
const toastTexts = () => toastStore.getState().toasts.map((t) => t.text);
const rows = () => screen.queryAllByTestId("start-project-row");

beforeAll(async () => {
  await import("./StartPage");
});

beforeEach(() => {
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  dropStore.setState({ serial: 0, handles: [] });
  installDialogStore.setState({ request: null, queue: [] });
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
});

describe("projects panel", () => {
  it("shows six of seven projects and a way to all of them", async () => {
    bridge({ projects: () => Array.from({ length: 7 }, (_, i) => project(`Projekt ${i + 1}`)) });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(6));
    const all = screen.getByRole("button", { name: "Alle 7 Projekte in der Bibliothek" });
    fireEvent.click(all);
    expect(currentLocation().pathname).toBe("/bibliothek");
  });

  it("shows a project's collection, file count and last file; one without files has no last line", async () => {
    bridge({
      projects: () => [
        project("Herbst Drop", { collection: "kupfer", fileCount: 1 }),
        project("Leer", { fileCount: 0, lastFile: null }),
      ],
    });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(2));
    const [first, empty] = rows();
    within(first!).getByText("Kupfer");
    within(first!).getByText("1 Datei");
    within(first!).getByText("zuletzt: Herbst Drop.svg");
    within(empty!).getByText("ohne Kollektion");
    within(empty!).getByText("0 Dateien");
    expect(within(empty!).queryByText(/zuletzt/)).toBeNull();
  });

  it("Enter opens the project in the library; Ctrl+Enter on a project without files ends in the refusal's toast", async () => {
    const b = bridge({
      projects: () => [project("Leer", { id: "p-leer", lastFile: null, fileCount: 0 })],
      extra: {
        project_open_last: () => {
          throw { kind: "invalidInput", field: "projectId", reason: "Das Projekt hat noch keine Datei." };
        },
      },
    });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(1));
    fireEvent.keyDown(rows()[0]!, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(toastTexts()).toContain("Eingabe nicht gültig"));
    expect(callsOf(b, "project_open_last")).toEqual([{ projectId: "p-leer" }]);
    expect(currentLocation().pathname).toBe("/start");
    fireEvent.keyDown(rows()[0]!, { key: "Enter" });
    expect(currentLocation()).toEqual({ pathname: "/bibliothek", search: "?projekt=p-leer" });
  });

  it.each([
    [
      { kind: "module", module: "social", projectId: "p", relPath: "Social/a.social.json" },
      () =>
        currentLocation().pathname === "/social" &&
        new URLSearchParams(currentLocation().search).get("projekt") === "p" &&
        new URLSearchParams(currentLocation().search).get("datei") === "Social/a.social.json",
    ],
    [
      { kind: "module", module: "mockup", projectId: "p", relPath: "Mockups/a.mockup.json" },
      () => currentLocation().pathname === "/mockups" && new URLSearchParams(currentLocation().search).get("datei") === "Mockups/a.mockup.json",
    ],
    [{ kind: "launched", launch: {} }, () => toastTexts().includes("Herbst Drop.svg wird gestartet.")],
    [{ kind: "programMissing", programId: "inkscape" }, () => installDialogStore.getState().request?.programId === "inkscape"],
  ])("the last file's outcome %j leads on", async (outcome, arrived) => {
    bridge({ extra: { project_open_last: () => ({ outcome }) } });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(1));
    fireEvent.keyDown(rows()[0]!, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(arrived()).toBe(true));
  });

  it("menu actions send their requests; forgetting is offered only outside the projects folder and a refusal is shown", async () => {
    const b = bridge({
      projects: () => [
        project("Herbst Drop", { id: "p1", inLibrary: false, dir: "/home/anna/Herbst Drop" }),
        project("Sommer", { id: "p2" }),
      ],
      extra: {
        project_set_collection: () => {
          throw { kind: "internal", message: "kaputt", correlationId: "c" };
        },
        project_forget: () => {
          throw { kind: "io", op: "write", path: "/home/anna/.local/state/veltro/state.json", message: "voll" };
        },
        app_reveal: () => null,
      },
    });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(2));
    const trigger = screen.getByRole("button", { name: "Weitere Aktionen: Herbst Drop" });
    const openMenu = (button = trigger) => {
      fireEvent.pointerDown(button, { button: 0, pointerType: "mouse" });
    };
    openMenu();
    fireEvent.click(await screen.findByRole("menuitem", { name: "Kollektion ändern: Nebelbank" }));
    await waitFor(() => expect(callsOf(b, "project_set_collection")).toEqual([{ projectId: "p1", collection: "nebelbank" }]));
    openMenu();
    fireEvent.click(await screen.findByRole("menuitem", { name: "Kollektion ändern: ohne Kollektion" }));
    await waitFor(() => expect(callsOf(b, "project_set_collection")).toHaveLength(2));
    expect(callsOf(b, "project_set_collection")[1]).toEqual({ projectId: "p1", collection: null });
    openMenu();
    fireEvent.click(await screen.findByRole("menuitem", { name: "Im Ordner zeigen" }));
    await waitFor(() => expect(callsOf(b, "app_reveal")).toEqual([{ target: { kind: "project", projectId: "p1" } }]));
    expect(toastStore.getState().toasts).toHaveLength(0);
    openMenu();
    fireEvent.click(await screen.findByRole("menuitem", { name: "Aus der Liste entfernen" }));
    await waitFor(() => expect(callsOf(b, "project_forget")).toEqual([{ projectId: "p1" }]));
    await waitFor(() => expect(toastStore.getState().toasts).toHaveLength(1));
    const toast = toastStore.getState().toasts[0]!;
    expect(toast.kind).toBe("error");
    expect(toast.text).toMatch(/^„Herbst Drop“ ließ sich nicht aus der Liste entfernen\. \S/);
    // A project in the projects folder is deleted there, not forgotten: no entry.
    openMenu(screen.getByRole("button", { name: "Weitere Aktionen: Sommer" }));
    await screen.findByRole("menuitem", { name: "Im Ordner zeigen" });
    expect(screen.queryByRole("menuitem", { name: "Aus der Liste entfernen" })).toBeNull();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    // Keys and double-clicks on the menu button are the menu's, not the row's
    // (the row would open the project in the library).
    fireEvent.doubleClick(trigger);
    fireEvent.keyDown(trigger, { key: "Enter" });
    expect(currentLocation().pathname).toBe("/start");
  });

  it.each([
    [{ kind: "permissionDenied", path: "/geteilt/Projekte" }, "Veltro Studio darf /geteilt nicht lesen."],
    [{ kind: "io", op: "read", path: "/geteilt", message: "weg" }, "/geteilt ist gerade nicht erreichbar (Laufwerk getrennt?). Deine Dateien sind nicht betroffen."],
  ])("a failed list (%j) shows its notice and the folder as unreachable", async (error, title) => {
    let fail = true;
    const b = bridge({
      projects: () => {
        if (fail) throw error;
        return [project("Herbst Drop")];
      },
    });
    renderStart();
    await screen.findByText(title);
    expect(screen.getByTestId("start-folder-line").textContent).toBe("/geteilt · nicht erreichbar");
    // No retry of its own: the list was asked for once.
    expect(callsOf(b, "projects_list")).toHaveLength(1);
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Erneut versuchen" }));
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(screen.getByTestId("start-folder-line").textContent).toBe("/geteilt · 1.234 Dateien");
  });

  it.each([
    [0, "~/Geteilt · 0 Dateien"],
    [1, "~/Geteilt · 1 Datei"],
    [2, "~/Geteilt · 2 Dateien"],
  ])("a folder of %s files: the folder line counts them", async (n, line) => {
    bridge({ library: () => status({ root: "~/Geteilt", entryCount: n }) });
    renderStart();
    await waitFor(() => expect(screen.getByTestId("start-folder-line").textContent).toBe(line));
  });

  it("while the folder is read for the first time the folder line says so, follows the count and ends with the files", async () => {
    let found: number | null = 0;
    bridge({
      library: () =>
        found === null
          ? status({ root: "~/Geteilt", entryCount: 812 })
          : status({ root: "~/Geteilt", entryCount: 0, firstRead: { found } }),
    });
    renderStart();
    await waitFor(() => expect(screen.getByTestId("start-folder-line").textContent).toBe("~/Geteilt · wird gelesen"));
    found = 311;
    await waitFor(() =>
      expect(screen.getByTestId("start-folder-line").textContent).toBe("~/Geteilt · wird gelesen, bisher 311 Dateien"),
    );
    found = null;
    await waitFor(() => expect(screen.getByTestId("start-folder-line").textContent).toBe("~/Geteilt · 812 Dateien"));
  });

  it("a chosen folder that was away at start is shown as unreachable; a retry opens it once it is back", async () => {
    let back = false;
    const b = bridge({
      library: () => (back ? status({ root: "~/Geteilt", entryCount: 3 }) : status({ configured: false, root: null, collections: [] })),
      projects: () => (back ? [project("Herbst Drop")] : []),
      extra: {
        settings_get: () => ({ ...settingsWith(), libraryRoot: "~/Geteilt" }),
        library_scan: () => {
          if (!back) throw { kind: "libraryRootInvalid", reason: "notADirectory" };
          return status({ root: "~/Geteilt", entryCount: 3 });
        },
      },
    });
    renderStart();
    await screen.findByText("~/Geteilt ist gerade nicht erreichbar (Laufwerk getrennt?). Deine Dateien sind nicht betroffen.");
    expect(screen.queryByText("Noch kein gemeinsamer Ordner")).toBeNull();
    expect(screen.getByTestId("start-folder-line").textContent).toBe("~/Geteilt · nicht erreichbar");
    expect(screen.getByRole("button", { name: "Anderen Ordner wählen" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Ordner wechseln" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Erneut versuchen" }));
    await waitFor(() => expect(toastTexts()).toEqual(["~/Geteilt ist noch nicht erreichbar."]));
    expect(rows()).toHaveLength(0);

    back = true;
    const again = screen.getByRole("button", { name: "Erneut versuchen" }) as HTMLButtonElement;
    await waitFor(() => expect(again.disabled).toBe(false));
    fireEvent.click(again);
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(screen.getByTestId("start-folder-line").textContent).toBe("~/Geteilt · 3 Dateien");
    expect(b.calls.filter((c) => c.cmd === "library_scan")).toHaveLength(2);
    // The folder is back: the toast saying it is not goes.
    expect(toastTexts()).not.toContain("~/Geteilt ist noch nicht erreichbar.");
  });

  it("without a folder offers the chooser; no projects offers the first one", async () => {
    bridge({ library: () => status({ configured: false, root: null, collections: [] }), projects: () => [] });
    const view = renderStart();
    await screen.findByText("Noch kein gemeinsamer Ordner");
    screen.getByRole("button", { name: "Ordner wählen" });
    screen.getByText("Noch nicht gewählt");
    view.unmount();

    bridge({ projects: () => [] });
    renderStart();
    await screen.findByText("In /geteilt gibt es noch kein Projekt. Neue Projekte entstehen im Ordner „Projekte“.");
    fireEvent.click(screen.getByRole("button", { name: "Erstes Projekt anlegen" }));
    await waitFor(() => expect(screen.getByTestId("start-new-project").hasAttribute("open")).toBe(true));
  });

  it("a long project name keeps its full name as tooltip", async () => {
    const name = "Herbst-Drop 27 mit einem sehr langen Namen für die Kollektion der Nebelbank";
    bridge({ projects: () => [project(name)] });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(rows()[0]!.querySelector(".start-project-name")?.getAttribute("title")).toBe(name);
  });

  it("tells how far a running library scan got", async () => {
    bridge();
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(1));
    act(() => {
      jobsStore.getState().setActive([
        {
          id: "j1",
          kind: "libraryScan",
          subject: "Bibliothek",
          startedAt: "x",
          cancellable: true,
          progress: 0.5,
          phase: "scan",
          needsAttention: false,
        },
      ]);
    });
    await screen.findByText("617 von 1.234 Dateien gelesen");
  });
});

describe("programs panel", () => {
  it("Enter opens a program's page; Ctrl+Enter runs its row action", async () => {
    bridge();
    renderStart();
    const row = await screen.findByTestId("start-program-inkscape");
    within(row).getByText("nicht installiert");
    fireEvent.keyDown(row, { key: "Enter", ctrlKey: true });
    expect(installDialogStore.getState().request).toEqual({ programId: "inkscape" });
    expect(currentLocation().pathname).toBe("/start");
    fireEvent.keyDown(row, { key: "Enter" });
    expect(currentLocation().pathname).toBe("/programme/inkscape");
  });
});

describe("new-project dialog", () => {
  const dialog = () => screen.getByTestId("start-new-project");
  const nameField = () => within(dialog()).getByRole("textbox", { name: "Name" });
  const createButton = () => within(dialog()).getByRole("button", { name: /Projekt anlegen/ });

  it.each([["a".repeat(81)], ["    "], [""]])("refuses %j without a request", async (name) => {
    const b = bridge({ extra: { project_create: () => project("x") } });
    renderStart("/start?neu=1");
    await waitFor(() => expect(dialog().hasAttribute("open")).toBe(true));
    fireEvent.change(nameField(), { target: { value: name } });
    fireEvent.click(createButton());
    await within(dialog()).findByText("Gib dem Projekt einen Namen (höchstens 80 Zeichen).");
    expect(callsOf(b, "project_create")).toHaveLength(0);
  });

  it("opens from ?neu=1, clears the address, and creates with the trimmed name and collection", async () => {
    const b = bridge({ extra: { project_create: () => project("Herbst-Drop 27", { id: "herbst-drop-27" }) } });
    renderStart("/start?neu=1");
    await waitFor(() => expect(dialog().hasAttribute("open")).toBe(true));
    expect(currentLocation()).toEqual({ pathname: "/start", search: "" });
    expect(document.activeElement).toBe(nameField());
    fireEvent.change(nameField(), { target: { value: "  Herbst-Drop 27 " } });
    fireEvent.change(within(dialog()).getByRole("combobox", { name: "Kollektion" }), { target: { value: "kupfer" } });
    fireEvent.keyDown(nameField(), { key: "Enter" });
    await waitFor(() => expect(currentLocation()).toEqual({ pathname: "/bibliothek", search: "?projekt=herbst-drop-27" }));
    expect(callsOf(b, "project_create")).toEqual([{ name: "Herbst-Drop 27", collection: "kupfer" }]);
    expect(toastTexts()).toContain("Herbst-Drop 27 angelegt.");
  });

  it("sends no collection for none, shows a failure in place, and keeps the name when closed", async () => {
    const b = bridge({
      extra: {
        project_create: () => {
          throw { kind: "alreadyExists", entity: "project", id: "herbst" };
        },
      },
    });
    renderStart();
    fireEvent.click(await screen.findByTestId("start-new-project-button"));
    fireEvent.change(nameField(), { target: { value: "Herbst" } });
    fireEvent.keyDown(dialog(), { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(callsOf(b, "project_create")).toEqual([{ name: "Herbst" }]));
    await waitFor(() => expect(within(dialog()).getAllByRole("alert").length).toBeGreaterThan(0));
    expect(dialog().hasAttribute("open")).toBe(true);
    fireEvent.click(within(dialog()).getByRole("button", { name: "Abbrechen" }));
    await waitFor(() => expect(dialog().hasAttribute("open")).toBe(false));
    fireEvent.click(screen.getByTestId("start-new-project-button"));
    await waitFor(() => expect(nameField()).toHaveProperty("value", "Herbst"));
  });

  it("says a refused write into a shared folder out of reach is that, not a wrong folder", async () => {
    bridge({
      extra: {
        project_create: () => {
          throw { kind: "libraryRootInvalid", reason: "notADirectory" };
        },
      },
    });
    renderStart();
    fireEvent.click(await screen.findByTestId("start-new-project-button"));
    fireEvent.change(nameField(), { target: { value: "Herbst" } });
    fireEvent.keyDown(dialog(), { key: "Enter", ctrlKey: true });
    await within(dialog()).findByText(
      "Der gemeinsame Ordner ist gerade nicht erreichbar (Laufwerk getrennt?). Es wurde nichts angelegt.",
    );
    expect(within(dialog()).queryByText(/kein Ordner/)).toBeNull();
    expect(dialog().hasAttribute("open")).toBe(true);
  });
});

describe("projects outside the shared folder", () => {
  it("stand under the folder they lie in, after the shared folder's own, and the keys go in that order", async () => {
    bridge({
      projects: () => [
        project("Eigen", { dir: "~/Projekte/Eigen", inLibrary: false }),
        project("Herbst Drop"),
        project("Alt", { dir: "~/Archiv/Alt", inLibrary: false }),
        project("Winter", { dir: "~/Projekte/Winter", inLibrary: false }),
      ],
    });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(4));
    const grid = screen.getByTestId("start-projects");
    const lines = [...grid.children].map((el) =>
      el.getAttribute("data-testid") === "start-project-row" ? el.getAttribute("data-project-id") : el.textContent,
    );
    expect(lines).toEqual(["Herbst Drop", "Projekte in ~/Projekte", "Eigen", "Winter", "Projekte in ~/Archiv", "Alt"]);
    // Down from the first row reaches the row below it, across the heading.
    const [first, second] = rows();
    act(() => first!.focus());
    fireEvent.keyDown(first!, { key: "ArrowDown" });
    await waitFor(() => expect(document.activeElement).toBe(second));
  });

  it("names a project whose folder is gone as missing in its place, under no folder's heading", async () => {
    // As the list comes for a project deleted from the shared folder: a
    // placeholder, no longer in the library.
    const gone = project("Weg", {
      dir: "/geteilt/Projekte/Weg",
      inLibrary: false,
      missing: true,
      fileCount: 0,
      lastFile: null,
      updatedAt: "2026-09-02T10:00:00Z",
    });
    bridge({
      projects: () => [gone, project("Herbst Drop", { collection: "kupfer" }), project("Alt", { dir: "~/Archiv/Alt", inLibrary: false })],
    });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(3));
    const grid = screen.getByTestId("start-projects");
    const lines = [...grid.children].map((el) =>
      el.getAttribute("data-testid") === "start-project-row" ? el.getAttribute("data-project-id") : el.textContent,
    );
    expect(lines).toEqual(["Weg", "Herbst Drop", "Projekte in ~/Archiv", "Alt"]);
    const row = rows()[0]!;
    expect(within(row).getByTestId("start-project-missing").textContent).toBe("Ordner fehlt: /geteilt/Projekte/Weg");
    // Nothing about a collection or files it no longer has.
    expect(row.textContent).not.toContain("ohne Kollektion");
    expect(row.textContent).not.toContain("0 Dateien");
    expect(rows()[1]!.textContent).toContain("Kupfer");
    expect(rows()[1]!.textContent).toContain("2 Dateien");
    expect(rows()[1]!.querySelector('[data-testid="start-project-missing"]')).toBeNull();
  });

  it.each([
    // what the shell answers, the project as listed, the toast: the reason is the answer's, not the list's
    [{ kind: "internal", message: "Im Dateimanager nicht gezeigt: xdg-open nicht gefunden", correlationId: "c-1" }, false,
      "Der Ordner ließ sich nicht öffnen. Das System hat keinen Dateimanager dafür gestartet."],
    [{ kind: "internal", message: "Im Dateimanager nicht gezeigt: xdg-open nicht gefunden", correlationId: "c-2" }, true,
      "Der Ordner ließ sich nicht öffnen. Das System hat keinen Dateimanager dafür gestartet."],
    // The folder was deleted after the list was loaded.
    [{ kind: "notFound", entity: "project", id: "Eigen" }, false,
      "Der Ordner ließ sich nicht öffnen. Den Ordner des Projekts gibt es nicht mehr."],
    [{ kind: "permissionDenied", path: "/alt/Eigen" }, false,
      "Der Ordner ließ sich nicht öffnen. Veltro Studio darf /alt/Eigen nicht verwenden."],
  ] as const)("a folder the system cannot show says what failed and why (%j)", async (error, missing, says) => {
    bridge({
      projects: () => [project("Eigen", { dir: "~/Projekte/Eigen", inLibrary: false, missing })],
      extra: {
        app_reveal: () => {
          throw error;
        },
      },
    });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(1));
    // From the menu and by opening the row alike.
    fireEvent.pointerDown(screen.getByRole("button", { name: "Weitere Aktionen: Eigen" }), { button: 0, pointerType: "mouse" });
    fireEvent.click(await screen.findByRole("menuitem", { name: "Im Ordner zeigen" }));
    await waitFor(() => expect(toastTexts()).toEqual([says]));
    fireEvent.doubleClick(rows()[0]!);
    await waitFor(() => expect(toastTexts()).toEqual([says, says]));
  });
});

describe("a project without a shared folder", () => {
  const OWN = "~/Dokumente/Veltro Studio/Projekte";
  const dialog = () => screen.getByTestId("start-new-project");

  it("the dialog says where the folder is made: in the shared folder while one is set", async () => {
    bridge({ extra: { settings_get: () => ({ ...settingsWith(), libraryRoot: "~/Geteilt", projectsDir: OWN }) } });
    renderStart("/start?neu=1");
    await waitFor(() => expect(dialog().hasAttribute("open")).toBe(true));
    expect((await within(dialog()).findByTestId("start-new-project-where")).textContent).toBe(
      "Der Ordner „Projekte/<Name>“ entsteht im gemeinsamen Ordner ~/Geteilt.",
    );
  });

  it("is made in the own projects folder, listed on the start page and shown from the toast", async () => {
    let made: ProjectSummary[] = [];
    const b = bridge({
      library: () => status({ configured: false, root: null, collections: [] }),
      projects: () => made,
      extra: {
        settings_get: () => ({ ...settingsWith(), libraryRoot: null, projectsDir: OWN }),
        project_create: () => {
          made = [project("Herbst", { id: "herbst", inLibrary: false, dir: `${OWN}/Herbst`, fileCount: 0, lastFile: null })];
          b.emit("projects:changed", { projectId: "herbst" });
          return made[0];
        },
        app_reveal: () => null,
      },
    });
    renderStart("/start?neu=1");
    await waitFor(() => expect(dialog().hasAttribute("open")).toBe(true));
    expect((await within(dialog()).findByTestId("start-new-project-where")).textContent).toBe(
      `Noch ist kein gemeinsamer Ordner gewählt: Der Ordner „<Name>“ entsteht in deinem Projektordner ${OWN}.`,
    );
    expect(within(dialog()).queryByText(/im gemeinsamen Ordner/)).toBeNull();
    fireEvent.change(within(dialog()).getByRole("textbox", { name: "Name" }), { target: { value: "Herbst" } });
    fireEvent.keyDown(dialog(), { key: "Enter", ctrlKey: true });

    // The page stays where the project can be seen: the library would only say there is no shared folder.
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(currentLocation().pathname).toBe("/start");
    expect(dialog().hasAttribute("open")).toBe(false);
    expect(screen.queryByText("Noch kein gemeinsamer Ordner")).toBeNull();
    expect(screen.getByLabelText("Projektordner").textContent).toBe(OWN);
    // Choosing a shared folder is still at hand.
    screen.getByText("Noch nicht gewählt");
    screen.getByRole("button", { name: "Ordner wählen" });

    const toast = toastStore.getState().toasts.find((t) => t.text === `Herbst angelegt in deinem Projektordner ${OWN}.`);
    expect(toast?.actionLabel).toBe("Im Ordner zeigen");
    act(() => toast?.onAction?.());
    await waitFor(() => expect(callsOf(b, "app_reveal")).toEqual([{ target: { kind: "project", projectId: "herbst" } }]));

    // Its row opens it where it lies, not in the library that cannot show it.
    fireEvent.keyDown(rows()[0]!, { key: "Enter" });
    await waitFor(() => expect(callsOf(b, "app_reveal")).toHaveLength(2));
    fireEvent.doubleClick(rows()[0]!);
    await waitFor(() => expect(callsOf(b, "app_reveal")).toHaveLength(3));
    expect(currentLocation().pathname).toBe("/start");
  });
});

describe("templates", () => {
  const tile = () => screen.getByTestId("start-template-tile");
  const form = () => screen.getByTestId("start-template-form");
  const fileField = () => within(form()).getByRole("textbox", { name: "Dateiname" });

  it("names the new file after the chosen project until the user edits it", async () => {
    bridge({ projects: () => [project("Herbst Drop", { id: "p1" }), project("Shop Sommer", { id: "p2" })] });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(2));
    within(tile()).getByText("INKSCAPE");
    fireEvent.click(tile());
    await waitFor(() => expect(fileField()).toHaveProperty("value", "herbst-drop_ueber-groesse-2"));
    const select = within(form()).getByRole("combobox", { name: "Projekt" });
    fireEvent.change(select, { target: { value: "p2" } });
    expect(fileField()).toHaveProperty("value", "shop-sommer_ueber-groesse-2");
    fireEvent.change(fileField(), { target: { value: "eigener-name" } });
    fireEvent.change(select, { target: { value: "p1" } });
    expect(fileField()).toHaveProperty("value", "eigener-name");
    within(form()).getByRole("button", { name: /Anlegen und in Inkscape öffnen/ });
    // A second click on the tile closes it.
    fireEvent.click(tile());
    await waitFor(() => expect(screen.queryByTestId("start-template-form")).toBeNull());
  });

  it.each([
    [
      { kind: "programMissing", programId: "inkscape" },
      () => {
        const t = toastStore
          .getState()
          .toasts.find(
            (x) =>
              x.text ===
              "herbst-drop_ueber-groesse-2.svg ist angelegt, im Projekt „Herbst Drop“, Ordner Motive. Inkscape ist noch nicht installiert.",
          );
        if (t?.actionLabel !== "Inkscape installieren") return false;
        t.onAction?.();
        return installDialogStore.getState().request?.programId === "inkscape";
      },
    ],
    [{ kind: "module", module: "mockup", projectId: "p1", relPath: "x" }, () => currentLocation().pathname === "/mockups"],
    [
      { kind: "module", module: "social", projectId: "p1", relPath: "Social/herbst-drop_post.social.json" },
      () =>
        currentLocation().pathname === "/social" &&
        currentLocation().search === "?projekt=p1&datei=Social%2Fherbst-drop_post.social.json",
    ],
    [{ kind: "launched", launch: {} }, () => toastTexts().includes("herbst-drop_ueber-groesse-2.svg angelegt.")],
  ])("creates, opens and follows the outcome %j", async (outcome, arrived) => {
    const b = bridge({
      projects: () => [project("Herbst Drop", { id: "p1" })],
      extra: {
        project_new_file: () => ({
          projectId: "p1",
          ref: { relPath: "Motive/herbst-drop_ueber-groesse-2.svg", modifiedAt: "x", module: null },
        }),
        project_open_file: () => ({ outcome }),
      },
    });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(1));
    fireEvent.click(tile());
    await waitFor(() => expect(fileField()).toHaveProperty("value", "herbst-drop_ueber-groesse-2"));
    fireEvent.keyDown(fileField(), { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(arrived()).toBe(true));
    expect(callsOf(b, "project_new_file")).toEqual([
      { projectId: "p1", templateId: "motiv", fileName: "herbst-drop_ueber-groesse-2" },
    ]);
    expect(callsOf(b, "project_open_file")).toEqual([{ projectId: "p1", relPath: "Motive/herbst-drop_ueber-groesse-2.svg" }]);
    expect(screen.queryByTestId("start-template-form")).toBeNull();
  });

  it("shows a failure in the form and sends nothing for a blank name", async () => {
    const b = bridge({
      extra: {
        project_new_file: () => {
          throw { kind: "alreadyExists", entity: "file", id: "Motive/a.svg" };
        },
      },
    });
    renderStart();
    await waitFor(() => expect(rows()).toHaveLength(1));
    fireEvent.click(tile());
    await waitFor(() => expect(fileField()).toBeTruthy());
    fireEvent.change(fileField(), { target: { value: "   " } });
    fireEvent.click(within(form()).getByTestId("start-template-create"));
    expect(callsOf(b, "project_new_file")).toHaveLength(0);
    fireEvent.change(fileField(), { target: { value: " a " } });
    fireEvent.click(within(form()).getByTestId("start-template-create"));
    await waitFor(() => expect(within(form()).getByRole("alert")).toBeTruthy());
    expect(callsOf(b, "project_new_file")[0]).toMatchObject({ fileName: "a" });
    expect(callsOf(b, "project_open_file")).toHaveLength(0);
  });

  it("without projects asks for one first", async () => {
    bridge({
      projects: () => [],
      templates: [template("post", { title: "Instagram-Post", target: "social", programId: null, previewUrl: "vxasset://localhost/p.png" })],
    });
    renderStart();
    await screen.findByText("In /geteilt gibt es noch kein Projekt. Neue Projekte entstehen im Ordner „Projekte“.");
    within(tile()).getByText("SOCIAL");
    expect(tile().querySelector("img")?.getAttribute("src")).toBe("vxasset://localhost/p.png");
    fireEvent.click(tile());
    await within(form()).findByText("Lege zuerst ein Projekt an.");
    fireEvent.click(within(form()).getByRole("button", { name: "Neues Projekt anlegen …" }));
    await waitFor(() => expect(screen.getByTestId("start-new-project").hasAttribute("open")).toBe(true));
    expect(screen.queryByTestId("start-template-form")).toBeNull();
  });

  it.each([
    // the project made, where the page goes after making the template's file
    [project("Sommer", { id: "p9" }), "/social"],
    [project("Eigen", { id: "p8", inLibrary: false, dir: "~/Projekte/Eigen" }), "/social"],
  ])("once the project it asked for is made, the template's file is made there and opened (%#)", async (made, path) => {
    const b = bridge({
      projects: () => [],
      templates: [template("post", { title: "Instagram-Post", target: "social", programId: null })],
      extra: {
        project_create: () => made,
        project_new_file: () => ({ projectId: made.id, ref: { relPath: "Social/x_instagram-post.social.json", modifiedAt: "x", module: "social" } }),
        project_open_file: () => ({
          outcome: { kind: "module", module: "social", projectId: made.id, relPath: "Social/x_instagram-post.social.json" },
        }),
      },
    });
    renderStart();
    fireEvent.click(await screen.findByTestId("start-template-tile"));
    fireEvent.click(await within(form()).findByRole("button", { name: "Neues Projekt anlegen …" }));
    const dialog = screen.getByTestId("start-new-project");
    fireEvent.change(within(dialog).getByRole("textbox", { name: "Name" }), { target: { value: made.name } });
    fireEvent.click(within(dialog).getByTestId("start-create-project"));
    await waitFor(() => expect(currentLocation().pathname).toBe(path));
    expect(callsOf(b, "project_new_file")).toEqual([
      { projectId: made.id, templateId: "post", fileName: `${made.name.toLowerCase()}_instagram-post` },
    ]);
    expect(callsOf(b, "project_open_file")).toEqual([{ projectId: made.id, relPath: "Social/x_instagram-post.social.json" }]);
  });

  it("a project made from the title bar after a template asked for one is only shown", async () => {
    const b = bridge({
      projects: () => [],
      templates: [template("post", { title: "Instagram-Post", target: "social", programId: null })],
      extra: { project_create: () => project("Sommer", { id: "p9" }) },
    });
    renderStart();
    fireEvent.click(await screen.findByTestId("start-template-tile"));
    fireEvent.click(await within(form()).findByRole("button", { name: "Neues Projekt anlegen …" }));
    const dialog = screen.getByTestId("start-new-project");
    fireEvent.click(within(dialog).getByRole("button", { name: "Abbrechen" }));
    await waitFor(() => expect(dialog.hasAttribute("open")).toBe(false));
    fireEvent.click(screen.getByTestId("start-new-project-button"));
    fireEvent.change(within(dialog).getByRole("textbox", { name: "Name" }), { target: { value: "Sommer" } });
    fireEvent.click(within(dialog).getByTestId("start-create-project"));
    await waitFor(() => expect(currentLocation().pathname).toBe("/bibliothek"));
    expect(callsOf(b, "project_new_file")).toEqual([]);
  });
});

describe("opening a file and the banner", () => {
  const handle = (id: string) => ({
    id,
    name: `${id}.png`,
    displayPath: `~/${id}.png`,
    mime: "image/png",
    size: 10,
    url: null,
    source: "dialog" as const,
  });

  it("hands every picked file to the print check", async () => {
    const b = bridge({ extra: { file_pick: () => [handle("a"), handle("b")] } });
    renderStart();
    await screen.findByTestId("start-page");
    fireEvent.click(screen.getByRole("button", { name: /Datei öffnen/ }));
    await waitFor(() => expect(currentLocation().pathname).toBe("/druck"));
    expect(callsOf(b, "file_pick")).toEqual([{ purpose: "openAny" }]);
    expect(dropStore.getState().handles.map((h) => h.id)).toEqual(["a", "b"]);
  });

  it.each([
    [() => [], null],
    [
      () => {
        throw { kind: "internal", message: "Dialog: kaputt", correlationId: "c" };
      },
      "Die Datei ließ sich nicht öffnen.",
    ],
  ])("a cancelled or failed pick stays on the page", async (pick, toast) => {
    bridge({ extra: { file_pick: pick } });
    renderStart();
    await screen.findByTestId("start-page");
    act(() => {
      window.dispatchEvent(new CustomEvent(OPEN_FILE_EVENT));
    });
    if (toast) await waitFor(() => expect(toastTexts()).toEqual([toast]));
    else await new Promise((r) => setTimeout(r, 20));
    expect(currentLocation().pathname).toBe("/start");
    expect(dropStore.getState().serial).toBe(0);
  });

  it("offers to resume an onboarding in progress", async () => {
    bridge({ onboarding: { status: "inProgress", step: 5 } });
    renderStart();
    const banner = await screen.findByTestId("start-resume");
    within(banner).getByText("Einrichtung zu 83 % · noch etwa 4 Min.");
    fireEvent.click(within(banner).getByRole("button", { name: "Weitermachen" }));
    expect(currentLocation().pathname).toBe("/erststart");
  });
});
