import type { PlanComponent, PlanConflict, SetupPlan, SetupRecord } from "../setup/types";

export function component(id: string, over: Partial<PlanComponent> = {}): PlanComponent {
  return {
    id,
    kind: "palette",
    label: `Baustein ${id}`,
    optional: false,
    defaultSelected: true,
    status: "new",
    preview: { colors: [], fonts: [], formats: [] },
    operations: [{ kind: "create", target: `~/.config/blender/4.2/${id}.txt`, sourceId: `file:${id}`, bytes: 10 }],
    ...over,
  };
}

export function conflict(conflictId: string, componentId: string, over: Partial<PlanConflict> = {}): PlanConflict {
  return {
    conflictId,
    componentId,
    target: `~/.config/blender/4.2/${componentId}.txt`,
    reason: "userModified",
    keepBothName: `${componentId} (Veltro).txt`,
    ...over,
  };
}

export function setupPlan(over: Partial<SetupPlan> = {}): SetupPlan {
  return {
    planId: "sp-1",
    packId: "blender-veltro",
    programId: "blender",
    scopeId: "scope-user",
    packVersion: "1.0.0",
    packLabel: "Veltro für Blender",
    previous: null,
    components: [component("palette"), component("fonts")],
    conflicts: [],
    programRunning: false,
    restartHint: false,
    createdAt: "2025-03-05T10:00:00Z",
    expiresAt: "2025-03-05T10:10:00Z",
    ...over,
  };
}

export function setupRecord(over: Partial<SetupRecord> = {}): SetupRecord {
  // Unless told otherwise, the setup changed something in each of its components.
  const components = over.components ?? ["palette", "fonts"];
  return {
    setupId: "setup-1",
    packId: "blender-veltro",
    programId: "blender",
    scopeId: "scope-user",
    packVersion: "1.0.0",
    components,
    componentsChanged: components,
    appliedAt: "2025-03-05T10:02:00Z",
    status: "applied",
    filesWritten: 2,
    backupsTaken: 0,
    undoAvailable: true,
    failures: [],
    ...over,
  };
}
