// The live state of a catalog program as a row: shared by the programs page
// and the start page.
import { useMemo } from "react";
import { create } from "zustand";
import { callCommand } from "../ipc/client";
import { describeAppError, isAppError } from "../ipc/errors";
import { useCommandQuery } from "../ipc/query";
import type { JobInfo } from "../ipc/types";
import { toastStore, useJobsStore } from "../stores/stores";
import { texts } from "../text/texts";
import { formatBytes, formatMegabytes, NONE } from "../text/format";
import { Button, Tip } from "../controls/Button";
import { FitText } from "../controls/FitText";
import { ProgressBar, StatusWord } from "../controls/Status";
import type { StatusKind } from "../controls/icons";
import { installDialogStore } from "../install/store";
import type { InstallationView, ProgramView, ProgramsList } from "./types";

const t = texts.programs;

interface RemovingState {
  programIds: string[];
  begin: (id: string) => void;
  end: (id: string) => void;
}

export const useRemovingStore = create<RemovingState>()((set, get) => ({
  programIds: [],
  begin: (id) => {
    if (!get().programIds.includes(id)) set({ programIds: [...get().programIds, id] });
  },
  end: (id) => set({ programIds: get().programIds.filter((p) => p !== id) }),
}));
export const removingStore = useRemovingStore;

export type RowStatus = keyof typeof t.status;
export type RowAction = keyof typeof t.action;

export interface RowState {
  installation: InstallationView | null;
  installedVersion: string | null;
  job: JobInfo | null;
  availableVersion: string | null;
  status: RowStatus;
  kind: StatusKind;
  versionLabel: string;
  progress: number | null;
  // None where nothing can be done: no installation and no checked download
  // for this system.
  action: RowAction | null;
}

export interface ProgramRow {
  program: ProgramView;
  state: RowState;
}

// The share of an install job's progress that the download fills.
export const DOWNLOAD_SHARE = 0.6;

const VERIFY_PHASES = new Set(["verifyChecksum", "verifySignature"]);
const INSTALL_PHASES = new Set(["extract", "checkContent", "register"]);

export function rowInstallation(program: ProgramView): InstallationView | null {
  const list = program.installations ?? [];
  return list.find((i) => i.id === program.preferredInstallationId) ?? list[0] ?? null;
}

export function rowState(program: ProgramView, active: readonly JobInfo[], removing: readonly string[]): RowState {
  const installation = rowInstallation(program);
  const installedVersion = installation?.version ?? null;
  const job = active.find((j) => j.kind === "install" && j.subject === program.name) ?? null;
  const latest = program.latest;
  const availableVersion = !installation && latest?.availableForThisPlatform ? latest.version : null;
  const base = { installation, installedVersion, job, availableVersion, progress: null };
  const version = installedVersion ?? NONE;

  if (removing.includes(program.id)) {
    return { ...base, status: "removing", kind: "plain", versionLabel: version, action: "launch" };
  }
  if (job) {
    const status: RowStatus = VERIFY_PHASES.has(job.phase ?? "")
      ? "verifying"
      : INSTALL_PHASES.has(job.phase ?? "")
        ? "installing"
        : "downloading";
    const progress = typeof job.progress === "number" && Number.isFinite(job.progress) ? job.progress : null;
    return { ...base, status, kind: "plain", versionLabel: "", progress, action: "cancel" };
  }
  if (!installation) {
    const action = latest?.availableForThisPlatform ? "install" : null;
    return { ...base, status: "notInstalled", kind: "open", versionLabel: NONE, action };
  }
  if (installation.problems?.some((p) => p.kind === "executableMissing")) {
    return { ...base, status: "error", kind: "error", versionLabel: version, action: "launch" };
  }
  if (installation.kind !== "veltro") {
    return { ...base, status: "found", kind: "info", versionLabel: version, action: "launch" };
  }
  if (program.updateAvailable && latest) {
    return {
      ...base,
      status: "updateAvailable",
      kind: "warn",
      versionLabel: t.versionArrow(version, latest.version),
      action: "update",
    };
  }
  const setUp = (program.setup?.scopes ?? []).some(
    (s) => s.status === "applied" && (s.installationIds ?? []).includes(installation.id),
  );
  return setUp
    ? { ...base, status: "setUp", kind: "ok", versionLabel: version, action: "launch" }
    : { ...base, status: "installed", kind: "info", versionLabel: version, action: "launch" };
}

export function roleLine(program: Pick<ProgramView, "id" | "category">): string {
  return t.roles[program.id] ?? t.categoryRole[program.category] ?? t.categoryRole.other!;
}

const isRunningStatus = (s: RowStatus) =>
  s === "downloading" || s === "verifying" || s === "installing" || s === "removing";

// The badge's word: a running download tells how far it got.
export function badgeWord(state: RowState): string {
  if (state.status === "downloading" && state.progress !== null) {
    return t.loadingPercent(Math.round((state.progress / DOWNLOAD_SHARE) * 100));
  }
  return t.status[state.status];
}

export function versionText(state: RowState): string {
  if (state.progress !== null) return "";
  if (state.status === "notInstalled" && state.availableVersion) return t.available(state.availableVersion);
  return state.versionLabel;
}

// The text beside a row's progress bar and the bar's value text.
export function progressTexts(program: ProgramView, state: RowState): { line: string; valueText: string } | null {
  if (!state.job || state.progress === null) return null;
  const p = Math.round(state.progress * 100);
  const size = program.latest?.downloadSize ?? 0;
  const line =
    state.status === "downloading" && size > 0
      ? `${formatMegabytes(size * Math.min(1, state.progress / DOWNLOAD_SHARE))} / ${formatBytes(size)}`
      : t.percent(p);
  return { line, valueText: t.progressValue(t.status[state.status], p) };
}

export async function launchProgram(program: Pick<ProgramView, "id" | "name">, installationId?: string | null) {
  const req: Record<string, unknown> = { programId: program.id };
  if (installationId) req.installationId = installationId;
  try {
    await callCommand("program_launch", { req });
    toastStore.getState().push({ kind: "info", text: t.launching(program.name) });
  } catch (e) {
    const head = t.launchFailed(program.name);
    const text = isAppError(e) ? `${head} ${describeAppError(e).text}` : head;
    toastStore.getState().push({ kind: "error", text });
  }
}

export function runRowAction(row: ProgramRow): void {
  const { program, state } = row;
  if (state.status === "removing") return;
  switch (state.action) {
    case "install":
      installDialogStore.getState().open({ programId: program.id });
      return;
    case "update": {
      const version = program.latest?.version;
      installDialogStore.getState().open(version ? { programId: program.id, version } : { programId: program.id });
      return;
    }
    case "cancel":
      if (state.job) void callCommand("job_cancel", { req: { jobId: state.job.id } }).catch(() => {});
      return;
    case "launch":
      void launchProgram(program, state.installation?.id);
      return;
    case null:
      return;
  }
}

export function useProgramRows() {
  const query = useCommandQuery<ProgramsList>("programs_list");
  const active = useJobsStore((s) => s.active);
  const removing = useRemovingStore((s) => s.programIds);
  const rows = useMemo<ProgramRow[]>(
    () => (query.data?.programs ?? []).map((program) => ({ program, state: rowState(program, active, removing) })),
    [query.data, active, removing],
  );
  return { query, rows };
}

export function RowName({ program, size = 51, minSize = 18, maxSize = 64 }: {
  program: ProgramView;
  size?: number;
  minSize?: number;
  maxSize?: number;
}) {
  return (
    <FitText
      text={program.name.toUpperCase()}
      size={size}
      minSize={minSize}
      maxSize={maxSize}
      label={program.name}
      className="row-name"
    />
  );
}

export function RunningMark() {
  return <span className="running-mark" aria-hidden="true" />;
}

export function StatusBadge({ state }: { state: RowState }) {
  if (isRunningStatus(state.status)) {
    return (
      <span className="status-word status-plain row-running">
        <RunningMark />
        <strong>{badgeWord(state)}</strong>
      </span>
    );
  }
  return <StatusWord kind={state.kind}>{t.status[state.status]}</StatusWord>;
}

export function RowProgress({ row }: { row: ProgramRow }) {
  const texts_ = progressTexts(row.program, row.state);
  if (!texts_ || row.state.progress === null) return null;
  return (
    <div className="row-progress">
      <ProgressBar thin value={row.state.progress} label={row.program.name} valueText={texts_.valueText} />
      <span className="t-data">{texts_.line}</span>
    </div>
  );
}

export function RowActionButton({ row }: { row: ProgramRow }) {
  if (row.state.action === null) {
    return (
      <Tip label={t.noDownloadWhy}>
        <span className="t-mute row-no-download" tabIndex={-1} data-testid={`row-no-download-${row.program.id}`}>
          {t.noDownload}
        </span>
      </Tip>
    );
  }
  const word = t.action[row.state.action];
  const removing = row.state.status === "removing";
  return (
    <Button
      small
      variant={row.state.action === "install" || row.state.action === "update" ? "action" : "default"}
      aria-label={t.actionAria(word, row.program.name)}
      disabled={removing}
      onClick={(e) => {
        e.stopPropagation();
        runRowAction(row);
      }}
      // Enter on the button presses it; it must not also open the row.
      onKeyDown={(e) => e.stopPropagation()}
      data-testid={`row-action-${row.program.id}`}
    >
      {word}
    </Button>
  );
}
