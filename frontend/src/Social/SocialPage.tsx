// "/social": the brand kit's social templates filled with the user's texts and
// pictures, shown live with safe zones and the profile grid, measured for
// legibility, kept as a social document in the project and exported.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { GridFourIcon } from "@phosphor-icons/react/dist/csr/GridFour";
import { FrameCornersIcon } from "@phosphor-icons/react/dist/csr/FrameCorners";
import { texts } from "../text/texts";
import { BenchFrame } from "../controls/Frames";
import { Button, IconButton } from "../controls/Button";
import { OutputBar, type OutputState } from "../controls/OutputBar";
import { Notice, StatusWord, VerdictBlock } from "../controls/Status";
import { Segmented, SelectField } from "../controls/Form";
import { MoreMenu } from "../controls/Popover";
import { callCommand, callExportSaveImage } from "../ipc/client";
import { brandKitProblem } from "../ipc/brandError";
import { describeAppError, toAppError } from "../ipc/errors";
import { useCommandQuery, useSettings } from "../ipc/query";
import type { FileHandleInfo, ProgramsListLite, ProjectSummaryLite } from "../ipc/types";
import { dropStore, toastStore, useDropStore } from "../stores/stores";
import { installDialogStore } from "../install/store";
import { surroundFor, surroundWord, useEffectiveTheme } from "../appearance/ui";
import { navigate, useSearchParams } from "../shell/router";
import { fileSlug } from "../documents/fileSlug";
import { useProjectDocument } from "../documents/useProjectDocument";
import { DocumentNotice } from "../documents/DocumentNotice";
import type { DocumentProblem } from "../documents/projectDocument";
import { addToProject, copyIntoProject } from "../documents/projectFiles";
import { imageSizeOf } from "./assets";
import { encodeSocialLayout } from "./render";
import { SocialPane, SocialThumb } from "./SocialPane";
import type { SocialRender } from "./useSocialRender";
import {
  DEFAULT_EXPORT_FORMAT,
  EMPTY_CONTENT,
  FORMAT_CHOICES,
  colorWorlds,
  documentFor,
  documentRelPath,
  exportFileName,
  formatChoiceLabel,
  formatLabel,
  imageSlots,
  listedTemplates,
  logoUrls,
  measurement,
  shownTemplates,
  slotLabel,
  textSlots,
  type BrandForSocial,
  type Content,
  type FormatChoice,
} from "./pageLogic";
import type { SocialDocument, SocialFormat, SocialImageRef, SocialLayout, SocialTemplate } from "./types";
import "../styles/social.css";

const t = texts.social;
const LIST_STALE_MS = 60_000;
const PROGRAMS_STALE_MS = 30_000;
const SAVED_SHOWN_MS = 2000;
const MAX_TEXT = 160;

type ExportState =
  | { kind: "idle" }
  | { kind: "running"; done: number; total: number }
  | { kind: "done"; files: FileHandleInfo[] }
  | { kind: "error"; message: string };

function errorText(e: unknown): string {
  return describeAppError(toAppError(e)).title;
}

export default function SocialPage() {
  const client = useQueryClient();
  const templatesQ = useCommandQuery<SocialTemplate[]>("social_templates_list", undefined, { staleTime: LIST_STALE_MS });
  const brandQ = useCommandQuery<BrandForSocial>("brand_get", undefined, { staleTime: LIST_STALE_MS });
  const projectsQ = useCommandQuery<ProjectSummaryLite[]>("projects_list", undefined, { retry: false });
  const programsQ = useCommandQuery<ProgramsListLite>("programs_list", undefined, { staleTime: PROGRAMS_STALE_MS });
  const settings = useSettings();
  const ui = settings.data?.ui;
  const theme = useEffectiveTheme(ui);

  const [choice, setChoice] = useState<FormatChoice>("post");
  const [chosen, setChosen] = useState<Partial<Record<SocialFormat, string>>>({});
  const [content, setContent] = useState<Content>(EMPTY_CONTENT);
  // The project whose files the content's pictures are ("" for pictures picked
  // without one); null while the content names no file at all.
  const [contentProject, setContentProject] = useState<string | null>(null);
  const contentRef = useRef(content);
  contentRef.current = content;
  // Handles of the pictures placed during this visit, by project and path.
  const placedHandles = useRef(new Map<string, string>());
  // Pictures of a document read back whose file the project does not have.
  const [missingPaths, setMissingPaths] = useState<ReadonlySet<string>>(() => new Set());
  const [worldId, setWorldId] = useState("");
  const [exportFormats, setExportFormats] = useState<Record<string, "png" | "jpeg">>({});
  const params = useSearchParams();
  const openedProject = params.get("projekt");
  const openedFile = params.get("datei");
  const [project, setProject] = useState(openedProject ?? "");
  // The document the page was opened with (from the start page): its template
  // is chosen, and while that template is shown the edits go into that file.
  // A document that could not be read names no template: it stands for the one shown first.
  const [opened, setOpened] = useState<{ projectId: string; relPath: string; templateId: string | null } | null>(null);
  // Why the document the page was opened with could not be read.
  const [openedProblem, setOpenedProblem] = useState<DocumentProblem | null>(null);
  const [showZones, setShowZones] = useState(true);
  const [showGrid, setShowGrid] = useState(true);
  const [imageUrls, setImageUrls] = useState<Record<string, string>>({});
  const [exportState, setExportState] = useState<ExportState>({ kind: "idle" });
  const [saved, setSaved] = useState(false);
  const [currentLayout, setCurrentLayout] = useState<SocialLayout | null>(null);
  const results = useRef(new Map<string, SocialRender>());
  const firstTemplateButton = useRef<HTMLButtonElement | null>(null);

  const templates = useMemo(() => templatesQ.data ?? [], [templatesQ.data]);
  // The templates come with the brand kit: one that does not read ends the wait.
  const brandFailure = templatesQ.error ?? brandQ.error;
  const projects = useMemo(() => projectsQ.data ?? [], [projectsQ.data]);
  const shown = useMemo(() => shownTemplates(templates, choice, chosen), [templates, choice, chosen]);
  const current = shown[0] ?? null;
  const worlds = useMemo(() => colorWorlds(brandQ.data), [brandQ.data]);
  const world = worlds.find((w) => w.id === worldId) ?? null;
  const logos = useMemo(() => logoUrls(brandQ.data), [brandQ.data]);
  const logoUrl = useCallback((v: "light" | "dark") => logos[v] ?? null, [logos]);
  const assetUrl = useCallback((rel: string) => imageUrls[rel] ?? rel, [imageUrls]);
  const knownMissing = useCallback(
    (url: string) => !imageUrls[url] && missingPaths.has(`${contentProject ?? ""}\u0000${url}`),
    [imageUrls, missingPaths, contentProject],
  );
  const projectInfo = projects.find((p) => p.id === project) ?? null;
  const resetExport = useCallback(() => setExportState({ kind: "idle" }), []);

  useEffect(() => {
    const first = projects[0];
    if (!project && first) setProject(first.id);
  }, [project, projects]);

  useEffect(() => {
    setOpenedProblem(null);
    if (!openedProject || !openedFile) return;
    let live = true;
    setProject(openedProject);
    void callCommand<{ module?: string; data?: Partial<SocialDocument> } | null>("project_read_document", {
      req: { projectId: openedProject, relPath: openedFile },
    }).then(
      (doc) => {
        const templateId = doc?.module === "social" ? doc.data?.templateId : undefined;
        const format = doc?.data?.format;
        if (!live || typeof templateId !== "string" || typeof format !== "string") return;
        if ((FORMAT_CHOICES as string[]).includes(format)) setChoice(format as FormatChoice);
        setChosen((c) => ({ ...c, [format]: templateId }));
        setOpened({ projectId: openedProject, relPath: openedFile, templateId });
      },
      // A file that cannot be read is still the one opened: the document
      // session says so and never writes into it.
      (e) => {
        if (!live) return;
        setOpened({ projectId: openedProject, relPath: openedFile, templateId: null });
        setOpenedProblem({ kind: "unreadable", key: { projectId: openedProject, relPath: openedFile }, error: toAppError(e) });
      },
    );
    return () => {
      live = false;
    };
  }, [openedProject, openedFile]);

  useEffect(() => {
    if (opened && opened.templateId === null && current) setOpened({ ...opened, templateId: current.id });
  }, [opened, current]);

  // The document of the current template, kept in the chosen project.
  const currentRef = useRef(current);
  currentRef.current = current;
  const worldRef = useRef(world);
  worldRef.current = world;
  const formatsRef = useRef(exportFormats);
  formatsRef.current = exportFormats;
  const savedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (savedTimer.current && clearTimeout(savedTimer.current)), []);
  const doc = useProjectDocument<Content>({
    module: "social",
    key:
      current && project
        ? {
            projectId: project,
            relPath:
              opened && opened.projectId === project && opened.templateId === current.id
                ? opened.relPath
                : documentRelPath(current.id),
          }
        : null,
    data: content,
    onLoaded: (data, key) => {
      const d = data as Partial<SocialDocument>;
      const next: Content = { texts: d.texts ?? {}, images: d.images ?? {} };
      setContent(next);
      setContentProject(key.projectId);
      return next;
    },
    toData: (c) => {
      const tpl = currentRef.current;
      return tpl ? documentFor(tpl, c, worldRef.current, formatsRef.current[tpl.id]) : c;
    },
    onSaved: () => {
      setSaved(true);
      if (savedTimer.current) clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaved(false), SAVED_SHOWN_MS);
    },
  });
  const docState = doc.state;

  // Pictures of a document read back get their address from the project.
  const asked = useRef(new Set<string>());
  useEffect(() => {
    if (!project) return;
    for (const ref of Object.values(content.images)) {
      if (!ref || imageUrls[ref.relPath] || asked.current.has(`${project}\u0000${ref.relPath}`)) continue;
      asked.current.add(`${project}\u0000${ref.relPath}`);
      const key = `${project}\u0000${ref.relPath}`;
      void callCommand<FileHandleInfo>("project_file_handle", { req: { projectId: project, relPath: ref.relPath } })
        .then((h) => {
          if (h?.url) setImageUrls((u) => ({ ...u, [ref.relPath]: h.url! }));
        })
        // The project has no such file: the picture is missing, not still coming.
        .catch(() => setMissingPaths((m) => new Set(m).add(key)));
    }
  }, [content.images, imageUrls, project]);

  // Another project chosen that has no document of its own for the template:
  // the pictures come along into its "Motive", as a pick brings them; one that
  // cannot be copied leaves its slot empty. (A document it has replaces them.)
  useEffect(() => {
    if (!project || contentProject === null || contentProject === project || docState !== "absent") return;
    let live = true;
    const from = contentProject;
    const paths = [...new Set(Object.values(contentRef.current.images).flatMap((r) => (r ? [r.relPath] : [])))];
    void (async () => {
      const moved = new Map<string, { relPath: string; url: string | null } | null>();
      for (const rel of paths) {
        try {
          const placed = placedHandles.current.get(`${from}\u0000${rel}`);
          const added = placed
            ? await addToProject(project, placed)
            : from
              ? await copyIntoProject(from, rel, project)
              : null;
          if (added?.handle) placedHandles.current.set(`${project}\u0000${added.relPath}`, added.handle.id);
          moved.set(rel, added ? { relPath: added.relPath, url: added.handle?.url ?? imageUrls[rel] ?? null } : null);
        } catch {
          moved.set(rel, null);
        }
      }
      if (!live) return;
      setContent((c) => ({
        ...c,
        images: Object.fromEntries(
          Object.entries(c.images).map(([slot, ref]) => {
            if (!ref || !moved.has(ref.relPath)) return [slot, ref];
            const to = moved.get(ref.relPath);
            return [slot, to ? { ...ref, relPath: to.relPath } : null];
          }),
        ),
      }));
      setImageUrls((u) => {
        const next = { ...u };
        for (const to of moved.values()) if (to?.url) next[to.relPath] = to.url;
        return next;
      });
      setContentProject(project);
    })();
    return () => {
      live = false;
    };
    // The URLs are read once, when the copy starts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [project, contentProject, docState]);

  const docs = useMemo(() => {
    const m = new Map<string, SocialDocument>();
    for (const tpl of shown) m.set(tpl.id, documentFor(tpl, content, world, exportFormats[tpl.id]));
    return m;
  }, [shown, content, world, exportFormats]);
  const emptyDocs = useMemo(() => {
    const m = new Map<string, SocialDocument>();
    for (const tpl of templates) m.set(tpl.id, documentFor(tpl, EMPTY_CONTENT, null, undefined));
    return m;
  }, [templates]);

  const currentId = current?.id ?? null;
  const currentIdRef = useRef(currentId);
  currentIdRef.current = currentId;
  const onResult = useCallback((id: string, r: SocialRender) => {
    results.current.set(id, r);
    if (id === currentIdRef.current) setCurrentLayout(r.layout);
  }, []);
  useEffect(() => {
    setCurrentLayout(currentId ? (results.current.get(currentId)?.layout ?? null) : null);
  }, [currentId]);

  const placeImage = useCallback(
    async (slot: string, dropped?: FileHandleInfo) => {
      try {
        let handle = dropped;
        if (!handle) {
          const picked = await callCommand<FileHandleInfo[]>("file_pick", { req: { purpose: "socialImage" } });
          handle = picked?.[0];
        }
        if (!handle || !handle.url) return;
        let relPath = `Motive/${handle.name}`;
        let url = handle.url;
        let added: { relPath: string; handle: FileHandleInfo | null } | null = null;
        if (project) {
          added = await addToProject(project, handle.id);
          relPath = added.relPath;
          url = added.handle?.url ?? handle.url;
        }
        const size = await imageSizeOf(url);
        const ref: SocialImageRef = { relPath, focal: { x: size.width / 2, y: size.height / 2 } };
        placedHandles.current.set(`${project}\u0000${relPath}`, added?.handle?.id ?? handle.id);
        setImageUrls((u) => ({ ...u, [relPath]: url }));
        setContent((c) => ({ ...c, images: { ...c.images, [slot]: ref } }));
        setContentProject((p) => p ?? project);
        resetExport();
      } catch (e) {
        toastStore.getState().push({ kind: "error", text: errorText(e) });
      }
    },
    [project, resetExport],
  );

  // A file dropped while the page is open goes into the current template's first picture.
  const serial = useDropStore((s) => s.serial);
  const seenSerial = useRef(serial);
  useEffect(() => {
    if (serial === seenSerial.current) return;
    seenSerial.current = serial;
    const handle = dropStore.getState().handles[0];
    const slot = current ? imageSlots(current)[0] : undefined;
    if (handle && slot) void placeImage(slot.slot, handle);
  }, [serial, current, placeImage]);

  // Single keys on the stage: S the zones, G the grid.
  const anyGrid = shown.some((x) => x.gridCrop);
  const singleKeys = ui?.singleKeyShortcuts ?? true;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!singleKeys || e.ctrlKey || e.altKey || e.metaKey) return;
      const target = e.target as Element | null;
      if (!target?.closest?.("#main") || target.closest("input, textarea, select")) return;
      if (e.key === "s" || e.key === "S") {
        e.preventDefault();
        setShowZones((v) => !v);
      } else if ((e.key === "g" || e.key === "G") && anyGrid) {
        e.preventDefault();
        setShowGrid((v) => !v);
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [singleKeys, anyGrid]);

  const runExport = useCallback(async () => {
    const list = shown;
    const total = list.length;
    setExportState({ kind: "running", done: 0, total });
    const files: FileHandleInfo[] = [];
    try {
      for (const [i, tpl] of list.entries()) {
        const r = results.current.get(tpl.id);
        if (!r?.layout) {
          setExportState({ kind: "error", message: t.output.loadingTemplates });
          return;
        }
        const format = exportFormats[tpl.id] ?? DEFAULT_EXPORT_FORMAT[tpl.format];
        const blob = await encodeSocialLayout(r.layout, r.bitmaps, { format });
        const bytes = new Uint8Array(await blob.arrayBuffer());
        const savedFile = await callExportSaveImage(bytes, {
          fileName: exportFileName(projectInfo?.name, tpl, format),
          format,
          destination: { kind: "project", projectId: project, folder: "Export/Social" },
        });
        if (savedFile) files.push(savedFile);
        setExportState({ kind: "running", done: i + 1, total });
      }
      setExportState({ kind: "done", files });
      void client.invalidateQueries({ queryKey: ["library_query"] });
    } catch (e) {
      setExportState({ kind: "error", message: errorText(e) });
    }
  }, [shown, exportFormats, projectInfo, project, client]);

  const createReel = useCallback(async () => {
    const kd = programsQ.data?.programs?.find((p) => p.id === "kdenlive");
    if (!kd || kd.installations.length === 0) {
      toastStore.getState().push({
        kind: "info",
        text: t.reelNeedsKdenlive,
        actionLabel: t.reelInstall,
        onAction: () => installDialogStore.getState().open({ programId: "kdenlive" }),
      });
      return;
    }
    try {
      const made = await callCommand<{ ref: { relPath: string } }>("project_new_file", {
        req: {
          projectId: project,
          templateId: "builtin:reel-kdenlive",
          fileName: `${(projectInfo?.name && fileSlug(projectInfo.name)) || "reel"}_reel`,
        },
      });
      await callCommand("project_open_file", { req: { projectId: project, relPath: made.ref.relPath } });
      toastStore.getState().push({ kind: "info", text: t.reelCreated });
    } catch (e) {
      toastStore.getState().push({ kind: "error", text: errorText(e) });
    }
  }, [programsQ.data, project, projectInfo]);

  const chooseTemplate = (tpl: SocialTemplate) => {
    setChosen((c) => ({ ...c, [tpl.format]: tpl.id }));
    resetExport();
  };

  const templateList = (large: boolean) => {
    const listed = listedTemplates(templates, choice);
    return (
      <div className={`so-templates${large ? " so-templates-large" : ""}`} role="group" aria-label={t.sections.template}>
        {listed.map((tpl, i) => (
          <button
            key={tpl.id}
            ref={i === 0 ? firstTemplateButton : undefined}
            type="button"
            className="so-template"
            aria-pressed={chosen[tpl.format] === tpl.id}
            data-testid="social-template"
            data-template={tpl.id}
            onClick={() => chooseTemplate(tpl)}
          >
            <SocialThumb template={tpl} doc={emptyDocs.get(tpl.id)!} logoUrl={logoUrl} />
            <span className="so-template-title t-strong t-trunc">{tpl.title}</span>
            <span className="t-data t-mute">{t.size(tpl.size.width, tpl.size.height)}</span>
          </button>
        ))}
      </div>
    );
  };

  // The stage.
  let preview;
  if (!current) {
    const listed = listedTemplates(templates, choice);
    preview = (
      <div className="so-panel">
        {brandFailure ? (
          <Notice kind="error" title={brandKitProblem(brandFailure)} />
        ) : templatesQ.isLoading || !templatesQ.data ? (
          <p className="t-read">{t.stage.loading}</p>
        ) : listed.length === 0 ? (
          <p className="t-read">{t.stage.noneForFormat}</p>
        ) : (
          <>
            <h2 className="t-section">{t.stage.chooseTitle}</h2>
            <p className="t-read">{t.stage.chooseText}</p>
            {templateList(true)}
          </>
        )}
      </div>
    );
  } else {
    preview = (
      <div className={`so-panes${choice === "all" ? "" : " so-panes-single"}`}>
        {shown.map((tpl) => (
          <SocialPane
            key={tpl.id}
            template={tpl}
            doc={docs.get(tpl.id)!}
            assetUrl={assetUrl}
            logoUrl={logoUrl}
            knownMissing={knownMissing}
            showZones={showZones}
            showGrid={showGrid}
            large={choice !== "all"}
            onResult={onResult}
          />
        ))}
      </div>
    );
  }

  const inspector = current ? (
    <>
      <DocumentNotice problem={doc.problem} onSaveAsNew={doc.saveAsNew} onDismiss={doc.dismiss} />
      <Inspector
        template={current}
        layout={currentLayout}
        content={content}
        setContent={(c) => {
          setContent(c);
          resetExport();
        }}
        imageUrls={imageUrls}
        placeImage={placeImage}
        templateList={templateList(false)}
        projects={projects}
        project={project}
        setProject={setProject}
        saved={saved}
        worlds={worlds}
        worldId={worldId}
        setWorldId={setWorldId}
        exportFormat={exportFormats[current.id] ?? DEFAULT_EXPORT_FORMAT[current.format]}
        setExportFormat={(f) => {
          setExportFormats((m) => ({ ...m, [current.id]: f }));
          resetExport();
        }}
        canExport={Boolean(project)}
      />
    </>
  ) : (
    <>
      <DocumentNotice problem={openedProblem} />
      <p className="t-mute">{t.stage.inspectorEmpty}</p>
    </>
  );

  // The output bar.
  const runLabel = choice === "all" ? t.output.runAll : t.output.run;
  let outputState: OutputState;
  if (exportState.kind === "running") {
    outputState = {
      kind: "running",
      label: t.output.running,
      progress: exportState.total > 0 ? exportState.done / exportState.total : null,
    };
  } else if (exportState.kind === "done") {
    const files = exportState.files;
    const first = files[0];
    // The count above the file names.
    const message = [t.output.saved(files.length), files.map((f) => f.name).join(" · ")].filter(Boolean).join("\n");
    outputState = {
      kind: "done",
      message,
      announce: message,
      onRun: () => void runExport(),
      actions: first ? (
        <Button
          onClick={() =>
            void callCommand("app_reveal", { req: { target: { kind: "fileHandle", handleId: first.id } } }).catch(
              () => undefined,
            )
          }
        >
          {t.output.reveal}
        </Button>
      ) : undefined,
    };
  } else if (exportState.kind === "error") {
    outputState = {
      kind: "error",
      message: t.output.failedWith(exportState.message),
      announce: t.output.failed,
      actions: <Button onClick={resetExport}>{t.output.again}</Button>,
    };
  } else if (shown.length === 0) {
    outputState = {
      kind: "blocked",
      label: runLabel,
      reason: t.output.needTemplate,
      onJump: () => firstTemplateButton.current?.focus(),
    };
  } else if (!project) {
    outputState = { kind: "blocked", label: runLabel, reason: t.output.needProject, onJump: () => navigate("/start?neu=1") };
  } else {
    outputState = { kind: "ready", label: runLabel, onRun: () => void runExport() };
  }
  const summary = shown.length
    ? [
        ...shown.map((tpl) => ({
          label: formatLabel(tpl.format),
          value: `${(exportFormats[tpl.id] ?? DEFAULT_EXPORT_FORMAT[tpl.format]) === "jpeg" ? "JPG" : "PNG"} ${t.size(tpl.size.width, tpl.size.height)}`,
        })),
        { label: t.output.srgb, value: t.output.srgb },
      ]
    : [{ label: t.output.target, value: texts.common.none }];

  const tools = (
    <div className="so-tools">
      <Segmented
        label={t.formatChoice}
        value={choice}
        onChange={(v) => {
          setChoice(v as FormatChoice);
          resetExport();
        }}
        options={FORMAT_CHOICES.map((f) => ({ value: f, label: formatChoiceLabel(f) }))}
      />
      <IconButton
        icon={FrameCornersIcon}
        label={t.tools.zones}
        combo="s"
        pressed={showZones}
        onClick={() => setShowZones((v) => !v)}
      />
      <IconButton
        icon={GridFourIcon}
        label={t.tools.grid}
        combo="g"
        pressed={showGrid}
        disabled={!anyGrid}
        onClick={() => setShowGrid((v) => !v)}
      />
      {project && <MoreMenu entries={[{ id: "reel", label: t.tools.reel, onSelect: () => void createReel() }]} />}
    </div>
  );

  return (
    <BenchFrame
      title={t.title}
      context={current?.title}
      tools={tools}
      preview={preview}
      previewLabel={t.previewLabel}
      inspector={inspector}
      surround={surroundWord(surroundFor(ui, theme))}
      output={<OutputBar target={t.output.target} summary={summary} state={outputState} />}
    />
  );
}

interface InspectorProps {
  template: SocialTemplate;
  layout: SocialLayout | null;
  content: Content;
  setContent: (c: Content) => void;
  imageUrls: Record<string, string>;
  placeImage: (slot: string) => Promise<void>;
  templateList: React.ReactNode;
  projects: ProjectSummaryLite[];
  project: string;
  setProject: (id: string) => void;
  saved: boolean;
  worlds: { id: string; name: string }[];
  worldId: string;
  setWorldId: (id: string) => void;
  exportFormat: "png" | "jpeg";
  setExportFormat: (f: "png" | "jpeg") => void;
  canExport: boolean;
}

function Inspector(p: InspectorProps) {
  const { template, layout, content } = p;
  const format = formatLabel(template.format);
  const m = layout ? measurement(layout, format, p.canExport) : null;
  return (
    <>
      <section className="so-section" aria-label={t.sections.measure}>
        <h3 className="t-section">{t.sections.measure}</h3>
        {m?.fontMissing && (
          <Notice
            kind="error"
            title={t.fontMissingTitle(m.fontMissing)}
            text={t.fontMissingText}
            actions={<Button onClick={() => navigate("/programme")}>{t.installFonts}</Button>}
          />
        )}
        {m && (
          <>
            <VerdictBlock
              kind={m.hints > 0 ? "warn" : "ok"}
              verdict={m.hints > 0 ? t.verdictHints : t.verdictReady}
              count={m.hints > 0 ? t.hints(m.hints) : t.allGood}
            />
            <ul className="so-rows" data-testid="social-measure">
              {m.rows.map((r) => (
                <li key={r.id} className="so-row" data-state={r.state}>
                  <StatusWord kind={r.state}>{r.label}</StatusWord>
                  {r.lines.map((l, i) => (
                    <span key={i} className="t-data so-row-line">
                      {l}
                    </span>
                  ))}
                </li>
              ))}
            </ul>
            {m.note && <p className="t-mute">{m.note}</p>}
          </>
        )}
      </section>
      <section className="so-section">
        <h3 className="t-section">{t.sections.template}</h3>
        {p.templateList}
      </section>
      <section className="so-section">
        <h3 className="t-section">
          {t.sections.content}
          {p.saved && (
            <span className="so-saved t-data" role="status">
              {" "}
              {t.saved}
            </span>
          )}
        </h3>
        {p.projects.length > 0 ? (
          <SelectField
            label={t.project}
            value={p.project}
            onChange={p.setProject}
            options={p.projects.map((x) => ({ value: x.id, label: x.name }))}
          />
        ) : (
          <p className="t-mute">{t.noProject}</p>
        )}
        {textSlots(template).map((s) => (
          <SlotText
            key={s.slot}
            slot={s.slot}
            value={content.texts[s.slot] ?? s.defaultText}
            onChange={(v) => p.setContent({ ...content, texts: { ...content.texts, [s.slot]: v } })}
          />
        ))}
        {imageSlots(template).map((s) => (
          <SlotImage
            key={s.slot}
            slot={s.slot}
            required={s.required}
            image={content.images[s.slot] ?? null}
            url={content.images[s.slot] ? p.imageUrls[content.images[s.slot]!.relPath] : undefined}
            onPick={() => void p.placeImage(s.slot)}
            onRemove={() => p.setContent({ ...content, images: { ...content.images, [s.slot]: null } })}
            onFocal={(focal) => {
              const img = content.images[s.slot];
              if (img) p.setContent({ ...content, images: { ...content.images, [s.slot]: { ...img, focal } } });
            }}
          />
        ))}
      </section>
      <section className="so-section">
        <h3 className="t-section">{t.sections.world}</h3>
        <SelectField
          label={t.world}
          value={p.worldId}
          onChange={p.setWorldId}
          help={t.worldHelp}
          options={[{ value: "", label: t.worldNone }, ...p.worlds.map((w) => ({ value: w.id, label: w.name }))]}
        />
      </section>
      <section className="so-section">
        <h3 className="t-section">{t.sections.export}</h3>
        <SelectField
          label={t.fileFormat}
          value={p.exportFormat}
          onChange={(v) => p.setExportFormat(v as "png" | "jpeg")}
          help={t.fileFormatHelp}
          options={[
            { value: "png", label: t.png },
            { value: "jpeg", label: t.jpeg },
          ]}
        />
      </section>
    </>
  );
}

function SlotText({ slot, value, onChange }: { slot: string; value: string; onChange: (v: string) => void }) {
  const id = `so-text-${slot}`;
  return (
    <div className="field">
      <label className="field-label t-label" htmlFor={id}>
        {slotLabel(slot)}
      </label>
      <textarea
        id={id}
        className="input so-textarea"
        data-testid={`social-text-${slot}`}
        value={value}
        maxLength={MAX_TEXT}
        rows={2}
        onChange={(e) => onChange(e.target.value.slice(0, MAX_TEXT))}
      />
    </div>
  );
}

function SlotImage({
  slot,
  required,
  image,
  url,
  onPick,
  onRemove,
  onFocal,
}: {
  slot: string;
  required: boolean;
  image: SocialImageRef | null;
  url: string | undefined;
  onPick: () => void;
  onRemove: () => void;
  onFocal: (p: { x: number; y: number }) => void;
}) {
  const name = slotLabel(slot);
  const imgRef = useRef<HTMLImageElement | null>(null);
  const [natural, setNatural] = useState<{ w: number; h: number } | null>(null);
  useEffect(() => setNatural(null), [url]);
  const mark =
    image && natural && natural.w > 0 && natural.h > 0
      ? { left: `${(image.focal.x / natural.w) * 100}%`, top: `${(image.focal.y / natural.h) * 100}%` }
      : { left: "50%", top: "50%" };
  return (
    <div className="so-image-slot" data-testid={`social-image-${slot}`}>
      <p className="t-label">{required ? t.slotWithRequired(name) : name}</p>
      {image && url && (
        <>
          <div
            className="so-focal"
            role="button"
            tabIndex={0}
            aria-label={t.focalLabel(name)}
            onKeyDown={(e) => {
              if (e.key === "Enter" || e.key === " ") e.preventDefault();
            }}
            onClick={(e) => {
              const img = imgRef.current;
              if (!img) return;
              const r = e.currentTarget.getBoundingClientRect();
              if (!(r.width > 0 && r.height > 0)) return;
              const fx = Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
              const fy = Math.min(1, Math.max(0, (e.clientY - r.top) / r.height));
              onFocal({ x: fx * img.naturalWidth, y: fy * img.naturalHeight });
            }}
          >
            <img
              ref={imgRef}
              src={url}
              alt=""
              onLoad={(e) => setNatural({ w: e.currentTarget.naturalWidth, h: e.currentTarget.naturalHeight })}
            />
            <span className="so-focal-mark" style={mark} aria-hidden="true" />
          </div>
          <p className="t-mute">{t.focalHelp}</p>
        </>
      )}
      <div className="so-image-actions">
        <Button onClick={onPick} data-testid={`social-pick-${slot}`}>
          {image ? t.pickOtherImage : t.pickImage}
        </Button>
        {image && (
          <Button variant="text" onClick={onRemove}>
            {t.removeImage}
          </Button>
        )}
      </div>
    </div>
  );
}
