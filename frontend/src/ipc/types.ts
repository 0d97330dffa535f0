// Back-end values that the frame reads. Pages add their own types beside their code.
import type { AppError } from "./errors";

export type JobKind =
  | "install"
  | "setupApply"
  | "setupUndo"
  | "libraryScan"
  | "packExport"
  | "packImport"
  | "printExport"
  | "appUpdate"
  | "bgremoveModel"
  | "bgremoveRun";

export interface JobInfo {
  id: string;
  kind: JobKind;
  subject: string;
  startedAt: string;
  cancellable: boolean;
  progress: number | null;
  phase: string | null;
  needsAttention: boolean;
}

export type JobOutcome = "succeeded" | "failed" | "cancelled";

export interface JobRecord {
  info: JobInfo;
  finishedAt: string;
  outcome: JobOutcome;
  error?: AppError | null;
}

export type FileSource = "dialog" | "drop" | "library" | "project" | "export" | "sample";

export interface FileHandleInfo {
  id: string;
  name: string;
  displayPath: string;
  mime: string;
  size: number;
  url?: string | null;
  source: FileSource;
}

export interface UpdateCheckResult {
  available: boolean;
  currentVersion: string;
  version?: string | null;
  date?: string | null;
  notes?: string | null;
  checkedAt: string;
}

// The last update check when it failed (the core keeps it in memory; a
// check that works empties it).
export interface UpdateCheckStatus {
  lastFailure: { at: string; error: AppError } | null;
}

export type ThemePref = "system" | "paper" | "ink";
export type Density = "compact" | "normal" | "large";
export type MotionPref = "system" | "reduced" | "full";
export type MeasureColor = "cyan" | "magenta" | "ink" | "paper";
export type SurroundValue = "light" | "mid" | "dark";

export interface UiPreferences {
  theme: ThemePref;
  density: Density;
  motion: MotionPref;
  zoomPercent: number;
  measureColor: MeasureColor;
  surround: { paper: SurroundValue; ink: SurroundValue };
  calibrationPxPerMm: number | null;
  singleKeyShortcuts: boolean;
  shortcutOverrides?: Record<string, string>;
}

export type OnboardingStatus = "notStarted" | "inProgress" | "done" | "skipped";

export interface Settings {
  schemaVersion?: number;
  updates: { frequency: "daily" | "weekly" | "never"; lastCheckAt: string | null };
  catalog: { autoRefresh: boolean };
  programsDir: string;
  projectsDir: string;
  libraryRoot: string | null;
  downloads: { keepCache: boolean; maxParallel: number };
  linux: { appImageMode: string; graphicsCompat: boolean };
  profile: { displayName: string };
  ui: UiPreferences;
  onboarding: {
    status: OnboardingStatus;
    step: number;
    selectedPrograms: string[];
    applySetup: boolean;
  };
}

// Every section and field optional; only changed fields are sent.
export type SettingsPatch = {
  [K in keyof Settings]?: Settings[K] extends object ? Partial<Settings[K]> : Settings[K];
};

export interface AppInfo {
  appVersion: string;
  contractVersion: string;
  os: "windows" | "macos" | "linux";
  arch: "x86_64" | "aarch64";
  osVersion: string;
  dataDir: string;
  logsDir: string;
  buildChannel: "stable" | "beta" | "dev";
}

export interface ExportImageMeta {
  fileName: string;
  format: "png" | "jpeg";
  destination: unknown;
  [key: string]: unknown;
}

export interface ProgramViewLite {
  id: string;
  name: string;
  installations: { id: string }[];
}

export interface ProgramsListLite {
  programs: ProgramViewLite[];
}

export interface ProjectSummaryLite {
  id: string;
  name: string;
  lastFile: { relPath: string } | null;
}
