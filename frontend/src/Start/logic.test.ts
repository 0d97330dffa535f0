import { describe, expect, it } from "vitest";
import type { AppError } from "../ipc/errors";
import {
  defaultFileName,
  fileSafe,
  lastFileLine,
  launchedName,
  newProjectHint,
  opensInWord,
  previewWidth,
  projectRowsView,
  projectsErrorTitle,
  projectsPanelState,
  resumeBanner,
  scanRead,
  submitLabel,
  validProjectName,
} from "./logic";
import type { ProjectSummary } from "./types";

function project(id: string, over: Partial<ProjectSummary> = {}): ProjectSummary {
  return {
    id,
    name: id,
    dir: `/geteilt/Projekte/${id}`,
    inLibrary: true,
    fileCount: 0,
    lastFile: null,
    createdAt: "2026-09-01T10:00:00Z",
    updatedAt: "2026-09-01T10:00:00Z",
    missing: false,
    ...over,
  };
}

describe("file names from a project and a template", () => {
  it.each([
    ["Herbst Drop", "Über Größe 2", "herbst-drop_ueber-groesse-2"],
    [null, "Shirt-Motiv", "projekt_shirt-motiv"],
    ["  --Äpfel & Öl--  ", "Reel für Kdenlive", "aepfel-oel_reel-fuer-kdenlive"],
    ["ÜBERSTRASSE", "Post 4:5", "ueberstrasse_post-4-5"],
    ["Café Noël", "x", "caf-no-l_x"],
  ])("%s + %s gives %s", (projectName, title, expected) => {
    expect(defaultFileName(projectName, title)).toBe(expected);
  });

  it("keeps nothing but lower-case letters, digits and inner dashes", () => {
    expect(fileSafe("***")).toBe("");
    expect(fileSafe("a__b  c")).toBe("a-b-c");
    expect(fileSafe("Maß")).toBe("mass");
  });
});

describe("project names", () => {
  it.each([
    ["Herbst-Drop 27", true],
    ["  x  ", true],
    ["a".repeat(80), true],
    [` ${"a".repeat(80)} `, true],
    ["a".repeat(81), false],
    ["", false],
    ["     ", false],
    // Characters, not UTF-16 units: 80 emoji are still 80 characters.
    ["😀".repeat(80), true],
  ])("%j is valid: %s", (name, valid) => {
    expect(validProjectName(name)).toBe(valid);
  });
});

describe("resume banner", () => {
  it.each([
    [{ status: "inProgress", step: 5 }, { percent: 83, minutes: 4 }],
    [{ status: "inProgress", step: 6 }, { percent: 100, minutes: 2 }],
    [{ status: "skipped", step: 0 }, { percent: 0, minutes: 24 }],
    [{ status: "skipped", step: 1 }, { percent: 17, minutes: 20 }],
    [{ status: "done", step: 6 }, null],
    [{ status: "notStarted", step: 0 }, null],
  ] as const)("%j gives %j", (onboarding, expected) => {
    expect(resumeBanner(onboarding)).toEqual(expected);
  });

  it("is absent before the settings arrive", () => {
    expect(resumeBanner(undefined)).toBeNull();
  });
});

describe("projects panel state", () => {
  const base = {
    statusPending: false,
    configured: true,
    away: false,
    settingsPending: false,
    projectsPending: false,
    projectsFailed: false,
    projectCount: 3,
  };
  it.each([
    [{ statusPending: true }, "loading"],
    [{ projectsPending: true }, "loading"],
    // Without a folder the project list is not waited for.
    [{ configured: false, projectsPending: true }, "noFolder"],
    [{ configured: false, projectsFailed: true }, "noFolder"],
    // Without a shared folder the own projects folder's projects are listed.
    [{ configured: false }, "list"],
    [{ configured: false, projectCount: 0 }, "noFolder"],
    // A chosen folder that could not be opened is not "no folder".
    [{ configured: false, away: true, projectsPending: true }, "unreachable"],
    [{ configured: false, settingsPending: true }, "loading"],
    [{ projectsFailed: true }, "error"],
    [{ projectCount: 0 }, "empty"],
    [{}, "list"],
  ] as const)("%j is %s", (over, expected) => {
    expect(projectsPanelState({ ...base, ...over })).toBe(expected);
  });

  it.each([
    [{ kind: "permissionDenied", path: "/x" }, "Veltro Studio darf /geteilt nicht lesen."],
    [
      { kind: "io", op: "read", path: "/x", message: "gone" },
      "/geteilt ist gerade nicht erreichbar (Laufwerk getrennt?). Deine Dateien sind nicht betroffen.",
    ],
    [{ kind: "internal", message: "x", correlationId: "c" }, "Die Projekte ließen sich nicht lesen. Deine Dateien sind nicht betroffen."],
    [null, "Die Projekte ließen sich nicht lesen. Deine Dateien sind nicht betroffen."],
  ])("a failure %j reads %s", (error, title) => {
    expect(projectsErrorTitle(error as AppError | null, "/geteilt")).toBe(title);
  });
});

describe("where a new project is made", () => {
  it.each([
    [{ libraryRoot: "~/Geteilt", projectsDir: "~/Projekte" }, "Der Ordner „Projekte/<Name>“ entsteht im gemeinsamen Ordner ~/Geteilt."],
    [
      { libraryRoot: null, projectsDir: "~/Projekte" },
      "Noch ist kein gemeinsamer Ordner gewählt: Der Ordner „<Name>“ entsteht in deinem Projektordner ~/Projekte.",
    ],
    // Not known yet: nothing is said rather than a guess.
    [undefined, null],
  ] as const)("%j says %s", (settings, hint) => {
    expect(newProjectHint(settings)).toBe(hint);
  });
});

describe("project rows", () => {
  it.each([
    [6, 6, null],
    [7, 6, 7],
    [0, 0, null],
  ])("%i projects show %i rows, more button %s", (n, rows, more) => {
    const view = projectRowsView(Array.from({ length: n }, (_, i) => project(`p${i}`)));
    expect(view.shown).toHaveLength(rows);
    expect(view.more).toBe(more);
  });

  it("names the last file by its last segment, shortened in the middle", () => {
    expect(lastFileLine(project("a"))).toBeNull();
    const long = `Motive/${"sehr-langer-name-".repeat(4)}ende.svg`;
    const line = lastFileLine(project("a", { lastFile: { relPath: long, modifiedAt: "x", module: null } }));
    expect(line?.full).toBe(`${"sehr-langer-name-".repeat(4)}ende.svg`);
    expect(line?.text.startsWith("zuletzt: sehr-langer-name-")).toBe(true);
    expect(line?.text.endsWith("ende.svg")).toBe(true);
    expect(Array.from(line!.text.slice("zuletzt: ".length))).toHaveLength(40);
  });

  it("launch toast names the file, else the project", () => {
    expect(launchedName(project("Herbst", { lastFile: { relPath: "Motive/a.svg", modifiedAt: "x", module: null } }))).toBe(
      "a.svg",
    );
    expect(launchedName(project("Herbst"))).toBe("Herbst");
  });

  it("reads scan progress against the known entries", () => {
    expect(scanRead(0.5, 1201)).toBe(601);
    expect(scanRead(null, 10)).toBe(0);
    expect(scanRead(1.7, 10)).toBe(10);
  });
});

describe("template tiles", () => {
  const programs = [{ id: "inkscape", name: "Inkscape" }];
  it.each([
    [{ target: "program", programId: "inkscape" }, "Inkscape", "Anlegen und in Inkscape öffnen"],
    [{ target: "program", programId: "kdenlive" }, "kdenlive", "Anlegen und in kdenlive öffnen"],
    [{ target: "mockup", programId: null }, "Mockups", "Anlegen"],
    [{ target: "social", programId: undefined }, "Social", "Anlegen"],
  ] as const)("%j opens in %s", (template, word, label) => {
    expect(opensInWord(template, programs)).toBe(word);
    expect(submitLabel(template, programs)).toBe(label);
  });

  it.each([
    [1080 / 1920, 63],
    [4 / 5, 90],
    [1, 112],
    [0, 112],
    [Number.NaN, 112],
  ])("aspect %d gives a preview %i px wide", (aspect, width) => {
    expect(previewWidth(aspect)).toBe(width);
  });
});
