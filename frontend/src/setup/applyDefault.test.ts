import { beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, type Handler } from "../test/fakeBridge";
import { installation, program, programsList } from "../test/programFixtures";
import { component, conflict, setupPlan, setupRecord } from "../test/setupFixtures";
import { jobsStore } from "../stores/stores";
import { applyDefaultSetup } from "./applyDefault";

const inst = installation("veltro:blender:4.2.3", { programId: "blender" });
const withSetup = program("blender", {
  installations: [inst],
  setup: {
    packId: "blender-veltro",
    scopes: [
      { scopeId: "scope-other", scopeKind: "portableInstall", installationIds: ["other"], status: "notApplied" },
      { scopeId: "scope-user", scopeKind: "userProfile", installationIds: [inst.id], status: "notApplied" },
    ],
  },
});

function bridge(extra: Record<string, Handler> = {}) {
  return installFakeBridge({
    programs_list: () => programsList([withSetup, program("krita")]),
    setup_preview: () =>
      setupPlan({
        components: [component("palette"), component("extra", { optional: true, defaultSelected: false })],
      }),
    setup_apply: () => setupRecord({ components: ["palette"] }),
    ...extra,
  });
}

beforeEach(() => jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 }));

describe("default setup after an install", () => {
  it("applies the default components to the installation's scope", async () => {
    const fake = bridge();
    await expect(applyDefaultSetup("blender", inst.id)).resolves.toEqual({ count: 1, needsYou: false });
    expect(fake.calls.map((c) => c.cmd)).toEqual(["programs_list", "setup_preview", "setup_apply"]);
    expect(fake.calls[1]!.args).toEqual({ req: { packId: "blender-veltro", scopeId: "scope-user" } });
    const apply = fake.calls[2]!.args!;
    expect(apply.req).toEqual({ planId: "sp-1", components: ["palette"], resolutions: {} });
    const id = (apply.onEvent as { __veltroChannel: number }).__veltroChannel;
    fake.channels.get(id)!({ type: "started", jobId: "job-3", total: 1 });
    expect(jobsStore.getState().watched.has("job-3")).toBe(true);
  });

  it("counts the components the apply changed, not the ones it only took along", async () => {
    bridge({ setup_apply: () => setupRecord({ components: ["palette", "keys"], componentsChanged: ["keys"] }) });
    await expect(applyDefaultSetup("blender", inst.id)).resolves.toEqual({ count: 1, needsYou: false });
  });

  it.each([
    ["a program without a pack", "krita", inst.id],
    ["an installation outside every scope", "blender", "system:blender"],
    ["an unknown program", "gimp", inst.id],
  ])("does nothing for %s", async (_name, programId, installationId) => {
    const fake = bridge();
    await expect(applyDefaultSetup(programId, installationId)).resolves.toEqual({ count: 0, needsYou: false });
    expect(fake.calls.map((c) => c.cmd)).toEqual(["programs_list"]);
  });

  it("applies nothing and needs the user when the plan has a conflict", async () => {
    const fake = bridge({
      setup_preview: () =>
        setupPlan({ components: [component("keys", { status: "userModified" })], conflicts: [conflict("c", "keys")] }),
    });
    await expect(applyDefaultSetup("blender", inst.id)).resolves.toEqual({ count: 0, needsYou: true });
    expect(fake.calls.some((c) => c.cmd === "setup_apply")).toBe(false);
  });

  it("rejects when the apply fails", async () => {
    bridge({
      setup_apply: () => {
        throw { kind: "busy", reason: "setupRunning" };
      },
    });
    await expect(applyDefaultSetup("blender", inst.id)).rejects.toMatchObject({ kind: "busy" });
  });
});
