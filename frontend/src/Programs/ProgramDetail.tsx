import { useEffect, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";
import { describeAppError, toAppError } from "../ipc/errors";
import { useCommandQuery } from "../ipc/query";
import { outputActionStore, toastStore } from "../stores/stores";
import { texts } from "../text/texts";
import { formatBytes, formatRelativeDay, NONE } from "../text/format";
import { Button, IconButton, Tip } from "../controls/Button";
import { Dialog } from "../controls/Dialog";
import { FitText } from "../controls/FitText";
import { PageFrame } from "../controls/Frames";
import { MoreMenu, Tabs, type MoreMenuEntry } from "../controls/Popover";
import { EmptyState, Facts, Notice } from "../controls/Status";
import { icons } from "../controls/icons";
import { navigate, useLocation, useSearchParams } from "../shell/router";
import { installDialogStore } from "../install/store";
import { HistoryTab } from "../setup/HistoryTab";
import { useSetupTab } from "../setup/SetupTab";
import { launchProgram, removingStore, roleLine, StatusBadge, useProgramRows, type ProgramRow } from "./rows";
import type { InstallationProblem, InstallationView, ProgramView } from "./types";

const t = texts.programs;
const BACK_COMBO = "alt+arrowleft";

export function problemLine(p: InstallationProblem): string {
  switch (p.kind) {
    case "staleCatalogVersion":
      return t.problem.staleCatalogVersion(p.latest);
    case "endOfSupportSoon":
      return t.problem.endOfSupportSoon(p.until);
    default:
      return t.problem[p.kind] ?? p.kind;
  }
}

// The folder that holds the installation: its location without the last part.
export function targetFolder(location: string): string {
  const at = Math.max(location.lastIndexOf("\\"), location.lastIndexOf("/"));
  return at > 0 ? location.slice(0, at) : location;
}

function openPage(programId: string, page: "homepage" | "releaseNotes" | "license") {
  void callCommand("app_open_external", { req: { target: { kind: "programPage", programId, page } } }).catch(() => {});
}

function InstallationRow({ inst, program, many }: { inst: InstallationView; program: ProgramView; many: boolean }) {
  const client = useQueryClient();
  const preferred = program.preferredInstallationId === inst.id;
  return (
    <li className="installation-row" data-testid={`installation-${inst.id}`}>
      <div className="installation-main">
        <span>
          {t.kind[inst.kind] ?? inst.kind} · <span className="t-data">{inst.version ?? NONE}</span>
        </span>
        <span className="t-data t-trunc" title={inst.location}>
          {inst.location}
        </span>
        {(inst.problems ?? []).map((p, i) => (
          <span key={i} className="installation-problem">
            {problemLine(p)}
          </span>
        ))}
      </div>
      <div className="installation-side">
        {preferred ? (
          <span className="t-label">{t.preferred}</span>
        ) : many ? (
          <Button
            variant="text"
            small
            onClick={() =>
              void callCommand("program_set_preferred", { req: { programId: program.id, installationId: inst.id } })
                .catch(() => {})
                .finally(() => void client.invalidateQueries({ queryKey: ["programs_list"] }))
            }
          >
            {t.makePreferred}
          </Button>
        ) : null}
      </div>
    </li>
  );
}

interface LibraryEntryLite {
  id: string;
  name?: string;
  relPath?: string;
  modifiedAt?: string;
  openWith?: string | null;
}

function LastFiles({ programId }: { programId: string }) {
  const status = useCommandQuery<{ configured?: boolean; root?: string | null }>("library_status");
  const configured = !!status.data && (status.data.configured ?? !!status.data.root);
  const query = useCommandQuery<{ entries?: LibraryEntryLite[] }>(
    "library_query",
    { req: { limit: 60, sort: "modifiedDesc" } },
    { enabled: configured, retry: false },
  );
  if (!configured) return null;
  const mine = (query.data?.entries ?? []).filter((e) => e.openWith === programId).slice(0, 5);
  const now = new Date();
  return (
    <section className="program-section">
      <h2 className="t-section">{t.lastFiles}</h2>
      {mine.length === 0 ? (
        <p className="t-mute">{t.noLastFiles}</p>
      ) : (
        <ul className="last-files">
          {mine.map((e) => (
            <li key={e.id}>
              <span>{e.name ?? e.relPath}</span>{" "}
              <span className="t-data t-mute">{e.modifiedAt ? formatRelativeDay(e.modifiedAt, now) : NONE}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function Overview({ program }: { program: ProgramView }) {
  const installs = program.installations ?? [];
  const veltro = installs.find((i) => i.kind === "veltro");
  return (
    <div className="program-overview">
      <p className="t-read">{t.useCase[program.id] ?? program.description}</p>
      {program.updateAvailable && program.latest && (
        <Notice kind="warn" title={t.update(veltro?.version ?? NONE, program.latest.version)} />
      )}
      <section className="program-section">
        <h2 className="t-section">{t.installations}</h2>
        {installs.length === 0 ? (
          <p className="t-mute">{t.notYetInstalled}</p>
        ) : (
          <ul className="installation-list">
            {installs.map((i) => (
              <InstallationRow key={i.id} inst={i} program={program} many={installs.length > 1} />
            ))}
          </ul>
        )}
      </section>
      <LastFiles programId={program.id} />
    </div>
  );
}

export function removalTexts(program: ProgramView, inst: InstallationView) {
  if (inst.managedByVeltro) {
    const size = formatBytes(3 * (program.latest?.downloadSize ?? 0));
    // The location is the launcher; what the removal deletes is the folder around it.
    return {
      title: t.removeManagedTitle,
      text: t.removeManagedText(targetFolder(inst.location), size, program.name),
      button: t.removeManagedButton,
      mode: "deleteFiles" as const,
    };
  }
  return { title: t.forgetTitle(program.name), text: t.forgetText, button: t.forgetButton, mode: "forget" as const };
}

export async function removeInstallation(
  client: ReturnType<typeof useQueryClient>,
  program: ProgramView,
  inst: InstallationView,
): Promise<void> {
  const { mode } = removalTexts(program, inst);
  removingStore.getState().begin(program.id);
  try {
    await callCommand("installation_remove", { req: { installationId: inst.id, mode } });
    if (mode === "deleteFiles") toastStore.getState().push({ kind: "info", text: t.uninstalled(program.name) });
  } catch (e) {
    toastStore.getState().push({ kind: "error", text: describeAppError(toAppError(e)).text });
  }
  try {
    await client.invalidateQueries({ queryKey: ["programs_list"] });
  } finally {
    removingStore.getState().end(program.id);
  }
}

function RemoveDialog({
  open,
  onClose,
  program,
  inst,
}: {
  open: boolean;
  onClose: () => void;
  program: ProgramView;
  inst: InstallationView | null;
}) {
  const client = useQueryClient();
  if (!inst) return null;
  const r = removalTexts(program, inst);
  const confirm = () => {
    onClose();
    void removeInstallation(client, program, inst);
  };
  return (
    <Dialog
      open={open}
      title={r.title}
      onClose={onClose}
      testId="remove-dialog"
      footer={
        <>
          <Button onClick={onClose}>{texts.common.cancel}</Button>
          <Button variant="danger" onClick={confirm} data-testid="remove-confirm">
            {r.button}
          </Button>
        </>
      }
    >
      <p className="t-read">{r.text}</p>
    </Dialog>
  );
}

export function detailAction(row: ProgramRow): (() => void) | null {
  const { program, state } = row;
  if (state.status === "removing") return null;
  switch (state.action) {
    case "install":
      return () => installDialogStore.getState().open({ programId: program.id });
    case "update":
      return () =>
        installDialogStore
          .getState()
          .open(program.latest ? { programId: program.id, version: program.latest.version } : { programId: program.id });
    case "cancel":
      return () => {
        if (state.job) void callCommand("job_cancel", { req: { jobId: state.job.id } }).catch(() => {});
      };
    case "launch":
      return () => void launchProgram(program, state.installation?.id);
    case null:
      return null;
  }
}

const TAB_OF_QUERY: Record<string, string> = { einrichtung: "setup", verlauf: "history" };
const QUERY_OF_TAB: Record<string, string> = { setup: "einrichtung", history: "verlauf" };

export function ProgramDetail({ programId }: { programId: string }) {
  const { query, rows } = useProgramRows();
  const params = useSearchParams();
  const row = rows.find((r) => r.program.id === programId);
  const shownTab = TAB_OF_QUERY[params.get("tab") ?? ""] ?? "overview";

  useEffect(() => () => outputActionStore.getState().set(null), []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || !e.altKey || e.key !== "ArrowLeft") return;
      e.preventDefault();
      navigate("/programme");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (query.isPending) return <PageFrame title={t.title} />;
  if (!row) {
    return (
      <PageFrame title={t.title}>
        <EmptyState
          text={t.notFound}
          actions={
            <Button variant="primary" onClick={() => navigate("/programme")}>
              {t.backToList}
            </Button>
          }
        />
      </PageFrame>
    );
  }
  // Keyed by program: the setup tab's state lives as long as the page of one program.
  return <ProgramDetailPage key={programId} row={row} shownTab={shownTab} />;
}

function ProgramDetailPage({ row, shownTab }: { row: ProgramRow; shownTab: string }) {
  const { pathname } = useLocation();
  const [removeOpen, setRemoveOpen] = useState(false);
  const action = detailAction(row);
  const setup = useSetupTab(row.program, shownTab === "setup");
  const setupOutput = shownTab === "setup" ? setup.output : null;

  useEffect(() => {
    // While the setup tab shows its output bar, Ctrl+Enter belongs to that bar.
    if (!setupOutput) outputActionStore.getState().set(action);
  }, [action, setupOutput]);



  const { program, state } = row;
  const inst = state.installation;
  const setTab = (id: string) =>
    navigate(QUERY_OF_TAB[id] ? `${pathname}?tab=${QUERY_OF_TAB[id]}` : pathname, { replace: true });

  const entries: MoreMenuEntry[] = [];
  if (inst) {
    entries.push({
      id: "reveal",
      label: t.menu.reveal,
      onSelect: () =>
        void callCommand("app_reveal", { req: { target: { kind: "installation", installationId: inst.id } } }).catch(
          () => {},
        ),
    });
  }
  entries.push(
    { id: "homepage", label: t.menu.homepage, onSelect: () => openPage(program.id, "homepage") },
    { id: "releaseNotes", label: t.menu.releaseNotes, onSelect: () => openPage(program.id, "releaseNotes") },
    { id: "license", label: t.menu.license, onSelect: () => openPage(program.id, "license") },
  );
  if (inst) {
    entries.push({
      id: "remove",
      label: inst.managedByVeltro ? t.menu.uninstall : t.menu.forget,
      separatorBefore: true,
      onSelect: () => setRemoveOpen(true),
    });
  }

  // The installed version and the catalog's are two facts: an unread version
  // must not be stood in for by the catalog's.
  const latestVersion = program.latest?.version ?? NONE;
  const versionFacts = inst
    ? [
        { label: t.installedVersion, value: inst.version ?? NONE },
        { label: t.catalogVersion, value: latestVersion },
      ]
    : [{ label: texts.common.labels.version, value: latestVersion }];
  const size = program.latest?.downloadSize ?? 0;
  const rowsFacts = [
    ...versionFacts,
    { label: texts.common.labels.size, value: size > 0 ? formatBytes(size) : NONE },
    { label: texts.common.labels.license, value: program.license?.spdx ?? NONE },
    { label: texts.common.labels.checksum, value: inst?.verified ? t.checksumOk : NONE },
  ];
  const tools = (
    <>
      {state.action !== null && (
        <Button
          variant="action"
          combo={setupOutput ? undefined : "mod+enter"}
          disabled={state.status === "removing"}
          onClick={() => action?.()}
          data-testid="detail-action"
        >
          {t.action[state.action]}
        </Button>
      )}
      <MoreMenu entries={entries} />
    </>
  );
  return (
    <PageFrame title={t.title} context={t.context(program.name)} tools={tools} output={setupOutput ?? undefined}>
      <div className="program-detail" data-testid="program-detail">
        <IconButton icon={icons.back} label={t.backToList} combo={BACK_COMBO} onClick={() => navigate("/programme")} />
        <div className="program-detail-name">
          <FitText text={program.name.toUpperCase()} size={120} minSize={40} maxSize={150} snap label={program.name} />
        </div>
        <div className="program-detail-role">
          <span className="t-mute">{roleLine(program)}</span>
          <StatusBadge state={state} />
        </div>
        <Facts rows={rowsFacts} />
        {state.action === null && (
          <p className="t-mute" data-testid="detail-no-download">
            {t.noDownloadWhy}
          </p>
        )}
        {inst && (
          <div className="program-target">
            <span className="t-label">{texts.common.labels.target}</span>
            <Tip label={inst.location}>
              <span className="t-data t-trunc" tabIndex={-1}>
                {targetFolder(inst.location)}
              </span>
            </Tip>
          </div>
        )}
        <Tabs
          label={t.tabsLabel}
          value={shownTab}
          onChange={setTab}
          tabs={[
            { id: "overview", label: t.tabOverview, content: <Overview program={program} /> },
            { id: "setup", label: t.tabSetup, content: setup.body },
            { id: "history", label: t.tabHistory, content: <HistoryTab program={program} /> },
          ]}
        />
      </div>
      <RemoveDialog open={removeOpen} onClose={() => setRemoveOpen(false)} program={program} inst={inst} />
    </PageFrame>
  );
}
