// The setup commands' answers as the front end reads them.
import type { AppError } from "../ipc/errors";

export type ComponentStatus = "current" | "new" | "outdated" | "userModified" | "partial";
export type ConflictChoice = "overwrite" | "keepBoth" | "skip";
export type RecordStatus = "applied" | "partial" | "undone";

export interface SetupOperation {
  kind: string;
  target: string;
  sourceId: string;
  bytes: number;
  conflictId?: string | null;
  // Applied as planned it saves the file it replaces first (an update).
  backup?: boolean;
}

export interface PlanComponent {
  id: string;
  kind: string;
  label: string;
  optional: boolean;
  defaultSelected: boolean;
  status: ComponentStatus;
  preview: { colors: string[]; fonts: string[]; formats: string[] };
  operations: SetupOperation[];
}

export interface PlanConflict {
  conflictId: string;
  componentId: string;
  target: string;
  reason: string;
  keepBothName: string;
}

export interface SetupFailure {
  target: string;
  error: AppError;
}

export interface SetupRecord {
  setupId: string;
  packId: string;
  programId: string | null;
  scopeId: string;
  packVersion: string;
  components: string[];
  // The components the setup changed something in; empty in the answer of an apply that changed nothing.
  componentsChanged: string[];
  appliedAt: string;
  status: RecordStatus;
  filesWritten: number;
  backupsTaken: number;
  undoAvailable: boolean;
  failures: SetupFailure[];
}

export interface SetupPlan {
  planId: string;
  packId: string;
  programId?: string | null;
  scopeId: string;
  packVersion: string;
  packLabel: string;
  previous: SetupRecord | null;
  components: PlanComponent[];
  conflicts: PlanConflict[];
  programRunning: boolean;
  restartHint: boolean;
  createdAt: string;
  expiresAt: string;
}

export interface SetupUndoResult {
  setupId: string;
  restored: number;
  removed: number;
  keptModified: string[];
  fontsRemoved: number;
  extensionsRemoved: number;
}

export type SetupEvent =
  | { type: "started"; jobId: string; total: number }
  | { type: "step"; index: number; total: number; componentId: string; operation: SetupOperation }
  | { type: "finished"; record: SetupRecord };
