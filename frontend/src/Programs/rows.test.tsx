import { beforeEach, describe, expect, it } from "vitest";
import { waitFor } from "@testing-library/react";
import { job } from "../test/fixtures";
import { installation, program } from "../test/programFixtures";
import { installFakeBridge } from "../test/fakeBridge";
import { toastStore } from "../stores/stores";
import { installDialogStore } from "../install/store";
import { badgeWord, progressTexts, removingStore, roleLine, rowState, runRowAction, versionText } from "./rows";
import type { ProgramView } from "./types";

beforeEach(() => {
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
  installDialogStore.setState({ request: null, queue: [] });
  removingStore.setState({ programIds: [] });
});

const managed = installation("veltro:krita:5.2.3");

describe("rowState", () => {
  const cases: {
    name: string;
    program: ProgramView;
    jobs?: ReturnType<typeof job>[];
    removing?: string[];
    want: { status: string; kind: string; versionLabel: string; action: string | null; version?: string };
  }[] = [
    {
      name: "nothing installed offers the available version",
      program: program("krita"),
      want: { status: "notInstalled", kind: "open", versionLabel: "—", action: "install", version: "5.2.6 verfügbar" },
    },
    {
      name: "nothing installed and no release for this platform offers no install",
      program: program("krita", { latest: { ...program("krita").latest!, availableForThisPlatform: false } }),
      want: { status: "notInstalled", kind: "open", versionLabel: "—", action: null, version: "—" },
    },
    {
      name: "nothing installed and no release at all offers no install",
      program: program("krita", { latest: null, supportedOnThisPlatform: false }),
      want: { status: "notInstalled", kind: "open", versionLabel: "—", action: null, version: "—" },
    },
    {
      name: "an installation found without a download still launches",
      program: program("krita", {
        latest: null,
        supportedOnThisPlatform: false,
        installations: [installation("sys", { kind: "system", managedByVeltro: false })],
      }),
      want: { status: "found", kind: "info", versionLabel: "5.2.3", action: "launch" },
    },
    {
      name: "a removal under way wins over everything",
      program: program("krita", { installations: [managed] }),
      jobs: [job("j1", { subject: "Krita", phase: "download", progress: 0.2 })],
      removing: ["krita"],
      want: { status: "removing", kind: "plain", versionLabel: "5.2.3", action: "launch" },
    },
    {
      name: "a job at verifySignature is verifying and cancels",
      program: program("krita", { installations: [managed] }),
      jobs: [job("j1", { subject: "Krita", phase: "verifySignature", progress: null })],
      want: { status: "verifying", kind: "plain", versionLabel: "", action: "cancel", version: "" },
    },
    {
      name: "a job at checkContent is installing",
      program: program("krita"),
      jobs: [job("j1", { subject: "Krita", phase: "checkContent" })],
      want: { status: "installing", kind: "plain", versionLabel: "", action: "cancel" },
    },
    {
      name: "a job of another program or kind is not this row's",
      program: program("krita"),
      jobs: [job("j1", { subject: "Inkscape" }), job("j2", { subject: "Krita", kind: "setupApply" })],
      want: { status: "notInstalled", kind: "open", versionLabel: "—", action: "install" },
    },
    {
      name: "a missing executable is an error that still launches",
      program: program("krita", { installations: [installation("a", { problems: [{ kind: "executableMissing" }] })] }),
      want: { status: "error", kind: "error", versionLabel: "5.2.3", action: "launch" },
    },
    {
      name: "an installation of kind system is found",
      program: program("krita", {
        installations: [installation("sys", { kind: "system", managedByVeltro: false, version: null })],
        updateAvailable: true,
      }),
      want: { status: "found", kind: "info", versionLabel: "—", action: "launch" },
    },
    {
      name: "the preferred second installation decides",
      program: program("krita", {
        installations: [managed, installation("sys", { kind: "system", version: "5.1.0" })],
        preferredInstallationId: "sys",
      }),
      want: { status: "found", kind: "info", versionLabel: "5.1.0", action: "launch" },
    },
    {
      name: "an outdated managed installation offers the update",
      program: program("krita", { installations: [managed], updateAvailable: true }),
      want: { status: "updateAvailable", kind: "warn", versionLabel: "5.2.3 → 5.2.6", action: "update" },
    },
    {
      name: "an applied setup scope listing the installation is set up",
      program: program("krita", {
        installations: [managed],
        setup: {
          packId: "p",
          scopes: [{ scopeId: "s", scopeKind: "portable", installationIds: [managed.id], status: "applied" }],
        },
      }),
      want: { status: "setUp", kind: "ok", versionLabel: "5.2.3", action: "launch" },
    },
    {
      name: "a scope of another installation leaves it installed",
      program: program("krita", {
        installations: [managed],
        setup: { packId: "p", scopes: [{ scopeId: "s", scopeKind: "x", installationIds: ["other"], status: "applied" }] },
      }),
      want: { status: "installed", kind: "info", versionLabel: "5.2.3", action: "launch" },
    },
  ];
  it.each(cases)("$name", ({ program: p, jobs, removing, want }) => {
    const s = rowState(p, jobs ?? [], removing ?? []);
    expect({ status: s.status, kind: s.kind, versionLabel: s.versionLabel, action: s.action }).toEqual({
      status: want.status,
      kind: want.kind,
      versionLabel: want.versionLabel,
      action: want.action,
    });
    if (want.version !== undefined) expect(versionText(s)).toBe(want.version);
  });

  it("estimates the download from the job's share: 0.3 of 100 MB is half loaded", () => {
    const p = program("krita");
    const s = rowState(p, [job("j1", { subject: "Krita", phase: "download", progress: 0.3 })], []);
    expect(s.status).toBe("downloading");
    expect(badgeWord(s)).toBe("lädt 50 %");
    expect(progressTexts(p, s)).toEqual({ line: "50 / 100 MB", valueText: "wird geladen 30 %" });
    // Past the download share the estimate stops at the full size.
    const late = rowState(p, [job("j1", { subject: "Krita", phase: "download", progress: 0.9 })], []);
    expect(progressTexts(p, late)?.line).toBe("100 / 100 MB");
    // Without a known size, and for the other phases, the percentage alone.
    const unsized = program("krita", { latest: null });
    expect(progressTexts(unsized, rowState(unsized, [job("j1", { subject: "Krita", progress: 0.3 })], []))?.line).toBe(
      "30 %",
    );
    const extracting = rowState(p, [job("j1", { subject: "Krita", phase: "extract", progress: 0.8 })], []);
    expect(badgeWord(extracting)).toBe("wird installiert");
    expect(progressTexts(p, extracting)).toEqual({ line: "80 %", valueText: "wird installiert 80 %" });
  });

  it("names the role by id, then by category", () => {
    expect(roleLine({ id: "krita", category: "raster" })).toBe("Malen · Foto");
    expect(roleLine({ id: "gimp", category: "vector" })).toBe("Vektor");
    expect(roleLine({ id: "x", category: "unbekannt" })).toBe("Programm");
  });
});

describe("runRowAction", () => {
  const row = (p: ProgramView, jobs: ReturnType<typeof job>[] = []) => ({ program: p, state: rowState(p, jobs, []) });

  it("opens the dialog for install, and with the latest version for update", () => {
    runRowAction(row(program("krita")));
    expect(installDialogStore.getState().request).toEqual({ programId: "krita" });
    runRowAction(row(program("krita", { installations: [managed], updateAvailable: true })));
    expect(installDialogStore.getState().request).toEqual({ programId: "krita", version: "5.2.6" });
  });

  it("cancels the row's job", async () => {
    const fake = installFakeBridge({ job_cancel: () => true });
    runRowAction(row(program("krita"), [job("j7", { subject: "Krita" })]));
    await waitFor(() => expect(fake.calls).toEqual([{ cmd: "job_cancel", args: { req: { jobId: "j7" } } }]));
  });

  it("launches with the installation and tells how it went", async () => {
    let answer: () => unknown = () => ({ pid: 1 });
    const fake = installFakeBridge({ program_launch: () => answer() });
    runRowAction(row(program("krita", { installations: [managed] })));
    await waitFor(() => expect(toastStore.getState().toasts.map((t) => t.text)).toEqual(["Krita wird gestartet."]));
    expect(fake.calls[0]).toEqual({
      cmd: "program_launch",
      args: { req: { programId: "krita", installationId: managed.id } },
    });

    answer = () => {
      throw { kind: "launchFailed", reason: "Datei fehlt." };
    };
    runRowAction(row(program("krita", { installations: [managed] })));
    await waitFor(() =>
      expect(toastStore.getState().toasts.at(-1)).toMatchObject({
        kind: "error",
        text: "Krita ließ sich nicht starten. Datei fehlt.",
      }),
    );
  });

  it("does nothing for a program without a download for this system", () => {
    const fake = installFakeBridge({});
    const p = program("krita", { latest: null, supportedOnThisPlatform: false });
    runRowAction({ program: p, state: rowState(p, [], []) });
    expect(fake.calls).toEqual([]);
    expect(installDialogStore.getState().request).toBeNull();
  });

  it("does nothing while the program is being removed", () => {
    const fake = installFakeBridge({});
    const p = program("krita", { installations: [managed] });
    runRowAction({ program: p, state: rowState(p, [], ["krita"]) });
    expect(fake.calls).toEqual([]);
    expect(installDialogStore.getState().request).toBeNull();
  });
});
