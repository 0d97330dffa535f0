// The newest projects of the shared folder, with quick actions per row.
import { Fragment, useId, useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";
import { describeAppError, toAppError, type AppError } from "../ipc/errors";
import { toastStore, useJobsStore } from "../stores/stores";
import { navigate } from "../shell/router";
import { texts } from "../text/texts";
import { formatRelativeDay } from "../text/format";
import { Button } from "../controls/Button";
import { MoreMenu, type MoreMenuEntry } from "../controls/Popover";
import { EmptyState, Notice } from "../controls/Status";
import { useRovingList } from "../controls/useRovingList";
import { retryLibrary } from "../Library/actions";
import type { Collection } from "../Library/types";
import { openLastFile, openProject, revealProject } from "./actions";
import {
  SHOWN_PROJECTS,
  lastFileLine,
  projectGroups,
  projectRowsView,
  projectsErrorTitle,
  scanRead,
  type ProjectsPanelState,
} from "./logic";
import type { ProjectSummary } from "./types";

const t = texts.start.projects;
const ignore = () => {};

async function forget(project: ProjectSummary): Promise<void> {
  try {
    await callCommand("project_forget", { req: { projectId: project.id } });
  } catch (e) {
    toastStore.getState().push({ kind: "error", text: `${t.menu.forgetFailed(project.name)} ${describeAppError(toAppError(e)).text}` });
  }
}

function menuEntries(project: ProjectSummary, collections: readonly Collection[]): MoreMenuEntry[] {
  const setCollection = (collection: string | null) =>
    void callCommand("project_set_collection", { req: { projectId: project.id, collection } }).catch(ignore);
  return [
    {
      id: "reveal",
      label: t.menu.reveal,
      onSelect: () => void revealProject(project),
    },
    ...collections.map((c, i) => ({
      id: `collection-${c.id}`,
      label: t.menu.collection(c.name),
      separatorBefore: i === 0,
      onSelect: () => setCollection(c.id),
    })),
    {
      id: "collection-none",
      label: t.menu.collection(t.noCollection),
      separatorBefore: collections.length === 0,
      onSelect: () => setCollection(null),
    },
    // Only a project remembered from elsewhere can be forgotten; one in the
    // projects folder stays listed as long as its folder is there.
    ...(project.inLibrary
      ? []
      : [
          {
            id: "forget",
            label: t.menu.forget,
            separatorBefore: true,
            onSelect: () => void forget(project),
          },
        ]),
  ];
}

function ProjectRow({
  project,
  collections,
  itemProps,
}: {
  project: ProjectSummary;
  collections: readonly Collection[];
  itemProps: Record<string, unknown>;
}) {
  const last = lastFileLine(project);
  const collection = project.collection ? collections.find((c) => c.id === project.collection) : undefined;
  const open = () => openProject(project);
  return (
    <div
      className="start-project"
      role="row"
      data-testid="start-project-row"
      data-project-id={project.id}
      onDoubleClick={open}
      {...itemProps}
    >
      <div className="start-project-main" role="gridcell">
        <span className="start-project-name t-strong t-trunc" title={project.name}>
          {project.name}
        </span>
        {project.missing ? (
          <span className="start-project-missing t-data" data-testid="start-project-missing" title={project.dir}>
            {t.missing(project.dir)}
          </span>
        ) : (
          last && (
            <span className="start-project-last t-mute t-data" title={last.full}>
              {last.text}
            </span>
          )
        )}
      </div>
      {/* Without its folder a project has no collection or files to tell of. */}
      <div className="start-project-collection" role="gridcell">
        {project.missing ? null : collection ? (
          <>
            <span className="start-swatch" style={{ background: collection.hex }} aria-hidden="true" />
            <span className="t-trunc">{collection.name}</span>
          </>
        ) : (
          <span className="t-mute t-trunc">{t.noCollection}</span>
        )}
      </div>
      <div className="start-project-files t-data" role="gridcell">
        {project.missing ? null : t.files(project.fileCount)}
      </div>
      <div className="start-project-time t-data t-mute" role="gridcell">
        {formatRelativeDay(project.updatedAt, Date.now())}
      </div>
      {/* The menu's clicks and keys are its own, not the row's. */}
      <div
        className="start-project-menu"
        role="gridcell"
        onClick={(e) => e.stopPropagation()}
        onDoubleClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => e.stopPropagation()}
      >
        <MoreMenu label={t.menuLabel(texts.common.more, project.name)} entries={menuEntries(project, collections)} />
      </div>
    </div>
  );
}

export interface ProjectsPanelProps {
  state: ProjectsPanelState;
  root: string | null;
  // The root is the own projects folder, not a shared one.
  ownFolder?: boolean;
  entryCount: number;
  projects: readonly ProjectSummary[];
  error: AppError | null;
  collections: readonly Collection[];
  onChooseFolder: () => void;
  chooserBusy: boolean;
  onNewProject: () => void;
}

export function ProjectsPanel(props: ProjectsPanelProps) {
  const { state, root, projects, collections } = props;
  const client = useQueryClient();
  const hintId = useId();
  const scanJob = useJobsStore((s) => s.active.find((j) => j.kind === "libraryScan"));
  const { shown: newest, more } = projectRowsView(projects);
  const groups = projectGroups(newest, root !== null && !props.ownFolder);
  // The rows in the order they stand, for the keys.
  const shown = groups.flatMap((g) => g.projects);
  const [retrying, setRetrying] = useState(false);
  const retry = () => {
    setRetrying(true);
    void retryLibrary(client, root ?? "").finally(() => setRetrying(false));
  };
  const roving = useRovingList({
    count: shown.length,
    onEnter: (i) => {
      const p = shown[i];
      if (p) openProject(p);
    },
    onModEnter: (i, e) => {
      e.preventDefault();
      const p = shown[i];
      if (p) void openLastFile(p);
    },
  });

  let body: ReactNode;
  switch (state) {
    case "loading":
      body = (
        <div className="start-project-grid" role="status" aria-label={t.loadingStatus}>
          {Array.from({ length: SHOWN_PROJECTS }, (_, i) => (
            <div key={i} className="start-project start-placeholder" aria-hidden="true" />
          ))}
        </div>
      );
      break;
    case "noFolder":
      body = (
        <EmptyState
          title={t.empty.noFolder.title}
          text={t.empty.noFolder.text}
          actions={
            <Button variant="primary" disabled={props.chooserBusy} onClick={props.onChooseFolder}>
              {t.empty.noFolder.action}
            </Button>
          }
        />
      );
      break;
    case "unreachable":
    case "error": {
      // A folder that could not be opened is asked for again by a scan; a
      // failed list only by the list.
      const away = state === "unreachable";
      body = (
        <Notice
          kind="error"
          title={away ? t.error.unreachable(root ?? "") : projectsErrorTitle(props.error, root ?? "")}
          actions={
            <>
              <Button
                disabled={away && retrying}
                onClick={away ? retry : () => void client.invalidateQueries({ queryKey: ["projects_list"] })}
              >
                {t.error.retry}
              </Button>
              <Button disabled={props.chooserBusy} onClick={props.onChooseFolder}>
                {t.error.other}
              </Button>
            </>
          }
        />
      );
      break;
    }
    case "empty":
      body = (
        <EmptyState
          text={t.empty.noProjects.text(root ?? "")}
          actions={
            <Button variant="primary" onClick={props.onNewProject}>
              {t.empty.noProjects.action}
            </Button>
          }
        />
      );
      break;
    case "list":
      body = (
        <>
          {scanJob && (
            <p className="t-data t-mute" role="status">
              {t.scanning(
                scanRead(scanJob.progress, props.entryCount),
                props.entryCount,
              )}
            </p>
          )}
          <div
            className="start-project-grid"
            role="grid"
            aria-label={t.listLabel}
            aria-describedby={hintId}
            data-testid="start-projects"
            {...roving.containerProps}
          >
            {groups.map((g) => (
              <Fragment key={g.folder ?? ""}>
                {g.folder !== null && (
                  <div className="start-project-group" role="row">
                    <span className="t-mute t-trunc" role="columnheader" title={g.folder}>
                      {t.elsewhere(g.folder)}
                    </span>
                  </div>
                )}
                {g.projects.map((p) => {
                  const i = shown.indexOf(p);
                  return <ProjectRow key={p.id} project={p} collections={collections} itemProps={roving.itemProps(i)} />;
                })}
              </Fragment>
            ))}
          </div>
          <span id={hintId} className="visually-hidden">
            {t.hint}
          </span>
          {more !== null && (
            <Button variant="text" small onClick={() => navigate("/bibliothek")}>
              {t.all(more)}
            </Button>
          )}
        </>
      );
      break;
  }

  return (
    <section className="start-panel start-projects" aria-labelledby={`${hintId}-title`}>
      <div className="start-panel-head">
        <h2 id={`${hintId}-title`} className="t-section">
          {t.title}
        </h2>
        {root && (
          <span
            className="t-data t-mute t-trunc selectable"
            aria-label={props.ownFolder ? t.ownFolderLabel : t.folderLabel}
            title={root}
          >
            {root}
          </span>
        )}
      </div>
      {body}
    </section>
  );
}
