import { beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { installation, program, programsList } from "../test/programFixtures";
import { component, conflict, setupPlan, setupRecord } from "../test/setupFixtures";
import { installDialogStore } from "../install/store";
import { jobsStore, toastStore } from "../stores/stores";
import type { ProgramView } from "../Programs/types";
import type { SetupPlan } from "./types";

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

const inst = installation("system:blender", {
  programId: "blender",
  kind: "system",
  managedByVeltro: false,
  version: "4.2.3",
  location: "/usr/bin/blender",
});

function blender(over: Partial<ProgramView> = {}): ProgramView {
  return program("blender", {
    category: "3d",
    installations: [inst],
    preferredInstallationId: inst.id,
    setup: {
      packId: "blender-veltro",
      scopes: [
        { scopeId: "scope-user", scopeKind: "userProfile", installationIds: [inst.id], status: "notApplied" },
        { scopeId: "scope-fonts", scopeKind: "userFonts", installationIds: [inst.id], status: "notApplied" },
      ],
    },
    ...over,
  });
}

const palette = component("palette", {
  label: "Veltro-Palette",
  preview: { colors: ["#ff0000", "#00ff00", "#0000ff"], fonts: [], formats: [] },
  operations: [
    { kind: "create", target: "~/.config/blender/4.2/scripts/presets/palette.py", sourceId: "a", bytes: 1 },
    { kind: "create", target: "~/.config/blender/4.2/scripts/presets/palette2.py", sourceId: "b", bytes: 1 },
  ],
});
const keys = component("keys", {
  label: "Tastenbelegung",
  status: "userModified",
  operations: [
    {
      kind: "conflict",
      target: "~/.config/blender/4.2/config/keymap.py",
      sourceId: "c",
      bytes: 1,
      conflictId: "c-keys",
    },
  ],
});
const plan = setupPlan({
  components: [palette, keys],
  conflicts: [conflict("c-keys", "keys", { keepBothName: "keymap (Veltro).py" })],
});

function bridge(extra: Record<string, Handler> = {}, entry: () => ProgramView = () => blender()) {
  let previews = 0;
  const fake = installFakeBridge({
    settings_get: () => settings,
    jobs_active: () => [],
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.1.0", checkedAt: "x" }),
    projects_list: () => [],
    programs_list: () => programsList([entry()]),
    library_status: () => {
      throw { kind: "libraryNotConfigured" };
    },
    setup_preview: (args) => {
      previews += 1;
      const req = (args as { req: { scopeId: string } }).req;
      return { ...plan, planId: `sp-${previews}`, scopeId: req.scopeId } satisfies SetupPlan;
    },
    setup_history: () => [],
    ...extra,
  });
  return fake;
}

function renderAt(path: string) {
  navigate(path, { replace: true });
  return render(<AppRoot client={createQueryClient()} />);
}

// The suite shares a busy machine: the first render of a page may take longer than the default second.
const WAIT = { timeout: 5000 };

const calls = (fake: FakeBridge, cmd: string) => fake.calls.filter((c) => c.cmd === cmd);
const reqOf = (fake: FakeBridge, cmd: string, i = 0) =>
  (calls(fake, cmd)[i]!.args as { req: Record<string, unknown> }).req;
const outputBar = () => document.querySelector<HTMLElement>(".output-bar")!;

function channelOf(fake: FakeBridge) {
  const call = calls(fake, "setup_apply")[0]!;
  const id = (call.args!.onEvent as { __veltroChannel: number }).__veltroChannel;
  return (m: unknown) => act(() => fake.channels.get(id)!(m));
}

beforeEach(() => {
  jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  installDialogStore.setState({ request: null, queue: [] });
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
});

describe("setup tab", () => {
  it("previews the pack, applies the choices with live steps and undoes the result", async () => {
    let settle: (v: unknown) => void = () => {};
    const fake = bridge({
      setup_apply: () => new Promise((r) => (settle = r)),
      setup_undo: () => ({ setupId: "setup-1", restored: 1, removed: 2, keptModified: ["~/x"], fontsRemoved: 0, extensionsRemoved: 0 }),
    });
    renderAt("/programme/blender?tab=einrichtung");
    const row = await screen.findByTestId("setup-row-palette", {}, WAIT);
    expect(reqOf(fake, "setup_preview")).toEqual({ packId: "blender-veltro", scopeId: "scope-user" });
    expect(screen.getByTestId("setup-summary").textContent).toBe("Veltro für Blender · noch nicht angewendet");
    expect(within(row).getByRole("img", { name: "Farbstreifen der Palette, 3 Farben" })).toBeTruthy();
    expect(within(row).getByText("~/…/presets/palette.py")).toBeTruthy();
    expect(within(row).getByText("neu")).toBeTruthy();
    expect(within(screen.getByTestId("setup-row-keys")).getByText("von dir geändert")).toBeTruthy();

    // The changed file's choice: keepBoth at first, then overwrite, which announces a backup.
    const group = screen.getByRole("group", { name: "Wahl für Tastenbelegung" });
    expect((within(group).getByLabelText("Daneben ablegen als keymap (Veltro).py") as HTMLInputElement).checked).toBe(true);
    expect(within(outputBar()).queryByText("Sicherung wird angelegt")).toBeNull();
    fireEvent.click(within(group).getByLabelText("Überschreiben"));
    expect(within(outputBar()).getByText("Sicherung wird angelegt")).toBeTruthy();

    fireEvent.click(within(outputBar()).getByRole("button", { name: /Einrichtung anwenden/ }));
    await waitFor(() => expect(calls(fake, "setup_apply")).toHaveLength(1));
    expect(reqOf(fake, "setup_apply")).toEqual({
      planId: "sp-1",
      components: ["palette", "keys"],
      resolutions: { "c-keys": "overwrite" },
    });
    const progress = () => within(outputBar()).getByRole("progressbar", { name: "Wende an" });
    expect(progress().getAttribute("aria-valuenow")).toBe("0");
    const send = channelOf(fake);
    send({ type: "started", jobId: "job-9", total: 3 });
    expect(jobsStore.getState().watched.has("job-9")).toBe(true);
    send({ type: "step", index: 2, total: 4, componentId: "palette", operation: palette.operations[0] });
    expect(progress().getAttribute("aria-valuenow")).toBe("50");

    await act(async () => settle(setupRecord({ backupsTaken: 1 })));
    const message = await within(outputBar()).findByText(/^Angewendet \d\d:\d\d · Sicherung angelegt$/);
    expect(message).toBeTruthy();
    expect(within(outputBar()).getByRole("button", { name: /Blender starten/ })).toBeTruthy();

    fireEvent.click(within(outputBar()).getByRole("button", { name: "Rückgängig" }));
    await waitFor(() => expect(calls(fake, "setup_undo")).toHaveLength(1));
    expect(reqOf(fake, "setup_undo")).toEqual({ setupId: "setup-1" });
    await waitFor(() =>
      expect(toastStore.getState().toasts.map((t) => t.text)).toContain(
        "Rückgängig gemacht: 1 Sicherung zurückgespielt, 2 Dateien entfernt. 1 von dir geänderte Datei bleibt liegen.",
      ),
    );
    // The result is gone and a fresh plan is asked for.
    await waitFor(() => expect(within(outputBar()).queryByRole("button", { name: "Rückgängig" })).toBeNull());
    await waitFor(() => expect(calls(fake, "setup_preview").length).toBeGreaterThan(1));
  }, 20_000);

  it("shows Ctrl+Enter on one action only: the output bar's in the setup tab, the main action's elsewhere", async () => {
    bridge();
    renderAt("/programme/blender?tab=einrichtung");
    await screen.findByTestId("setup-row-palette", {}, WAIT);
    const comboHolders = () =>
      [...document.querySelectorAll("[aria-keyshortcuts]")]
        .filter((e) => /^Control\+enter$/i.test(e.getAttribute("aria-keyshortcuts") ?? ""))
        .map((e) => e.textContent);
    expect(comboHolders()).toEqual([expect.stringMatching(/^Einrichtung anwenden/)]);
    fireEvent.mouseDown(screen.getByRole("tab", { name: "Übersicht" }), { button: 0 });
    await waitFor(() => expect(comboHolders()).toEqual([expect.stringMatching(/^Starten/)]));
  });

  it("sends keepBoth for a deselected changed file and hides its choice", async () => {
    const fake = bridge({ setup_apply: () => setupRecord() });
    renderAt("/programme/blender?tab=einrichtung");
    await screen.findByTestId("setup-row-keys", {}, WAIT);
    fireEvent.click(screen.getByRole("checkbox", { name: "Tastenbelegung" }));
    expect(screen.queryByRole("group", { name: "Wahl für Tastenbelegung" })).toBeNull();
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(calls(fake, "setup_apply")).toHaveLength(1));
    expect(reqOf(fake, "setup_apply")).toMatchObject({ components: ["palette"], resolutions: { "c-keys": "keepBoth" } });
  });

  it("is blocked with aktuell when nothing is left to apply", async () => {
    const fake = bridge({
      setup_preview: () => setupPlan({ components: [component("a", { status: "current" }), component("b")] }),
    });
    renderAt("/programme/blender?tab=einrichtung");
    await screen.findByTestId("setup-row-b", {}, WAIT);
    fireEvent.click(screen.getByRole("checkbox", { name: "Baustein b" }));
    expect(outputBar().getAttribute("data-state")).toBe("blocked");
    expect(within(outputBar()).getByText("aktuell")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    expect(calls(fake, "setup_apply")).toHaveLength(0);
  });

  it("after an apply shows what the fresh plan says: applied when nothing is left, ready when a file changed since", async () => {
    // The first plan has the changed file; the one after the apply has it in place, then changed again.
    const inPlace = { ...keys, status: "current" as const, operations: [{ ...keys.operations[0]!, kind: "skip", conflictId: null }] };
    const plans: SetupPlan[] = [
      { ...plan, previous: setupRecord() },
      { ...plan, planId: "sp-2", previous: setupRecord(), components: [{ ...palette, status: "current" }, inPlace], conflicts: [] },
      { ...plan, planId: "sp-3", previous: setupRecord(), components: [{ ...palette, status: "current" }, keys] },
    ];
    let shown = 0;
    const fake = bridge({
      setup_preview: () => plans[Math.min(shown, plans.length - 1)]!,
      setup_apply: () => setupRecord(),
    });
    renderAt("/programme/blender?tab=einrichtung");
    const group = await screen.findByRole("group", { name: "Wahl für Tastenbelegung" }, WAIT);
    // Skipping the changed file replaces nothing: no backup is announced, though an earlier setup exists.
    fireEvent.click(within(group).getByLabelText("Überspringen"));
    fireEvent.click(screen.getByRole("checkbox", { name: "Veltro-Palette" }));
    expect(within(outputBar()).getByText("1 Baustein")).toBeTruthy();
    expect(within(outputBar()).queryByText("Sicherung wird angelegt")).toBeNull();
    fireEvent.click(within(group).getByLabelText("Daneben ablegen als keymap (Veltro).py"));
    fireEvent.click(within(outputBar()).getByRole("button", { name: /Einrichtung anwenden/ }));
    await waitFor(() => expect(outputBar().getAttribute("data-state")).toBe("done"));

    shown = 1;
    act(() => fake.emit("programs:changed", { reason: "setupChanged" }));
    await waitFor(() => expect(screen.getByTestId("setup-summary").textContent).toBe("Veltro für Blender · angewendet"));
    expect(outputBar().getAttribute("data-state")).toBe("done");
    expect(within(outputBar()).getByRole("button", { name: "Rückgängig" })).toBeTruthy();

    // The user changes the file again: the bar offers the apply, not the old result.
    shown = 2;
    act(() => fake.emit("programs:changed", { reason: "setupChanged" }));
    await screen.findByRole("group", { name: "Wahl für Tastenbelegung" });
    await waitFor(() => expect(outputBar().getAttribute("data-state")).toBe("ready"));
    expect(within(outputBar()).getByText("1 Baustein")).toBeTruthy();
    expect(within(outputBar()).queryByText(/^Angewendet/)).toBeNull();
    expect(within(outputBar()).getByRole("button", { name: /Einrichtung anwenden/ })).toBeTruthy();
  });

  it("counts what the apply changed, in the bar as in the announcement", async () => {
    // Both components are required, but only the palette needed writing.
    const applied = {
      ...plan,
      planId: "sp-9",
      components: [{ ...palette, status: "current" as const }, { ...keys, status: "current" as const }],
      conflicts: [],
    };
    let after = false;
    const fake = bridge({
      setup_preview: () => (after ? applied : plan),
      setup_apply: () => setupRecord({ components: ["palette", "keys"], componentsChanged: ["palette"], filesWritten: 1 }),
    });
    renderAt("/programme/blender?tab=einrichtung");
    await screen.findByTestId("setup-row-keys", {}, WAIT);
    fireEvent.click(within(outputBar()).getByRole("button", { name: /Einrichtung anwenden/ }));
    await waitFor(() => expect(outputBar().getAttribute("data-state")).toBe("done"));
    const live = () => outputBar().querySelector("[aria-live]")!.textContent;
    expect(live()).toBe("Einrichtung angewendet: 1 Baustein");
    expect(within(outputBar()).getByText("1 Baustein angewendet")).toBeTruthy();

    // The fresh plan has nothing left; the bar still counts what was done.
    after = true;
    act(() => fake.emit("programs:changed", { reason: "setupChanged" }));
    await waitFor(() => expect(screen.getByTestId("setup-summary").textContent).toBe("Veltro für Blender · angewendet"));
    expect(within(outputBar()).getByText("1 Baustein angewendet")).toBeTruthy();
    expect(within(outputBar()).queryByText("0 Bausteine")).toBeNull();
    expect(live()).toBe("Einrichtung angewendet: 1 Baustein");
  });

  it("says so when every choice skipped, and offers no undo of the older setup", async () => {
    const fake = bridge({
      setup_apply: () => setupRecord({ setupId: "setup-0", componentsChanged: [], undoAvailable: true }),
      setup_preview: (args) => {
        const n = calls(fake, "setup_preview").length;
        return { ...plan, planId: `sp-${n}`, components: [keys], scopeId: (args as { req: { scopeId: string } }).req.scopeId };
      },
    });
    renderAt("/programme/blender?tab=einrichtung");
    const group = await screen.findByRole("group", { name: "Wahl für Tastenbelegung" }, WAIT);
    fireEvent.click(within(group).getByLabelText("Überspringen"));
    fireEvent.click(within(outputBar()).getByRole("button", { name: /Einrichtung anwenden/ }));
    await waitFor(() => expect(calls(fake, "setup_apply")).toHaveLength(1));
    // The core tells the window that programs changed; the fresh plan offers the file again.
    act(() => fake.emit("programs:changed", { reason: "setupChanged" }));
    await waitFor(() => expect(calls(fake, "setup_preview").length).toBeGreaterThan(1));
    await within(outputBar()).findByText("Nichts angewendet: alles übersprungen");
    expect(outputBar().getAttribute("data-state")).toBe("done");
    expect(outputBar().querySelector("[aria-live]")!.textContent).toBe("Einrichtung: nichts angewendet, alles übersprungen");
    expect(within(outputBar()).queryByRole("button", { name: "Rückgängig" })).toBeNull();
    expect(within(outputBar()).queryByText(/^Angewendet/)).toBeNull();

    // A new choice makes the apply ready again.
    fireEvent.click(within(screen.getByRole("group", { name: "Wahl für Tastenbelegung" })).getByLabelText("Überschreiben"));
    await waitFor(() => expect(outputBar().getAttribute("data-state")).toBe("ready"));
  });

  it("marks a failed component and names the locked file", async () => {
    bridge({
      setup_apply: () =>
        setupRecord({
          status: "partial",
          failures: [{ target: "~/.config/blender/4.2/config/keymap.py", error: { kind: "io", message: "x" } as never }],
        }),
    });
    renderAt("/programme/blender?tab=einrichtung");
    await screen.findByTestId("setup-row-keys", {}, WAIT);
    fireEvent.click(within(outputBar()).getByRole("button", { name: /Einrichtung anwenden/ }));
    await screen.findByText("keymap.py ist von Blender gesperrt. Schließe Blender und wende erneut an.");
    expect(within(screen.getByTestId("setup-row-keys")).getByText("gescheitert")).toBeTruthy();
    expect(within(screen.getByTestId("setup-row-palette")).queryByText("gescheitert")).toBeNull();
  });

  it("asks for a new plan when the plan expired, keeping the choices until it arrives", async () => {
    const fake = bridge({
      setup_apply: () => {
        throw { kind: "planExpired" };
      },
    });
    renderAt("/programme/blender?tab=einrichtung");
    await screen.findByTestId("setup-row-keys", {}, WAIT);
    fireEvent.click(within(outputBar()).getByRole("button", { name: /Einrichtung anwenden/ }));
    await waitFor(() => expect(calls(fake, "setup_preview")).toHaveLength(2));
    expect(toastStore.getState().toasts.some((t) => t.kind === "error")).toBe(true);
    await waitFor(() => expect(outputBar().getAttribute("data-state")).toBe("ready"));
  });

  it("follows the chosen scope while the history stays on the first", async () => {
    const fake = bridge({
      setup_history: () => [setupRecord({ status: "undone", undoAvailable: false }), setupRecord({ setupId: "setup-0" })],
      setup_undo: () => ({ setupId: "setup-0", restored: 0, removed: 1, keptModified: [], fontsRemoved: 0, extensionsRemoved: 0 }),
    });
    renderAt("/programme/blender?tab=einrichtung");
    await screen.findByTestId("setup-row-keys", {}, WAIT);
    fireEvent.change(screen.getByLabelText("Ziel der Einrichtung"), { target: { value: "scope-fonts" } });
    await waitFor(() => expect(calls(fake, "setup_preview")).toHaveLength(2));
    expect(reqOf(fake, "setup_preview", 1)).toEqual({ packId: "blender-veltro", scopeId: "scope-fonts" });

    fireEvent.mouseDown(screen.getByRole("tab", { name: "Verlauf" }));
    const history = await screen.findByTestId("setup-history");
    await within(history).findByText("Einrichtung rückgängig gemacht");
    expect(reqOf(fake, "setup_history")).toEqual({ packId: "blender-veltro", scopeId: "scope-user" });
    expect(within(history).getAllByRole("button", { name: "Wiederherstellen" })).toHaveLength(1);
    fireEvent.click(within(history).getByRole("button", { name: "Wiederherstellen" }));
    await waitFor(() => expect(calls(fake, "setup_undo")).toHaveLength(1));
    expect(reqOf(fake, "setup_undo")).toEqual({ setupId: "setup-0" });
    expect(within(history).getByText("Installationen und Updates stehen unter Aufträge (Strg+J).")).toBeTruthy();
  });

  it("asks to install first when the program has no installation", async () => {
    const fake = bridge({}, () => blender({ installations: [], preferredInstallationId: null }));
    renderAt("/programme/blender?tab=einrichtung");
    await screen.findByText("Erst installieren, dann einrichten.", {}, WAIT);
    expect(document.querySelector(".output-bar")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Blender installieren" }));
    expect(installDialogStore.getState().request).toEqual({ programId: "blender" });
    expect(calls(fake, "setup_preview")).toHaveLength(0);
  });
});
