import { describe, expect, it } from "vitest";
import { component, conflict, setupPlan, setupRecord } from "../test/setupFixtures";
import {
  applyTotal,
  choicesFor,
  doneMessage,
  failureOf,
  freshChoices,
  historyLine,
  historyTitle,
  lastPathPart,
  outputKind,
  outputSummary,
  planSummary,
  previewOf,
  resolutionsToSend,
  resolve,
  shownConflict,
  toggleComponent,
  undoToast,
} from "./logic";
import type { PlanComponent, SetupPlan } from "./types";

const changed = component("keys", { status: "userModified", label: "Tastenbelegung" });
const conflictPlan = setupPlan({
  components: [component("palette"), changed, component("extra", { optional: true, defaultSelected: false })],
  conflicts: [conflict("c-keys", "keys")],
});

describe("summary of the plan", () => {
  const statuses = (list: [PlanComponent["status"], boolean][]): SetupPlan =>
    setupPlan({ components: list.map(([status, optional], i) => component(`c${i}`, { status, optional })) });

  it.each([
    ["no plan yet", undefined, "vergleicht …"],
    ["all current", statuses([["current", false], ["current", false]]), "Veltro für Blender · angewendet"],
    ["none current", statuses([["new", false], ["outdated", false]]), "Veltro für Blender · noch nicht angewendet"],
    ["some current", statuses([["current", false], ["new", false], ["partial", false]]), "Veltro für Blender · teilweise (1 von 3)"],
    // Optional components do not count either way.
    ["optional ones ignored", statuses([["current", false], ["new", true]]), "Veltro für Blender · angewendet"],
  ])("%s", (_name, plan, text) => {
    expect(planSummary(plan)).toBe(text);
  });
});

describe("choices", () => {
  it("start from the default components and keepBoth, and are reset only by a new plan id", () => {
    const fresh = freshChoices(conflictPlan);
    expect(fresh).toEqual({ planId: "sp-1", selected: ["palette", "keys"], resolutions: { "c-keys": "keepBoth" } });
    const edited = resolve(toggleComponent(fresh, "extra", true), "c-keys", "overwrite");
    expect(choicesFor(conflictPlan, edited)).toBe(edited);
    expect(choicesFor({ ...conflictPlan, planId: "sp-2" }, edited)).toEqual({ ...fresh, planId: "sp-2" });
  });

  it("send every conflict, also of a deselected component, with keepBoth unless chosen otherwise", () => {
    const plan = setupPlan({
      components: [changed, component("other", { status: "userModified" })],
      conflicts: [conflict("c-keys", "keys"), conflict("c-other", "other")],
    });
    const c = toggleComponent(resolve(freshChoices(plan), "c-other", "skip"), "keys", false);
    expect(shownConflict(plan, changed, c.selected)).toBeNull();
    expect(resolutionsToSend(plan, { "c-other": "skip" })).toEqual({ "c-keys": "keepBoth", "c-other": "skip" });
    expect(resolutionsToSend(plan, c.resolutions)).toEqual({ "c-keys": "keepBoth", "c-other": "skip" });
  });

  it("show the conflict choice only for a selected component the user changed", () => {
    const plan = setupPlan({
      components: [changed, component("new-one")],
      conflicts: [conflict("c-new", "new-one"), conflict("c-keys", "keys"), conflict("c-keys-2", "keys")],
    });
    expect(shownConflict(plan, changed, ["keys"])?.conflictId).toBe("c-keys");
    expect(shownConflict(plan, plan.components[1]!, ["keys", "new-one"])).toBeNull();
  });

  it("count the operations of the selected components as the total", () => {
    const two = component("two", {
      operations: [
        { kind: "create", target: "a", sourceId: "a", bytes: 1 },
        { kind: "installFont", target: "b", sourceId: "b", bytes: 1 },
      ],
    });
    const plan = setupPlan({ components: [component("one"), two] });
    expect(applyTotal(plan, ["one", "two"])).toBe(3);
    expect(applyTotal(plan, ["two", "gone"])).toBe(2);
  });
});

describe("output bar", () => {
  const plan = setupPlan({
    components: [
      component("cur", { status: "current" }),
      component("new1"),
      component("new2"),
      component("old", {
        status: "outdated",
        operations: [{ kind: "update", target: "~/old.txt", sourceId: "file:old", bytes: 10, backup: true }],
      }),
    ],
  });

  it.each([
    ["every selected component current", ["cur"], { kind: "blocked", reason: "aktuell" }],
    ["nothing selected", [], { kind: "blocked", reason: "aktuell" }],
    ["something to apply", ["cur", "new1"], { kind: "ready" }],
  ])("%s", (_name, selected, expected) => {
    expect(outputKind(plan, { planId: plan.planId, selected, resolutions: {} }, null, null)).toEqual(expected);
  });

  it("is comparing without a plan, running while applying and done after it", () => {
    expect(outputKind(undefined, null, null, null)).toEqual({ kind: "blocked", reason: "vergleicht …" });
    const c = freshChoices(plan);
    expect(outputKind(plan, c, { index: 0, total: 0 }, null)).toEqual({ kind: "running", progress: null });
    const last = { record: setupRecord(), planId: plan.planId };
    expect(outputKind(plan, c, { index: 3, total: 4 }, last)).toEqual({ kind: "running", progress: 0.75 });
    expect(outputKind(plan, c, null, last)).toEqual({ kind: "done", record: last.record });
  });

  // A fresh plan after the apply decides: nothing left says applied, a file
  // changed since (or one that failed) is to apply again.
  it.each([
    ["the applied plan, not yet fetched again", "sp-1", ["new1"], "done"],
    ["a fresh plan with nothing left", "sp-2", ["cur"], "done"],
    ["a fresh plan with a file changed since", "sp-2", ["cur", "new1"], "ready"],
  ])("after an apply, %s", (_name, planId, selected, kind) => {
    const shown = { ...plan, planId };
    const got = outputKind(shown, { planId, selected, resolutions: {} }, null, { record: setupRecord(), planId: "sp-1" });
    expect(got.kind).toBe(kind);
  });

  it.each([
    ["one new", ["cur", "new1"], {}, [["Status", "1 Baustein"], ["neu", "1 neu"]]],
    [
      "new and outdated, outdated takes a backup",
      ["new1", "new2", "old"],
      {},
      [["Status", "3 Bausteine"], ["neu", "2 neu"], ["veraltet", "1 aktualisiert"], ["Sicherung", "Sicherung wird angelegt"]],
    ],
    ["nothing pending", ["cur"], {}, [["Status", "0 Bausteine"]]],
  ])("summary: %s", (_name, selected, resolutions, items) => {
    const got = outputSummary(plan, { planId: plan.planId, selected, resolutions });
    expect(got.map((i) => [i.label, i.value])).toEqual(items);
  });

  it.each([
    ["everything current after an apply", ["cur"], [["Status", "0 Bausteine"]]],
    ["nothing selected after an apply", [], [["Status", "0 Bausteine"]]],
    // A new file replaces nothing, so nothing is saved first.
    ["one new after an apply", ["cur", "new1"], [["Status", "1 Baustein"], ["neu", "1 neu"]]],
  ])("summary with a previous setup: %s", (_name, selected, items) => {
    const applied = { ...plan, previous: setupRecord() };
    const got = outputSummary(applied, { planId: applied.planId, selected, resolutions: {} });
    expect(got.map((i) => [i.label, i.value])).toEqual(items);
  });

  it.each([
    ["keepBoth", ["keys"], false],
    ["overwrite", ["keys"], true],
    // Skipping the changed file writes nothing, so nothing is saved, even after an earlier setup.
    ["skip", ["keys"], false],
    // A deselected component's overwrite writes nothing.
    ["overwrite", ["palette"], false],
    // An update the plan marks is saved first whatever the conflict's choice.
    ["skip", ["keys", "upd"], true],
  ] as const)("announces a backup after an earlier setup only where a file is replaced: %s of %j", (choice, selected, backup) => {
    const plan = {
      ...conflictPlan,
      previous: setupRecord(),
      components: [
        ...conflictPlan.components.map((c) =>
          c.id === "keys"
            ? { ...c, operations: [{ kind: "conflict", target: "~/k.py", sourceId: "k", bytes: 1, conflictId: "c-keys" }] }
            : c,
        ),
        component("upd", {
          status: "outdated",
          operations: [{ kind: "update", target: "~/u.py", sourceId: "u", bytes: 1, backup: true }],
        }),
      ],
    };
    const got = outputSummary(plan, { planId: plan.planId, selected: [...selected], resolutions: { "c-keys": choice } });
    expect(got.some((i) => i.label === "Sicherung" && i.value === "Sicherung wird angelegt")).toBe(backup);
  });

  it.each([
    [0, false, "Angewendet 10:02"],
    [1, false, "Angewendet 10:02 · Sicherung angelegt"],
    [2, true, "Angewendet 10:02 · Sicherung angelegt · Blender neu starten, damit die Bausteine erscheinen."],
    [0, true, "Angewendet 10:02 · Blender neu starten, damit die Bausteine erscheinen."],
  ])("done message with %i backups, restart hint %s", (backupsTaken, restart, text) => {
    expect(doneMessage(setupRecord({ backupsTaken }), restart, "Blender", "UTC")).toBe(text);
  });
});

describe("components", () => {
  it.each([
    ["colours first", { colors: ["#ff0000"], fonts: ["Inter"], formats: ["a4"] }, { kind: "colors", colors: ["#ff0000"] }],
    ["fonts", { colors: [], fonts: ["Inter", "Veltro Sans"], formats: ["a4"] }, { kind: "text", text: "Inter · Veltro Sans" }],
    ["formats", { colors: [], fonts: [], formats: ["A4", "Reel"] }, { kind: "text", text: "A4 · Reel" }],
    ["nothing", { colors: [], fonts: [], formats: [] }, { kind: "text", text: "—" }],
  ])("preview: %s", (_name, preview, view) => {
    expect(previewOf(component("p", { preview }))).toEqual(view);
  });

  it("finds the failure of the last apply on one of the component's targets", () => {
    const c = component("fonts", {
      operations: [
        { kind: "create", target: "~/a.otf", sourceId: "a", bytes: 1 },
        { kind: "create", target: "~/b.otf", sourceId: "b", bytes: 1 },
      ],
    });
    const failure = { target: "~/b.otf", error: { kind: "io", message: "gesperrt" } as never };
    expect(failureOf(c, null)).toBeNull();
    expect(failureOf(c, setupRecord({ failures: [{ ...failure, target: "~/c.otf" }] }))).toBeNull();
    expect(failureOf(c, setupRecord({ failures: [failure] }))).toBe(failure);
  });

  it.each([
    ["C:\\Users\\a\\AppData\\Blender\\startup.blend", "startup.blend"],
    ["~/.config/blender/4.2/config/userpref.blend", "userpref.blend"],
    ["C:\\mixed/dir\\file.txt", "file.txt"],
    ["plain", "plain"],
  ])("last part of %s", (path, file) => {
    expect(lastPathPart(path)).toBe(file);
  });
});

describe("undo toast", () => {
  it.each([
    [{ restored: 1, removed: 2, keptModified: ["~/a"] }, "Rückgängig gemacht: 1 Sicherung zurückgespielt, 2 Dateien entfernt. 1 von dir geänderte Datei bleibt liegen."],
    [{ restored: 0, removed: 1, keptModified: [] }, "Rückgängig gemacht: 0 Sicherungen zurückgespielt, 1 Datei entfernt."],
    [{ restored: 2, removed: 0, keptModified: ["~/a", "~/b"] }, "Rückgängig gemacht: 2 Sicherungen zurückgespielt, 0 Dateien entfernt. 2 von dir geänderte Dateien bleiben liegen."],
  ])("%o", (counts, text) => {
    expect(undoToast({ setupId: "s", fontsRemoved: 0, extensionsRemoved: 0, ...counts })).toBe(text);
  });
});

describe("history rows", () => {
  it.each([
    [setupRecord({ status: "applied", filesWritten: 1, backupsTaken: 1 }), "Einrichtung angewendet", "05.03.2025 10:02 · 1.0.0 · 1 Datei · 1 Sicherung"],
    [setupRecord({ status: "partial", filesWritten: 3, backupsTaken: 0 }), "Einrichtung teilweise angewendet", "05.03.2025 10:02 · 1.0.0 · 3 Dateien · 0 Sicherungen"],
    [setupRecord({ status: "undone", packVersion: "2.1" }), "Einrichtung rückgängig gemacht", "05.03.2025 10:02 · 2.1 · 2 Dateien · 0 Sicherungen"],
  ])("%#", (record, title, line) => {
    expect(historyTitle(record)).toBe(title);
    expect(historyLine(record, "UTC")).toBe(line);
  });
});
