// "/start": the recent projects, the programs, the shared folder and the
// templates a member starts the day with.
import { useCallback, useEffect, useState } from "react";
import { useCommandQuery, useSettings } from "../ipc/query";
import type { AppError } from "../ipc/errors";
import { navigate, useSearchParams } from "../shell/router";
import { ONBOARDING_PATH, START_PATH } from "../shell/routes";
import { OPEN_FILE_EVENT, dispatchOpenFile } from "../shell/shortcuts";
import { texts } from "../text/texts";
import { Button } from "../controls/Button";
import { PageFrame } from "../controls/Frames";
import { useRootChooser } from "../Library/RootChooser";
import { unreachableRoot } from "../Library/logic";
import { useLibraryStatus } from "../Library/status";
import type { ProgramsList } from "../Programs/types";
import { createFromTemplate, pickAndCheck } from "./actions";
import { FolderPanel } from "./FolderPanel";
import { newProjectHint, projectsPanelState, resumeBanner } from "./logic";
import { EMPTY_DRAFT, NewProjectDialog, type ProjectDraft } from "./NewProjectDialog";
import { ProgramsPanel } from "./ProgramsPanel";
import { ProjectsPanel } from "./ProjectsPanel";
import { TemplatesPanel } from "./TemplatesPanel";
import type { ProjectSummary, TemplateSummary } from "./types";
import "../styles/start.css";

const t = texts.start;

function ResumeBanner({ onboarding }: { onboarding: Parameters<typeof resumeBanner>[0] }) {
  const banner = resumeBanner(onboarding);
  if (!banner) return null;
  return (
    <div className="start-banner" role="status" data-testid="start-resume">
      <span>{t.onboarding.banner(banner.percent, banner.minutes)}</span>
      <Button small onClick={() => navigate(ONBOARDING_PATH)}>
        {t.onboarding.resume}
      </Button>
    </div>
  );
}

export default function StartPage() {
  const status = useLibraryStatus();
  const projects = useCommandQuery<ProjectSummary[]>("projects_list", undefined, { retry: false });
  const templates = useCommandQuery<TemplateSummary[]>("templates_list");
  const programs = useCommandQuery<ProgramsList>("programs_list");
  const settings = useSettings();
  const chooser = useRootChooser();
  const params = useSearchParams();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [draft, setDraft] = useState<ProjectDraft>(EMPTY_DRAFT);
  // The template whose popover asked for a project: once made, its file is made there.
  const [forTemplate, setForTemplate] = useState<TemplateSummary | null>(null);

  // "/start?neu=1" (the shell's mod+n) opens the dialog; the address is cleaned up.
  useEffect(() => {
    if (params.get("neu") !== "1") return;
    setForTemplate(null);
    setDialogOpen(true);
    navigate(START_PATH, { replace: true });
  }, [params]);

  useEffect(() => {
    const onOpen = () => void pickAndCheck();
    window.addEventListener(OPEN_FILE_EVENT, onOpen);
    return () => window.removeEventListener(OPEN_FILE_EVENT, onOpen);
  }, []);

  const openDialog = useCallback(() => {
    setForTemplate(null);
    setDialogOpen(true);
  }, []);
  const openDialogFor = useCallback((template: TemplateSummary) => {
    setForTemplate(template);
    setDialogOpen(true);
  }, []);
  const closeDialog = useCallback(() => {
    setDialogOpen(false);
    setForTemplate(null);
  }, []);
  const onDraft = useCallback((update: (d: ProjectDraft) => ProjectDraft) => setDraft(update), []);

  const lib = status.data;
  const away = unreachableRoot(lib, settings.data?.libraryRoot);
  const projectList = Array.isArray(projects.data) ? projects.data : undefined;
  const projectsFailed = projects.isError && !projectList;
  const panelState = projectsPanelState({
    statusPending: status.isPending,
    configured: lib?.configured ?? false,
    away: away !== null,
    settingsPending: settings.isPending,
    projectsPending: projects.isPending,
    projectsFailed,
    projectCount: projectList?.length ?? 0,
  });
  const programNames = programs.data?.programs;
  // Without a shared folder the list is the own projects folder's.
  const ownFolder = !lib?.configured && away === null ? (settings.data?.projectsDir ?? null) : null;

  return (
    <PageFrame
      title={t.title}
      tools={
        <>
          <Button combo="mod+n" onClick={openDialog} data-testid="start-new-project-button">
            {t.newProject}
          </Button>
          <Button combo="mod+o" onClick={dispatchOpenFile}>
            {t.openFile}
          </Button>
        </>
      }
    >
      <div className="start-page" data-testid="start-page">
        <ResumeBanner onboarding={settings.data?.onboarding} />
        <div className="start-grid">
          <ProjectsPanel
            state={panelState}
            root={away ?? lib?.root ?? (panelState === "list" ? ownFolder : null)}
            ownFolder={panelState === "list" && ownFolder !== null}
            entryCount={lib?.entryCount ?? 0}
            projects={projectList ?? []}
            error={projectsFailed ? (projects.error as AppError) : null}
            collections={lib?.collections ?? []}
            onChooseFolder={chooser.start}
            chooserBusy={chooser.busy}
            onNewProject={openDialog}
          />
          <div className="start-side">
            <ProgramsPanel />
            <FolderPanel
              status={lib}
              awayRoot={away}
              projectsFailed={projectsFailed}
              onChange={chooser.start}
              chooserBusy={chooser.busy}
              offerChooser={panelState === "list"}
            />
          </div>
          <TemplatesPanel
            templates={Array.isArray(templates.data) ? templates.data : []}
            pending={templates.isPending}
            projects={projectList}
            programs={programNames}
            onNewProject={openDialogFor}
          />
        </div>
      </div>
      <NewProjectDialog
        open={dialogOpen}
        onClose={closeDialog}
        draft={draft}
        onDraft={onDraft}
        collections={lib?.collections ?? []}
        hint={newProjectHint(settings.data)}
        onCreated={forTemplate ? (made) => void createFromTemplate(made, forTemplate, programNames) : undefined}
      />
      {chooser.dialog}
    </PageFrame>
  );
}
