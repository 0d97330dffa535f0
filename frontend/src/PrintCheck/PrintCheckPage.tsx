// "/druck": one motif checked against a print profile and a garment colour, shown
// to scale, reported rule by rule and exported as a print file.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { CornersInIcon } from "@phosphor-icons/react/dist/csr/CornersIn";
import { NumberSquareOneIcon } from "@phosphor-icons/react/dist/csr/NumberSquareOne";
import { RulerIcon } from "@phosphor-icons/react/dist/csr/Ruler";
import { CircleHalfIcon } from "@phosphor-icons/react/dist/csr/CircleHalf";
import { GridFourIcon } from "@phosphor-icons/react/dist/csr/GridFour";
import { FrameCornersIcon } from "@phosphor-icons/react/dist/csr/FrameCorners";
import { CrosshairIcon } from "@phosphor-icons/react/dist/csr/Crosshair";
import { EyedropperIcon } from "@phosphor-icons/react/dist/csr/Eyedropper";
import { texts } from "../text/texts";
import { NONE } from "../text/format";
import { BenchFrame } from "../controls/Frames";
import { Button, IconButton } from "../controls/Button";
import { OutputBar, type OutputState } from "../controls/OutputBar";
import { Notice, StatusWord, VerdictBlock } from "../controls/Status";
import { NumberField, Segmented, SelectField, Slider, Swatches } from "../controls/Form";
import { icons } from "../controls/icons";
import { useDebounced } from "../controls/useDebounced";
import { callCommand, createChannel } from "../ipc/client";
import { brandGarmentProblem } from "../ipc/brandError";
import { describeAppError, failedBecause, toAppError, type AppError } from "../ipc/errors";
import { useCommandQuery, useSettings, writeSettings } from "../ipc/query";
import type { ProjectSummaryLite } from "../ipc/types";
import type { ProgramsList } from "../Programs/types";
import { toastStore, watchJob } from "../stores/stores";
import { useEffectiveTheme } from "../appearance/ui";
import { navigate } from "../shell/router";
import { usePickedFile } from "../shell/usePickedFile";
import { PrintCanvas } from "./PrintCanvas";
import { Report, checkHeadId } from "./Report";
import { ExportSection, ForceDialog } from "./ExportSection";
import { FIT_VIEW, type CanvasAction, type PrintView } from "./geometry";
import { buildPrintChecks, markPlannedFixes, summarizeChecks, type CheckGroup } from "./rules";
import {
  ANALYZE_DEBOUNCE_MS,
  SLIDER_MIN_MM,
  SURROUND_WORD,
  garmentInUse,
  isFileLoading,
  liveText,
  mmText,
  nextMeasureColor,
  nextSurround,
  offsetFromText,
  offsetInUse,
  pickDropped,
  plannedHeight,
  plannedWidth,
  analysisFailure,
  previewSummary,
  profileInUse,
  resolutionMeasured,
  resolutionStatus,
  selectedPreset,
  surroundOf,
  verdictView,
  widthFromText,
} from "./pageLogic";
import {
  DEFAULT_EXPORT_OPTIONS,
  applyPlannedFix,
  exportRequest,
  exportResetKey,
  markExportRefusal,
  narrowerWidth,
  outputSummary,
  outputTarget,
  outputView,
  plannedFixes,
  stageNumber,
  type ExportState,
} from "./exportLogic";
import type {
  BrandLite,
  Finding,
  PrintExportEvent,
  PrintExportOptions,
  PrintExportPlan,
  PrintExportResult,
  PrintProfile,
  PrintReport,
  PrintTechnique,
} from "./types";
import "../styles/print.css";

export { ForceDialog } from "./ExportSection";

const pt = texts.print;
const IDLE: ExportState = { kind: "idle" };
const LIST_STALE_MS = 60_000;

// The provider's web page is a link of the loaded catalog.
const SHIRTIGO_LINK = "shirtigo";

const openFailed = (e: unknown, failed: string, noOpener: string) =>
  toastStore.getState().push({ kind: "error", text: failedBecause(failed, e, noOpener) });

export default function PrintCheckPage() {
  const client = useQueryClient();
  const [profileId, setProfileId] = useState("");
  const [garmentId, setGarmentId] = useState("schwarz");
  const [technique, setTechnique] = useState<PrintTechnique>("dtg");
  const [widthOverride, setWidthOverride] = useState<number | null>(null);
  const [offsetOverride, setOffsetOverride] = useState<number | null>(null);
  const [view, setView] = useState<PrintView>(FIT_VIEW);
  const [showGrid, setShowGrid] = useState(false);
  const [showSafe, setShowSafe] = useState(true);
  const [showMarks, setShowMarks] = useState(true);
  const [expanded, setExpanded] = useState<CheckGroup | null>(null);
  const [options, setOptions] = useState<PrintExportOptions>(DEFAULT_EXPORT_OPTIONS);
  const [destProject, setDestProject] = useState("");
  const [exportState, setExportState] = useState<ExportState>(IDLE);
  const [forceOpen, setForceOpen] = useState(false);
  // Any new file ends a shown export; one from the picker also starts with
  // the report closed and the whole area in view.
  const { file, setFile, pickFile } = usePickedFile(
    "printcheck",
    (_, by) => {
      setExportState(IDLE);
      if (by === "picker") {
        setExpanded(null);
        setView(FIT_VIEW);
      }
    },
    pickDropped,
  );

  const profiles = useCommandQuery<PrintProfile[]>("print_profiles_list", undefined, { staleTime: LIST_STALE_MS });
  const brand = useCommandQuery<BrandLite>("brand_get", undefined, { staleTime: LIST_STALE_MS });
  const projects = useCommandQuery<ProjectSummaryLite[]>("projects_list", undefined, { retry: false });
  // The page offers to open the provider only while the catalog names its page.
  const programs = useCommandQuery<ProgramsList>("programs_list", undefined, { retry: false });
  const shirtigoLinked = Array.isArray(programs.data?.links) && programs.data.links.some((l) => l.id === SHIRTIGO_LINK);
  const settings = useSettings();
  const ui = settings.data?.ui;
  const theme = useEffectiveTheme(ui);

  const profile = profileInUse(profiles.data, profileId);
  const garment = garmentInUse(brand.data?.garmentColors, garmentId);
  // A brand kit that does not read, or names no textile colour, leaves the
  // check without a garment colour; it does not wait for one.
  const brandProblem = brandGarmentProblem(brand.error, brand.data);
  const garmentSettled = !!garment || brandProblem !== null;
  const width = plannedWidth(widthOverride, profile);
  // The width waits for the user to rest; a width that comes with a new profile
  // (its default) goes out at once, so no analysis is sent for the width before it.
  const debouncedWidth = useDebounced(width, ANALYZE_DEBOUNCE_MS);
  const widthProfile = useRef(profile?.id);
  const profileChanged = widthProfile.current !== profile?.id;
  useEffect(() => {
    if (debouncedWidth === width) widthProfile.current = profile?.id;
  }, [debouncedWidth, width, profile?.id]);
  const analyzeWidth = profileChanged ? width : debouncedWidth;

  // A profile brings its own techniques: the first of them is in use after a
  // change, so the check never asks for one the profile does not print.
  const takeProfile = useCallback((p: PrintProfile) => {
    setProfileId(p.id);
    setTechnique(p.techniques[0] ?? "dtg");
  }, []);

  useEffect(() => {
    if (!profileId && profiles.data && profiles.data.length > 0) takeProfile(profiles.data[0]!);
  }, [profiles.data, profileId, takeProfile]);

  useEffect(() => {
    const list = projects.data;
    if (destProject || !list || list.length === 0) return;
    setDestProject(list[0]!.id);
    setOptions((o) => (o.destination.kind === "dialog" ? { ...o, destination: { kind: "project", projectId: list[0]!.id } } : o));
  }, [projects.data, destProject]);

  const analyze = useCommandQuery<PrintReport>(
    "printcheck_analyze",
    {
      req: {
        handleId: file?.id,
        profileId: profile?.id,
        garmentColorId: garment?.id,
        technique,
        plannedWidthMm: analyzeWidth,
      },
    },
    { enabled: !!file && !!profile && garmentSettled, keepPrevious: true, retry: false },
  );
  const analyzeFailed = !!file && analyze.isError;
  const failure = file && analyzeFailed ? analysisFailure(file, analyze.error!, (e) => describeAppError(e).text) : null;
  const report = file && !analyzeFailed ? (analyze.data ?? null) : null;
  const loading = isFileLoading(analyze.isFetching, report, file);
  const planned = useMemo(() => plannedFixes(options), [options]);
  const height = plannedHeight(report, width);
  const offset = offsetInUse(offsetOverride, profile, height);
  const req =
    file && profile ? exportRequest(file.id, profile.id, garment?.id, technique, options, width, offset) : null;
  // The export's own dry run decides what is offered. It waits for the check,
  // which leaves the decoded image in the cache for it.
  const plan = useCommandQuery<PrintExportPlan>(
    "printcheck_plan",
    { req },
    { enabled: !!req && !!report && !loading, keepPrevious: true, retry: false },
  );
  // Only the answer for the request shown counts: a previous key's answer kept
  // as placeholder, or one being asked again, is not this request's plan.
  const planCurrent = !!report && !loading && !plan.isPlaceholderData && !plan.isFetching;
  const exportPlan = planCurrent ? (plan.data ?? null) : null;
  // The report, itself kept while a new width is measured, keeps the refusal
  // of the latest plan beside it until the next one is in.
  const reportPlan = report && !loading ? (plan.data ?? null) : null;
  // A new report may describe a new version of the file, which the core plans
  // only once it is checked: its plan is asked anew.
  const lastReport = useRef(report);
  useEffect(() => {
    if (report === lastReport.current) return;
    const first = !lastReport.current;
    lastReport.current = report;
    if (!first && report) void client.invalidateQueries({ queryKey: ["printcheck_plan"] });
  }, [report, client]);
  const rows =
    report && profile
      ? markExportRefusal(markPlannedFixes(buildPrintChecks(report, profile, brand.data?.garmentColors), planned), reportPlan)
      : [];
  const summary = report && profile ? summarizeChecks(rows) : null;
  const narrower = narrowerWidth(exportPlan, width);

  const setWidth = useCallback((w: number) => {
    setWidthOverride(w);
    setOptions((o) => ({ ...o, plannedWidthMm: w }));
  }, []);

  const removeFile = () => {
    setFile(null);
    setExpanded(null);
  };

  const resetKey = exportResetKey(file?.id, profile?.id ?? "", garmentId, technique, width, options);
  const lastKey = useRef(resetKey);
  useEffect(() => {
    if (resetKey === lastKey.current) return;
    lastKey.current = resetKey;
    setExportState((s) => (s.kind === "running" ? s : IDLE));
  }, [resetKey]);

  const runExport = () => {
    if (!req || exportState.kind === "running") return;
    setExportState({ kind: "running", stage: 0 });
    const onEvent = createChannel<PrintExportEvent>((m) => {
      if (m.type === "started") watchJob(m.jobId, 5000);
      else if (m.type === "stage")
        setExportState((s) => (s.kind === "running" ? { kind: "running", stage: stageNumber(m.stage, s.stage) } : s));
    });
    callCommand<PrintExportResult>("printcheck_export", { req, onEvent }).then(
      (result) => setExportState({ kind: "done", result }),
      (e) => {
        const error: AppError = toAppError(e);
        setExportState(error.kind === "cancelled" ? IDLE : { kind: "error", error });
      },
    );
  };

  const onFix = (f: Finding) => setOptions((o) => applyPlannedFix(o, f));

  const jumpTo = (id: CheckGroup) => {
    setExpanded(id);
    requestAnimationFrame(() => {
      const el = document.getElementById(checkHeadId(id));
      el?.scrollIntoView?.({ block: "nearest" });
      el?.focus();
    });
  };

  const surround = surroundOf(ui?.surround, theme);
  const onAction = (a: CanvasAction) => {
    switch (a) {
      case "fit":
        setView(FIT_VIEW);
        break;
      case "full":
        if (!report) break;
        setView({ scale: report.trimmedPx ? report.trimmedPx.width / width : 1, panX: 0, panY: 0 });
        break;
      case "actual":
        setView({ scale: ui?.calibrationPxPerMm && ui.calibrationPxPerMm > 0 ? ui.calibrationPxPerMm : 96 / 25.4, panX: 0, panY: 0 });
        break;
      case "surround":
        void writeSettings(client, { ui: { surround: nextSurround(ui?.surround, theme) } }).catch(() => undefined);
        break;
      case "grid":
        setShowGrid((v) => !v);
        break;
      case "zones":
        if (profile?.safeAreaMm) setShowSafe((v) => !v);
        break;
      case "marks":
        setShowMarks((v) => !v);
        break;
      case "measure":
        void writeSettings(client, { ui: { measureColor: nextMeasureColor(ui?.measureColor) } }).catch(() => undefined);
        break;
    }
  };

  // A dry run that fails leaves no export to offer; the bar says why.
  const planFailed = !exportPlan && plan.isError && !plan.isFetching ? describeAppError(plan.error).text : null;
  const out = outputView(
    exportState,
    !!file,
    loading || !report,
    rows,
    summary,
    (e) => describeAppError(e).text,
    analyzeFailed,
    exportPlan?.refusal?.reason ?? planFailed,
    !exportPlan && !planFailed,
  );
  const po = pt.output;
  let outputState: OutputState;
  switch (out.kind) {
    case "running":
      outputState = { kind: "running", label: po.exporting, progress: out.progress };
      break;
    case "done":
      outputState = {
        kind: "done",
        message: out.message,
        parts: out.parts,
        announce: out.announce,
        note: out.note,
        actions: (
          <>
            <Button
              onClick={() =>
                exportState.kind === "done" &&
                void callCommand("app_reveal", {
                  req: { target: { kind: "fileHandle", handleId: exportState.result.output.id } },
                }).catch((e) => openFailed(e, texts.library.revealFailed, texts.start.projects.menu.revealNoManager))
              }
            >
              {po.reveal}
            </Button>
            {shirtigoLinked && (
              <Button
                icon={icons.external}
                onClick={() =>
                  void callCommand("app_open_external", {
                    req: { target: { kind: "catalogLink", linkId: SHIRTIGO_LINK } },
                  }).catch((e) => openFailed(e, po.openShirtigoFailed, po.noBrowser))
                }
              >
                {po.openShirtigo}
              </Button>
            )}
          </>
        ),
      };
      break;
    case "error":
      outputState = {
        kind: "error",
        message: out.message,
        announce: out.announce,
        actions: <Button onClick={() => setExportState(IDLE)}>{po.again}</Button>,
      };
      break;
    case "needFile":
      outputState = { kind: "blocked", label: po.label, reason: po.needFile, onJump: () => void pickFile() };
      break;
    case "unreadable":
      outputState = { kind: "blocked", label: po.label, reason: failure?.bar ?? po.unreadable, onJump: () => void pickFile() };
      break;
    case "pending":
      outputState = { kind: "blocked", label: po.label, reason: po.pending, onJump: () => undefined };
      break;
    case "planning":
      outputState = { kind: "blocked", label: po.label, reason: po.planning, onJump: () => undefined };
      break;
    case "refused":
      outputState = { kind: "blocked", label: po.label, reason: out.reason, onJump: () => out.first && jumpTo(out.first.id) };
      break;
    case "errors":
      outputState = {
        kind: "blocked",
        label: po.label,
        reason: out.reason,
        onJump: () => jumpTo(out.first.id),
        onForce: () => setForceOpen(true),
        forceLabel: pt.forceExport,
      };
      break;
    default:
      outputState = { kind: "ready", label: po.label, onRun: runExport };
  }

  const verdict = verdictView(file, analyzeFailed ? null : summary, loading, failure);
  const area = profile?.printAreaMm;
  const summaryText = profile ? previewSummary(file, report, profile, width, height) : "";
  const resolution = profile ? resolutionStatus(report, rows, width, profile.targetDpi) : null;

  const chip = file && (
    <span className="pc-file-chip" data-testid="file-chip">
      <span className="t-trunc" title={file.name} data-testid="file-chip-name">
        {file.name}
      </span>
      {report && (
        <span className="t-mute pc-file-size">
          {" · "}
          {report.file.widthPx} × {report.file.heightPx} px
        </span>
      )}
      <IconButton icon={icons.close} label={pt.removeFile(file.name)} bare onClick={removeFile} />
    </span>
  );

  const profileSelect = profiles.data && profiles.data.length > 0 && profile && (
    <SelectField
      label={pt.profileLabel}
      hideLabel
      value={profile.id}
      onChange={(id) => {
        const p = profiles.data!.find((x) => x.id === id);
        if (!p) return;
        takeProfile(p);
        setWidthOverride(p.defaultWidthMm);
        setOffsetOverride(null);
        setOptions((o) => ({ ...o, plannedWidthMm: p.defaultWidthMm }));
      }}
      options={profiles.data.map((p) => ({
        value: p.id,
        label: pt.profileOption(p.title, String(p.printAreaMm.width), String(p.printAreaMm.height)),
      }))}
    />
  );

  let previewBody;
  if (file && failure) {
    const d = describeAppError(analyze.error!);
    previewBody = (
      <div className="pc-panel">
        <Notice
          kind="error"
          title={failure.title}
          text={d.safe}
          actions={
            <>
              <Button onClick={() => void pickFile()}>{pt.empty.choose}</Button>
              <Button variant="text" onClick={removeFile}>
                {texts.common.cancel}
              </Button>
            </>
          }
        />
      </div>
    );
  } else if (!file) {
    previewBody = (
      <div className="pc-panel pc-empty" data-testid="print-empty">
        <p className="t-read">{pt.empty.drop}</p>
        <Button variant="primary" combo="mod+o" onClick={() => void pickFile()}>
          {pt.empty.choose}
        </Button>
        <p className="t-mute">
          {pt.empty.orLibrary}{" "}
          <Button variant="text" onClick={() => navigate("/bibliothek")}>
            {pt.empty.library}
          </Button>
        </p>
      </div>
    );
  }

  const tool = (label: string, key: string, icon: typeof icons.close, action: CanvasAction, extra: object = {}) => (
    <IconButton icon={icon} label={label} combo={key} onClick={() => onAction(action)} {...extra} />
  );
  const toolbar = (
    <div className="pc-toolbar" role="toolbar" aria-label={pt.preview.tools.group}>
      {tool(pt.preview.tools.fit, "0", CornersInIcon, "fit")}
      {tool(pt.preview.tools.full, "1", NumberSquareOneIcon, "full", { disabled: !report })}
      {tool(pt.preview.tools.actual, "e", RulerIcon, "actual")}
      <span className="pc-toolbar-sep" aria-hidden="true" />
      {tool(pt.preview.tools.surround(SURROUND_WORD[surround]), "u", CircleHalfIcon, "surround")}
      {tool(pt.preview.tools.grid, "g", GridFourIcon, "grid", { pressed: showGrid })}
      {tool(pt.preview.tools.zones, "s", FrameCornersIcon, "zones", {
        pressed: showSafe && !!profile?.safeAreaMm,
        disabled: !profile?.safeAreaMm,
      })}
      {tool(pt.preview.tools.marks, "p", CrosshairIcon, "marks", { pressed: showMarks })}
      {tool(
        pt.preview.tools.measureColor(pt.preview.measureColors[ui?.measureColor ?? "cyan"]),
        "m",
        EyedropperIcon,
        "measure",
      )}
    </div>
  );

  const preview = (
    <div className="pc-preview">
      {profile && garmentSettled && (
        <PrintCanvas
          profile={profile}
          garment={garment}
          // A file the check could not read has no picture to show.
          handle={analyzeFailed ? null : file}
          report={report}
          plannedWidthMm={width}
          offsetTopMm={offset}
          offsetCenterMm={0}
          showGrid={showGrid}
          showSafe={showSafe}
          showMarks={showMarks}
          view={view}
          summary={summaryText}
          singleKeys={ui?.singleKeyShortcuts ?? true}
          onView={setView}
          onKey={onAction}
        />
      )}
      {previewBody}
      {toolbar}
      <div className="visually-hidden" aria-live="polite" data-testid="print-live">
        {liveText(summary, loading)}
      </div>
    </div>
  );

  const inspector = (
    <>
      <VerdictBlock kind={verdict.kind} verdict={verdict.word} count={verdict.count} />
      {profile && garmentSettled && (
        <>
          {file && !analyzeFailed && (
            <section className="pc-section" aria-labelledby="pc-report-h">
              <h3 id="pc-report-h" className="t-section">
                {pt.report.title}
              </h3>
              <Report
                rows={rows}
                loading={loading || !report}
                expanded={expanded}
                onExpand={setExpanded}
                planned={planned}
                onFix={onFix}
                profile={profile}
              />
            </section>
          )}
          <section className="pc-section" aria-labelledby="pc-garment-h">
            <h3 id="pc-garment-h" className="t-section">
              {pt.garment.title}
            </h3>
            {garment ? (
              <>
                <Swatches
                  label={pt.garment.label}
                  value={garment.id}
                  onChange={setGarmentId}
                  options={(brand.data?.garmentColors ?? []).map((g) => ({
                    value: g.id,
                    name: g.name,
                    color: g.hex,
                    on: g.textOnGarment,
                  }))}
                />
                <p data-testid="garment-name">
                  {garment.name}
                  {garment.providerColorName && (
                    <span className="t-mute">
                      {" · "}
                      {texts.common.shirtigoColor(garment.providerColorName)}
                    </span>
                  )}
                </p>
              </>
            ) : (
              <Notice kind="warn" title={brandProblem ?? ""} text={pt.garment.withoutGarment} />
            )}
          </section>
          <section className="pc-section" aria-labelledby="pc-size-h">
            <h3 id="pc-size-h" className="t-section">
              {pt.size.title}
            </h3>
            <div className="pc-width-row">
              <NumberField
                label={pt.size.width}
                value={width}
                format={mmText}
                parse={(t) => (area ? widthFromText(t, area.width) : null)}
                inputMode="decimal"
                unit={texts.common.unitMm}
                onChange={setWidth}
                data-testid="width-input"
              />
              <span data-testid="effective-dpi">
                {resolution ? <StatusWord kind={resolution.kind}>{resolution.text}</StatusWord> : NONE}
              </span>
            </div>
            {area && (
              <Slider
                label={pt.size.slider}
                min={SLIDER_MIN_MM}
                max={Math.round(area.width)}
                step={1}
                value={width}
                valueText={`${Math.round(width)} ${texts.common.unitMm}`}
                onChange={setWidth}
              />
            )}
            {report && resolutionMeasured(rows) && report.placement.maxWidthMmAtTargetDpi > 0 && (
              <p className="t-mute">{pt.size.maxHint(Math.floor(report.placement.maxWidthMmAtTargetDpi))}</p>
            )}
            {profile.widthPresets.length > 0 && (
              <div className="pc-field">
                <span className="t-label">{pt.size.placement}</span>
                <Segmented
                  label={pt.size.placement}
                  value={selectedPreset(profile, width)}
                  onChange={(id) => {
                    const p = profile.widthPresets.find((x) => x.id === id);
                    if (p) setWidth(p.widthMm);
                  }}
                  options={profile.widthPresets.map((p) => ({ value: p.id, label: p.label }))}
                />
              </div>
            )}
            <div className="pc-field">
              <span className="t-label">{pt.size.technique}</span>
              <Segmented
                label={pt.size.technique}
                value={technique}
                onChange={(v) => setTechnique(v as PrintTechnique)}
                options={profile.techniques.map((t) => ({ value: t, label: pt.size.techniques[t] }))}
              />
              <p className="t-mute">{pt.size.techniqueHelp}</p>
            </div>
            <NumberField
              label={pt.size.offsetTop}
              value={offset}
              format={mmText}
              parse={(t) => (area ? offsetFromText(t, area.height) : null)}
              inputMode="decimal"
              unit={texts.common.unitMm}
              onChange={setOffsetOverride}
              data-testid="offset-input"
            />
          </section>
          <ExportSection
            options={options}
            onOptions={setOptions}
            projects={projects.data ?? []}
            onProject={setDestProject}
            plannedWidthMm={width}
          />
        </>
      )}
      {profile?.assumption && <p className="t-mute">{pt.assumption}</p>}
    </>
  );

  return (
    <>
      <BenchFrame
        title={pt.title}
        context={chip || undefined}
        tools={profileSelect || undefined}
        preview={preview}
        inspector={inspector}
        // A new file is read from its verdict down.
        inspectorScrollKey={file?.id}
        surround={SURROUND_WORD[surround]}
        previewLabel={pt.preview.label}
        previewNote={pt.preview.disclaimer}
        output={
          <OutputBar
            target={outputTarget(exportPlan, width)}
            summary={outputSummary(report, exportPlan, options)}
            state={outputState}
          />
        }
      />
      <ForceDialog
        open={forceOpen}
        errors={summary?.errors ?? 0}
        narrower={narrower}
        onClose={() => setForceOpen(false)}
        onConfirm={runExport}
      />
    </>
  );
}
