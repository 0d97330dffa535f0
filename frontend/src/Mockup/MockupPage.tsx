// "/mockups": the user's design on a photographed garment in every colour of the
// brand kit, checked against the print area and exported one PNG per colour.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { CircleHalfIcon } from "@phosphor-icons/react/dist/csr/CircleHalf";
import { GridFourIcon } from "@phosphor-icons/react/dist/csr/GridFour";
import { texts } from "../text/texts";
import { ellipsizePath } from "../text/format";
import { BenchFrame } from "../controls/Frames";
import { Button, IconButton } from "../controls/Button";
import { OutputBar, type OutputState } from "../controls/OutputBar";
import { Notice, StatusWord } from "../controls/Status";
import { Checkbox, NumberField, SelectField, Segmented, Swatches } from "../controls/Form";
import { useDebounced } from "../controls/useDebounced";
import { callCommand, callExportSaveImage } from "../ipc/client";
import { brandGarmentProblem } from "../ipc/brandError";
import { describeAppError, toAppError } from "../ipc/errors";
import { useCommandQuery, useSettings, writeSettings } from "../ipc/query";
import type { FileHandleInfo, ProjectSummaryLite } from "../ipc/types";
import { dropStore, toastStore, useDropStore } from "../stores/stores";
import { surroundFor, useEffectiveTheme } from "../appearance/ui";
import { navigate, useSearchParams } from "../shell/router";
import { OPEN_FILE_EVENT } from "../shell/shortcuts";
import { useProjectDocument } from "../documents/useProjectDocument";
import { DocumentNotice } from "../documents/DocumentNotice";
import { copyIntoProject } from "../documents/projectFiles";
import type { DocumentKey } from "../documents/projectDocument";
import { useCutoutRefusal } from "../Cutout/useCutoutRefusal";
import { MockupEngineError } from "./errors";
import { BitmapCanvas, MockupPreview, PREVIEW_SETTLE_MS, mockupErrorText, type PreviewHandle } from "./MockupPreview";
import { MockupRenderClient } from "./renderClient";
import { analyseDesign } from "./analyse";
import { useMotifRefusal } from "./useMotifRefusal";
import type { GarmentColor, MockupInput, MockupPlacement, MockupTemplate } from "./types";
import {
  DEFAULT_AREA,
  OUTPUT_SIZES,
  autoPlacement,
  backgroundOptions,
  canvasPlacement,
  documentPath,
  exportFileName,
  folderOf,
  garmentColorsFor,
  isLowContrast,
  lastSegment,
  measurementRows,
  mmText,
  motifOf,
  outputKeyOfSize,
  outputOf,
  parseMm,
  pickTemplate,
  readMockupDocument,
  stageOfBackground,
  surroundWord,
  withMotifAspect,
  type BrandKitLite,
  type DesignAnalysis,
  type MockupDocumentData,
  type MockupProfile,
  type MotifReport,
  type OutputKey,
} from "./pageLogic";
import "../styles/mockup.css";

const mt = texts.mockup;
const LIST_STALE_MS = 60_000;
const SURROUND_ORDER = ["light", "mid", "dark"] as const;

interface Design {
  handle: FileHandleInfo;
  url: string;
  relPath: string | null;
  // The project `relPath` lies in.
  projectId: string | null;
}

type ExportState =
  | { kind: "idle" }
  | { kind: "running"; done: number; total: number }
  | { kind: "done"; files: FileHandleInfo[] }
  | { kind: "error"; message: string };

const IDLE: ExportState = { kind: "idle" };

function designName(design: Design): string {
  return design.relPath ? lastSegment(design.relPath) : design.handle.name;
}

// A millimetre field: every parsable edit applies at once, clamped to its range.
function MmField(props: { label: string; value: number; min: number; max: number; onChange: (v: number) => void; testId: string }) {
  return (
    <NumberField
      label={props.label}
      unit={mt.placement.unit}
      value={props.value}
      format={mmText}
      parse={(t) => parseMm(t, props.min, props.max)}
      onChange={props.onChange}
      inputMode="decimal"
      data-testid={props.testId}
    />
  );
}

export default function MockupPage() {
  const client = useQueryClient();
  const params = useSearchParams();
  const openedProject = params.get("projekt");
  const openedFile = params.get("datei");

  const [product, setProduct] = useState("tee");
  const [view, setView] = useState("front");
  const [colorId, setColorId] = useState("schwarz");
  const [exportColors, setExportColors] = useState<string[]>(["schwarz"]);
  const [design, setDesign] = useState<Design | null>(null);
  const [placement, setPlacement] = useState<MockupPlacement>({ widthMm: 280, offsetTopMm: 60, offsetCenterMm: 0 });
  const [placedByHand, setPlacedByHand] = useState(false);
  const [stage, setStage] = useState("transparent");
  const [outputKey, setOutputKey] = useState<OutputKey>("shop");
  const [contactSheet, setContactSheet] = useState(false);
  const [projectChoice, setProjectChoice] = useState(openedProject ?? "");
  const [tiles, setTiles] = useState<Record<string, ImageBitmap>>({});
  const [designAnalysis, setAnalysis] = useState<DesignAnalysis | null>(null);
  const [showAnyway, setShowAnyway] = useState(false);
  const [exportState, setExportState] = useState<ExportState>(IDLE);

  const templates = useCommandQuery<MockupTemplate[]>("mockup_templates_list", undefined, { staleTime: LIST_STALE_MS });
  const brand = useCommandQuery<BrandKitLite>("brand_get", undefined, { staleTime: LIST_STALE_MS });
  const profiles = useCommandQuery<MockupProfile[]>("print_profiles_list", undefined, { staleTime: LIST_STALE_MS });
  const projects = useCommandQuery<ProjectSummaryLite[]>("projects_list", undefined, { retry: false });
  const settings = useSettings();
  const ui = settings.data?.ui;
  const theme = useEffectiveTheme(ui);

  const renderClient = useRef<MockupRenderClient | null>(null);
  if (renderClient.current === null) renderClient.current = new MockupRenderClient();
  useEffect(() => {
    const c = renderClient.current;
    return () => {
      c?.dispose();
      renderClient.current = null;
    };
  }, []);

  const project = projectChoice || projects.data?.[0]?.id || "";
  const template = pickTemplate(templates.data, product, view);
  const profile = profiles.data?.find((p) => p.id === template?.printProfileId) ?? null;
  const area = profile?.printAreaMm ?? DEFAULT_AREA;
  // The visible motif as the print check measures it for this profile; the
  // design is drawn once that is known (or cannot be), so the picture shows
  // the print at the width it will have.
  const motifQuery = useCommandQuery<MotifReport>(
    "printcheck_analyze",
    { req: { handleId: design?.handle.id, profileId: profile?.id } },
    { enabled: !!design && !!profile, retry: false, staleTime: Infinity },
  );
  const motif = useMemo(() => motifOf(motifQuery.data), [motifQuery.data]);
  // A motif the core says the mockup cannot take is neither drawn nor
  // measured: the page says why instead.
  const motifRefusal = useMotifRefusal(design?.handle.id);
  const motifSettled = !!design && !!profile && !motifQuery.isPending && !motifRefusal;
  const analysis = useMemo(
    () => (motifRefusal ? null : withMotifAspect(designAnalysis, motif)),
    [designAnalysis, motif, motifRefusal],
  );
  const colours = useMemo(() => garmentColorsFor(template, brand.data), [template, brand.data]);
  const shown: GarmentColor | null = colours.find((g) => g.id === colorId) ?? colours[0] ?? null;
  const options = useMemo(() => backgroundOptions(template, brand.data), [template, brand.data]);
  const stageOption = options.find((o) => o.id === stage) ?? options[0]!;
  const output = outputOf(outputKey);
  // The templates come with the brand kit: when it does not read, there is no
  // template to wait for, and the page says why; a kit that reads but names no
  // garment colour keeps its templates, with no colour to show or export.
  const brandFailure = templates.error ?? brand.error;
  const brandProblem = brandGarmentProblem(brandFailure, brand.data);
  const noGarments = !brandFailure && brandProblem !== null;
  const hasHoodie = !!templates.data?.some((t) => t.product === "hoodie");
  const views = new Set((templates.data ?? []).filter((t) => t.product === product).map((t) => t.view));

  useEffect(() => {
    if (colours.length > 0 && !colours.some((g) => g.id === colorId)) setColorId(colours[0]!.id);
  }, [colours, colorId]);
  useEffect(() => {
    if (stage === "template" && !options.some((o) => o.id === "template")) setStage("transparent");
  }, [stage, options]);

  const inputFor = useCallback(
    (g: GarmentColor, placement: MockupPlacement): MockupInput | null =>
      template && profile
        ? {
            template,
            colorId: g.id,
            garment: g,
            printAreaMm: profile.printAreaMm,
            designUrl: motifSettled ? (design?.url ?? null) : null,
            placement: canvasPlacement(placement, motif),
            background: stageOption.background,
            output: { width: output.width, height: output.height },
          }
        : null,
    [template, profile, motifSettled, design?.url, motif, stageOption.background, output.width, output.height],
  );

  // Automatic placement follows profile and analysis until the user places by hand.
  useEffect(() => {
    if (placedByHand || !profile) return;
    const auto = autoPlacement(profile.printAreaMm, profile.defaultWidthMm, analysis);
    setPlacement((p) => (p.widthMm === auto.widthMm && p.offsetTopMm === auto.offsetTopMm ? p : { ...p, ...auto }));
  }, [profile, analysis, placedByHand]);

  // An edit asks the preview for its picture at once, so the renderer starts
  // while the page renders itself again.
  const preview = useRef<PreviewHandle | null>(null);
  const placed = useRef(placement);
  placed.current = placement;
  const editPlacement = (patch: Partial<MockupPlacement>) => {
    const next = { ...placed.current, ...patch };
    placed.current = next;
    const input = shown ? inputFor(shown, next) : null;
    if (input) preview.current?.show(input);
    setPlacedByHand(true);
    setPlacement((p) => ({ ...p, ...patch }));
  };

  // Choosing a design: copied into the project's "Motive" when a project is chosen.
  const chooseDesign = useCallback(
    async (handle: FileHandleInfo | null | undefined) => {
      if (!handle?.url) return;
      let next: Design = { handle, url: handle.url, relPath: null, projectId: null };
      if (project) {
        try {
          const added = await callCommand<{ relPath: string; handle: FileHandleInfo }>("project_add_asset", {
            req: { projectId: project, handleId: handle.id, folder: "Motive" },
          });
          next = { handle, url: added.handle?.url || handle.url, relPath: added.relPath, projectId: project };
        } catch {
          // the design stays with the picked file and without a project copy
        }
      }
      setDesign(next);
      setExportState(IDLE);
      setShowAnyway(false);
      setAnalysis(null);
    },
    [project],
  );

  useEffect(() => {
    if (!design) return;
    let live = true;
    analyseDesign(design.url).then(
      (a) => live && setAnalysis(a),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [design]);

  const pickDesign = useCallback(async () => {
    try {
      const picked = await callCommand<FileHandleInfo[]>("file_pick", { req: { purpose: "mockupDesign" } });
      if (Array.isArray(picked) && picked[0]) void chooseDesign(picked[0]);
    } catch (e) {
      toastStore.getState().push({ kind: "error", text: describeAppError(toAppError(e)).title });
    }
  }, [chooseDesign]);

  useEffect(() => {
    const on = () => void pickDesign();
    window.addEventListener(OPEN_FILE_EVENT, on);
    return () => window.removeEventListener(OPEN_FILE_EVENT, on);
  }, [pickDesign]);

  // A hand-over waiting at opening, then every new drop.
  const serial = useDropStore((s) => s.serial);
  const seenSerial = useRef<number | null>(null);
  useEffect(() => {
    if (seenSerial.current === null) {
      seenSerial.current = serial;
      if (serial > 0 && !design && !openedFile) void chooseDesign(dropStore.getState().handles[0]);
      return;
    }
    if (serial === seenSerial.current) return;
    seenSerial.current = serial;
    void chooseDesign(dropStore.getState().handles[0]);
  }, [serial, design, openedFile, chooseDesign]);

  // Another project chosen: the design comes along into its "Motive", as a
  // pick brings it; when it cannot be copied it stays shown without a document.
  useEffect(() => {
    if (!project || !design?.relPath || !design.projectId || design.projectId === project) return;
    let live = true;
    const from = design;
    const settle = (relPath: string | null) => {
      if (live) setDesign((d) => (d === from ? { ...d, relPath, projectId: relPath ? project : null } : d));
    };
    copyIntoProject(from.projectId!, from.relPath!, project).then(
      (added) => settle(added.relPath),
      () => settle(null),
    );
    return () => {
      live = false;
    };
  }, [project, design]);

  // The document: a page opened on one saves into it; a page opened without
  // one (or moved to another project) names a new one after the design. It is
  // read once templates and brand kit are in, so that what it holds (its
  // template's stage, its colour) finds them.
  const listsSettled = !templates.isPending && !brand.isPending;
  // A document names only its own project's files: while the design is being
  // brought over from another project, no document is read or written.
  const designHere = !design?.relPath || design.projectId === project;
  const docKey: DocumentKey | null = !listsSettled || !designHere
    ? null
    : openedProject && openedFile && project === openedProject
      ? { projectId: openedProject, relPath: openedFile }
      : design && project && design.relPath
        ? { projectId: project, relPath: documentPath(designName(design)) }
        : null;
  const docData = useMemo<MockupDocumentData | null>(
    () =>
      template && design?.relPath
        ? {
            templateId: template.id,
            colorId,
            design: { relPath: design.relPath },
            placement,
            background: stageOption.background,
            exportSizePx: { width: output.width, height: output.height },
          }
        : null,
    // The stage id stands for its background; a design brought into another
    // project is a change for that project's document even under the same path.
    [template?.id, colorId, design?.relPath, design?.projectId, placement, stageOption.id, output.key],
  );
  const onLoaded = useCallback(
    (raw: unknown, key: DocumentKey) => {
      const doc = readMockupDocument(raw);
      const t = templates.data?.find((x) => x.id === doc.templateId);
      if (t) {
        setProduct(t.product);
        setView(t.view);
      }
      // The colour it shows is the one it exports until the user ticks others.
      if (doc.colorId) {
        setColorId(doc.colorId);
        setExportColors([doc.colorId]);
      }
      if (doc.placement) {
        setPlacement(doc.placement);
        setPlacedByHand(true);
      }
      setStage(stageOfBackground(doc.background, backgroundOptions(t ?? template, brand.data)));
      const size = outputKeyOfSize(doc.exportSizePx);
      if (size) setOutputKey(size);
      const relPath = doc.design?.relPath;
      if (relPath && (!design || design.relPath !== relPath)) {
        callCommand<FileHandleInfo>("project_file_handle", { req: { projectId: key.projectId, relPath } }).then(
          (handle) => {
            if (!handle?.url) return;
            setDesign({ handle, url: handle.url, relPath, projectId: key.projectId });
            setAnalysis(null);
          },
          () => undefined,
        );
      }
    },
    [templates.data, template, brand.data, design],
  );
  const doc = useProjectDocument<MockupDocumentData | null>({ module: "mockup", key: docKey, data: docData, onLoaded });

  const shownInput = useMemo(() => (shown ? inputFor(shown, placement) : null), [inputFor, shown, placement]);
  const sheetKey = useDebounced(JSON.stringify([shownInput && { ...shownInput, template: shownInput.template.id, garment: null }]), PREVIEW_SETTLE_MS);

  // Contact sheet: every colour in turn, at a quarter of the output size.
  useEffect(() => {
    if (!contactSheet) return;
    const c = renderClient.current;
    if (!c) return;
    const controller = new AbortController();
    setTiles((old) => {
      for (const b of Object.values(old)) b.close();
      return {};
    });
    void (async () => {
      for (const g of colours) {
        const input = inputFor(g, placement);
        if (!input) return;
        try {
          const bitmap = await c.render(input, { scale: 0.25, signal: controller.signal });
          if (controller.signal.aborted) {
            bitmap.close();
            return;
          }
          setTiles((t) => ({ ...t, [g.id]: bitmap }));
        } catch {
          return;
        }
      }
    })();
    return () => controller.abort();
    // The sheet follows the settled key and the colour list, not every step of a drag.
  }, [contactSheet, sheetKey, colours]);

  // Changing the shown colour or the export colours resets the export.
  const resetKey = JSON.stringify([colorId, exportColors]);
  const lastReset = useRef(resetKey);
  useEffect(() => {
    if (lastReset.current === resetKey) return;
    lastReset.current = resetKey;
    setExportState(IDLE);
  }, [resetKey]);

  const exportable = useMemo(() => colours.filter((g) => exportColors.includes(g.id)), [colours, exportColors]);
  const runExport = async () => {
    const c = renderClient.current;
    if (!c || !template) return;
    const total = exportable.length;
    setExportState({ kind: "running", done: 0, total });
    const files: FileHandleInfo[] = [];
    try {
      for (let i = 0; i < exportable.length; i++) {
        const g = exportable[i]!;
        const input = inputFor(g, placement);
        if (!input) throw new MockupEngineError("invalid-input", "no template");
        const blob = await c.toBlob(input, "image/png");
        const bytes = new Uint8Array(await blob.arrayBuffer());
        const saved = await callExportSaveImage(bytes, {
          fileName: exportFileName(design ? designName(design) : null, template.product, g.id),
          format: "png",
          destination: { kind: "project", projectId: project, folder: "Mockups" },
        });
        if (saved) files.push(saved);
        setExportState({ kind: "running", done: i + 1, total });
      }
      setExportState({ kind: "done", files });
    } catch (err) {
      setExportState({ kind: "error", message: mockupErrorText(err) });
    }
  };

  const cycleSurround = useCallback(() => {
    const stored = ui?.surround ?? { paper: "light", ink: "dark" };
    const now = surroundFor(ui, theme);
    const next = SURROUND_ORDER[(SURROUND_ORDER.indexOf(now) + 1) % SURROUND_ORDER.length]!;
    void writeSettings(client, { ui: { surround: { ...stored, [theme]: next } } }).catch(() => undefined);
  }, [ui, theme, client]);
  const onStageKey = (e: KeyboardEvent) => {
    if (e.ctrlKey || e.altKey || e.metaKey || !(ui?.singleKeyShortcuts ?? true)) return;
    if (e.key === "k" || e.key === "K") setContactSheet((v) => !v);
    else if (e.key === "u" || e.key === "U") cycleSurround();
  };

  const measuredColours = colours.filter((g) => g.id === shown?.id || exportColors.includes(g.id));
  const lowNames = measuredColours.filter((g) => isLowContrast(analysis, g.hex)).map((g) => g.name);
  const rows = measurementRows({
    hasDesign: !!design,
    area: profile ? area : null,
    placement,
    analysis,
    refused: motifRefusal ? (mt.measure.refused[motifRefusal] ?? mt.measure.refusedOther) : null,
    lowContrastNames: lowNames,
    contrastColours: measuredColours.length,
    noHoodie: !!templates.data && !hasHoodie,
  });

  // The parts of the page that a placement edit does not touch are kept as they
  // are, so that a drag re-renders little more than the fields and the preview;
  // the export runs through a ref, which always sees the newest placement.
  const exportRun = useRef(runExport);
  exportRun.current = runExport;
  const outputState = useMemo((): OutputState => {
    switch (exportState.kind) {
      case "running":
        return { kind: "running", label: mt.output.running, progress: exportState.total ? exportState.done / exportState.total : null };
      case "done": {
        const n = exportState.files.length;
        const first = exportState.files[0];
        const folder = first ? ellipsizePath(folderOf(first.displayPath), 60) : "";
        return {
          kind: "done",
          message: `${mt.output.saved(n)}${mt.output.savedIn}${folder}`,
          announce: mt.output.announceSaved(n),
          actions: first ? (
            <>
              <Button variant="text" onClick={() => void callCommand("app_reveal", { req: { target: { kind: "fileHandle", handleId: first.id } } }).catch(() => undefined)}>
                {mt.output.reveal}
              </Button>
              <Button
                variant="text"
                onClick={() => {
                  dropStore.getState().push([first]);
                  navigate("/social");
                }}
              >
                {mt.output.toSocial}
              </Button>
            </>
          ) : undefined,
        };
      }
      case "error":
        return {
          kind: "error",
          message: `${mt.output.failed}: ${exportState.message}`,
          announce: mt.output.failed,
          actions: (
            <Button variant="text" onClick={() => setExportState(IDLE)}>
              {mt.output.retry}
            </Button>
          ),
        };
      default:
        if (!design) return { kind: "blocked", label: mt.output.run, reason: mt.output.needDesign, onJump: () => void pickDesign() };
        // Mockups of a motif that is not drawn would show a bare shirt.
        if (motifRefusal) {
          return { kind: "blocked", label: mt.output.run, reason: mt.output.needOtherDesign, onJump: () => void pickDesign() };
        }
        if (exportable.length === 0) {
          return { kind: "blocked", label: mt.output.run, reason: noGarments ? brandProblem! : mt.output.needColour, onJump: () => undefined };
        }
        if (!project) return { kind: "blocked", label: mt.output.run, reason: mt.output.needProject, onJump: () => navigate("/start?neu=1") };
        return { kind: "ready", label: mt.output.run, onRun: () => void exportRun.current() };
    }
  }, [exportState, design, motifRefusal, exportable.length, project, pickDesign, noGarments, brandProblem]);

  const fileLabel = design ? designName(design) : null;
  const canvasLabel =
    template && shown
      ? fileLabel && !motifRefusal
        ? mt.stage.withDesign(template.title, shown.name, fileLabel)
        : mt.stage.withoutDesign(template.title, shown.name)
      : undefined;

  const surround = surroundWord(surroundFor(ui, theme), shown?.hex);
  const toolbar = useMemo(
    () => (
      <div className="mk-toolbar" role="toolbar" aria-label={mt.title}>
        <IconButton icon={GridFourIcon} label={mt.tools.contactSheet} combo="k" pressed={contactSheet} onClick={() => setContactSheet((v) => !v)} />
        <IconButton icon={CircleHalfIcon} label={mt.tools.surround(surround)} combo="u" onClick={cycleSurround} />
      </div>
    ),
    [contactSheet, surround, cycleSurround],
  );

  const stageBody = brandProblem ? (
    <div className="mk-panel" data-testid="mockup-brand-problem">
      <Notice kind="error" title={brandProblem} />
    </div>
  ) : !template ? (
    <div className="mk-panel">
      <p className="t-read">{templates.isPending ? mt.stage.loadingTemplates : mt.stage.noTemplates}</p>
    </div>
  ) : contactSheet ? (
    <div className="mk-sheet" data-testid="mockup-sheet">
      {colours.map((g) => (
        <figure key={g.id} className="mk-tile">
          {tiles[g.id] ? <BitmapCanvas bitmap={tiles[g.id]!} label={g.name} /> : <span className="t-mute">{mt.stage.rendering}</span>}
          <figcaption className="t-data">
            {g.name}
            {isLowContrast(analysis, g.hex) && (
              <>
                {" "}
                <StatusWord kind="warn">{mt.tile.lowContrast}</StatusWord>
              </>
            )}
          </figcaption>
        </figure>
      ))}
    </div>
  ) : (
    <MockupPreview client={renderClient.current} input={shownInput} label={canvasLabel} handle={preview} />
  );

  const previewNode = (
    <div className="mk-preview" tabIndex={0} onKeyDown={onStageKey} data-testid="mockup-stage" data-render-mode={renderClient.current?.mode}>
      {toolbar}
      {stageBody}
      {template && !design && (
        <div className="mk-hint">
          <span className="t-read">{mt.stage.hint}</span>
          <Button onClick={() => void pickDesign()}>{mt.stage.pick}</Button>
        </div>
      )}
    </div>
  );

  // A motif the cut-out cannot take is not sent there; the notice says why.
  const cutoutRefusal = useCutoutRefusal(design?.handle.id);
  const designSection = useMemo(
    () => (
      <section className="mk-section" aria-labelledby="mk-design-h">
        <h3 id="mk-design-h" className="t-section">
          {mt.design.title}
        </h3>
        <Button onClick={() => void pickDesign()}>{design ? mt.design.pickOther : mt.design.pick}</Button>
        {design && motifRefusal && (
          <div data-testid="mockup-motif-refused">
            <Notice
              kind="warn"
              title={mt.design.refusedTitle}
              text={mt.design.refused[motifRefusal] ?? mt.design.refusedOther}
            />
          </div>
        )}
        {analysis && analysis.transparentShare < 0.01 && !showAnyway && design && (
          <Notice
            kind="warn"
            title={mt.design.noAlpha}
            text={cutoutRefusal ?? undefined}
            actions={
              <>
                {!cutoutRefusal && (
                  <Button
                    variant="text"
                    onClick={() => {
                      dropStore.getState().push([design.handle]);
                      navigate("/freistellen");
                    }}
                  >
                    {mt.design.cutout}
                  </Button>
                )}
                <Button variant="text" onClick={() => setShowAnyway(true)}>
                  {mt.design.showAnyway}
                </Button>
              </>
            }
          />
        )}
      </section>
    ),
    [design, analysis, showAnyway, pickDesign, cutoutRefusal, motifRefusal],
  );
  const bothViews = views.has("front") && views.has("back");
  const colourSection = useMemo(
    () => (
      <section className="mk-section" aria-labelledby="mk-colour-h">
        <h3 id="mk-colour-h" className="t-section">
          {mt.colour.title}
        </h3>
        {bothViews && (
          <SelectField
            label={mt.colour.view}
            value={view}
            onChange={(v) => {
              setView(v);
              setPlacedByHand(false);
            }}
            options={[
              { value: "front", label: mt.colour.front },
              { value: "back", label: mt.colour.back },
            ]}
          />
        )}
        <Swatches
          label={mt.colour.swatches}
          value={shown?.id ?? ""}
          onChange={setColorId}
          options={colours.map((g) => ({ value: g.id, name: g.name, color: g.hex, on: g.textOnGarment }))}
        />
        {shown && (
          <p className="t-data">
            {shown.name}
            {shown.providerColorName ? ` · ${mt.colour.provider(shown.providerColorName)}` : ""}
          </p>
        )}
        <div className="mk-checks" role="group" aria-label={mt.colour.forExport}>
          <span className="t-label">{mt.colour.forExport}</span>
          {colours.map((g) => (
            <Checkbox
              key={g.id}
              checked={exportColors.includes(g.id)}
              onChange={(on) => setExportColors((list) => (on ? [...list.filter((x) => x !== g.id), g.id] : list.filter((x) => x !== g.id)))}
            >
              {g.name}
            </Checkbox>
          ))}
        </div>
      </section>
    ),
    [bothViews, view, shown, colours, exportColors],
  );
  const placementChoices = useMemo(
    () => (
      <>
        <SelectField label={mt.placement.stage} value={stageOption.id} onChange={setStage} options={options.map((o) => ({ value: o.id, label: o.label }))} />
        <SelectField
          label={mt.placement.size}
          value={outputKey}
          onChange={(v) => setOutputKey(v as OutputKey)}
          options={OUTPUT_SIZES.map((o) => ({ value: o.key, label: mt.sizeOption(o.name, o.width, o.height) }))}
        />
        {(projects.data?.length ?? 0) > 0 && (
          <SelectField
            label={mt.placement.project}
            value={project}
            onChange={setProjectChoice}
            options={(projects.data ?? []).map((p) => ({ value: p.id, label: p.name }))}
          />
        )}
      </>
    ),
    [stageOption.id, options, outputKey, projects.data, project],
  );
  const presets = profile?.widthPresets ?? [];
  const preset = presets.find((p) => Math.abs(p.widthMm - placement.widthMm) < 0.5);
  const inspector = (
    <>
      <DocumentNotice problem={doc.problem} onSaveAsNew={doc.saveAsNew} onDismiss={doc.dismiss} />
      <section className="mk-section" aria-labelledby="mk-measure-h">
        <h3 id="mk-measure-h" className="t-section">
          {mt.measure.title}
        </h3>
        <ul className="mk-measure" data-testid="mockup-measure">
          {rows.map((r) => (brandFailure && r.state === "open" ? { ...r, text: mt.measure.noTemplate } : r)).map((r) => (
            <li key={r.label}>
              <StatusWord kind={r.state === "open" ? "info" : r.state}>{r.label}</StatusWord>
              <span className="t-data">{r.text}</span>
            </li>
          ))}
        </ul>
        <p className="t-mute">{design ? mt.measure.footWithDesign : mt.measure.footWithout}</p>
      </section>
      {designSection}
      {colourSection}
      <section className="mk-section" aria-labelledby="mk-place-h">
        <h3 id="mk-place-h" className="t-section">
          {mt.placement.title}
        </h3>
        {presets.length > 0 && (
          <SelectField
            label={mt.placement.presets}
            value={preset?.label ?? ""}
            onChange={(label) => {
              const p = presets.find((x) => x.label === label);
              if (p) editPlacement({ widthMm: p.widthMm });
            }}
            options={[...(preset ? [] : [{ value: "", label: "–", disabled: true }]), ...presets.map((p) => ({ value: p.label, label: p.label }))]}
          />
        )}
        <MmField testId="mockup-width" label={mt.placement.width} value={placement.widthMm} min={20} max={Math.round(area.width + 40)} onChange={(v) => editPlacement({ widthMm: v })} />
        <MmField testId="mockup-top" label={mt.placement.top} value={placement.offsetTopMm} min={0} max={Math.round(area.height)} onChange={(v) => editPlacement({ offsetTopMm: v })} />
        <MmField testId="mockup-centre" label={mt.placement.centre} value={placement.offsetCenterMm} min={-120} max={120} onChange={(v) => editPlacement({ offsetCenterMm: v })} />
        <p className="t-mute">{mt.placement.hint}</p>
        {placementChoices}
      </section>
    </>
  );

  const n = exportable.length;
  const outputBar = useMemo(
    () => (
      <OutputBar
        target={mt.output.target}
        summary={[
          { label: mt.output.imagesLabel, value: mt.output.images(n) },
          { label: mt.output.png, value: mt.output.png },
          { label: mt.output.sizeLabel, value: mt.output.size(output.width, output.height, output.name) },
        ]}
        state={outputState}
      />
    ),
    [n, output, outputState],
  );
  const tools = useMemo(
    () => (
      <Segmented
        label={mt.product.label}
        value={product}
        onChange={(v) => {
          setProduct(v);
          setPlacedByHand(false);
        }}
        options={[
          { value: "tee", label: mt.product.tee },
          { value: "hoodie", label: mt.product.hoodie, disabled: !hasHoodie, title: hasHoodie ? undefined : mt.product.noHoodie },
        ]}
      />
    ),
    [product, hasHoodie],
  );

  return (
    <BenchFrame
      title={mt.title}
      context={fileLabel ?? undefined}
      tools={tools}
      preview={previewNode}
      previewLabel={mt.stage.previewLabel}
      inspector={inspector}
      output={outputBar}
      surround={surround}
    />
  );
}
