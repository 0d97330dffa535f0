// "/freistellen": one image cut out by colour key, compared before and after on
// a chosen backdrop, measured for print and saved into the library.
import { useRef, useState, type CSSProperties } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { texts } from "../text/texts";
import { formatBytes, formatPercent } from "../text/format";
import { BenchFrame } from "../controls/Frames";
import { Button } from "../controls/Button";
import { Dialog } from "../controls/Dialog";
import { OutputBar, type OutputState } from "../controls/OutputBar";
import { MeasureLine, Notice } from "../controls/Status";
import { Checkbox, Segmented, SelectField, Slider } from "../controls/Form";
import { callCommand, createChannel } from "../ipc/client";
import { brandGarmentProblem } from "../ipc/brandError";
import { describeAppError, toAppError, type AppError } from "../ipc/errors";
import { useCommandQuery, useSettings } from "../ipc/query";
import type { FileHandleInfo } from "../ipc/types";
import { dropStore, toastStore, watchJob } from "../stores/stores";
import { useEffectiveTheme } from "../appearance/ui";
import { navigate } from "../shell/router";
import { usePickedFile } from "../shell/usePickedFile";
import { useInstallDialogStore } from "../install/store";
import type { BrandLite, PrintProfile, PrintReport } from "../PrintCheck/types";
import { CompareView } from "./CompareView";
import { useCutoutRefusal } from "./useCutoutRefusal";
import {
  DEFAULT_TOLERANCE,
  canRun,
  measureValues,
  methodRequest,
  outputOf,
  runButtonText,
  stageNumber,
  stageText,
  surroundWord,
  warnShare,
} from "./logic";
import type {
  Backdrop,
  BgRemoveEvent,
  BgRemoveStatus,
  ColorKeySample,
  CutoutMethodKind,
  CutoutRemoved,
} from "./types";
import "../styles/cutout.css";

const ct = texts.cutout;
const LIST_STALE_MS = 60_000;

export default function CutoutPage() {
  const client = useQueryClient();
  const [method, setMethod] = useState<CutoutMethodKind>("colorKey");
  const [tolerance, setTolerance] = useState(DEFAULT_TOLERANCE);
  const [sample, setSample] = useState<ColorKeySample>("corners");
  const [refineEdges, setRefineEdges] = useState(true);
  const [backdrop, setBackdrop] = useState<Backdrop>("checker");
  const [garmentId, setGarmentId] = useState("schwarz");
  const [stage, setStage] = useState<number | null>(null);
  const [result, setResult] = useState<FileHandleInfo | null>(null);
  // What the result's cut took away; "all" and "none" are said and asked about before saving.
  const [removed, setRemoved] = useState<CutoutRemoved>("part");
  const [confirmSave, setConfirmSave] = useState(false);
  const [report, setReport] = useState<PrintReport | null>(null);
  const [runError, setRunError] = useState<AppError | null>(null);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState<FileHandleInfo | null>(null);
  // A new image, picked or dropped, starts without the last one's result.
  const { file: image, pickFile } = usePickedFile("bgremove", () => {
    setResult(null);
    setRemoved("part");
    setReport(null);
    setSaved(null);
    setRunError(null);
  });

  const status = useCommandQuery<BgRemoveStatus>("bgremove_status");
  const brand = useCommandQuery<BrandLite>("brand_get", undefined, { staleTime: LIST_STALE_MS });
  const profiles = useCommandQuery<PrintProfile[]>("print_profiles_list", undefined, { staleTime: LIST_STALE_MS });
  const settings = useSettings();
  const ui = settings.data?.ui;
  const theme = useEffectiveTheme(ui);

  const model = status.data?.models[0];
  const garments = brand.data?.garmentColors ?? [];
  const garment = garments.find((g) => g.id === garmentId) ?? garments[0];
  // A kit that does not read, or names no textile colour, leaves the
  // measurement without a garment colour; the page says why.
  const brandProblem = brandGarmentProblem(brand.error, brand.data);
  const share = warnShare(profiles.data);
  // A picture the cut-out cannot take gets the reason instead of a run.
  const refusal = useCutoutRefusal(image?.id);
  const modelRuns = canRun(image, null, "model", status.data);
  const runnable = canRun(image, stage, method, status.data) && !refusal;

  // The backdrop as the run started, so the switch to the garment happens only
  // from the checkerboard.
  const backdropNow = useRef(backdrop);
  backdropNow.current = backdrop;
  // The colour the measurement is made on: the one shown, none without one.
  const garmentNow = useRef(garment?.id);
  garmentNow.current = garment?.id;

  const run = async () => {
    if (!image || stage !== null || refusal) return;
    setStage(0);
    setRunError(null);
    setSaved(null);
    let removedNow: CutoutRemoved = "part";
    const onEvent = createChannel<BgRemoveEvent>((m) => {
      if (m.type === "started") watchJob(m.jobId, 5000);
      else if (m.type === "stage") setStage((s) => (s === null ? s : stageNumber(m.stage, s)));
      else if (m.type === "finished") removedNow = m.removed ?? "part";
    });
    try {
      const handle = await callCommand<FileHandleInfo>("bgremove_run", {
        req: { handleId: image.id, method: methodRequest(method, tolerance, sample, status.data, refineEdges) },
        onEvent,
      });
      setResult(handle);
      setRemoved(removedNow);
      const first = profiles.data?.[0] ?? (await profilesNow());
      if (first) {
        try {
          const measured = await callCommand<PrintReport>("printcheck_analyze", {
            req: { handleId: handle.id, profileId: first.id, garmentColorId: garmentNow.current },
          });
          setReport(measured);
        } catch {
          setReport(null);
        }
      } else {
        setReport(null);
      }
      if (backdropNow.current === "checker") setBackdrop("garment");
    } catch (e) {
      setRunError(toAppError(e));
    } finally {
      setStage(null);
    }
  };

  const profilesNow = async (): Promise<PrintProfile | undefined> => {
    try {
      const list = await client.fetchQuery<PrintProfile[]>({
        queryKey: ["print_profiles_list"],
        queryFn: () => callCommand<PrintProfile[]>("print_profiles_list"),
        staleTime: LIST_STALE_MS,
      });
      return list[0];
    } catch {
      return undefined;
    }
  };

  // The core copies the file the run wrote: the view URL of a large result
  // serves a shrunken preview.
  const save = async () => {
    if (!result || saving) return;
    setSaving(true);
    try {
      const copy = await callCommand<FileHandleInfo>("bgremove_save", { req: { handleId: result.id } });
      setSaved(copy);
      void client.invalidateQueries({ queryKey: ["library_query"] });
    } catch (e) {
      toastStore.getState().push({ kind: "error", text: describeAppError(toAppError(e)).text });
    } finally {
      setSaving(false);
    }
  };

  const out = outputOf(saving, saved, image, result, !!refusal);
  const co = ct.output;
  let outputState: OutputState;
  switch (out.kind) {
    case "saving":
      outputState = { kind: "running", label: co.saving, progress: null };
      break;
    case "saved":
      outputState = {
        kind: "done",
        message: out.message,
        parts: out.parts,
        announce: out.announce,
        actions: (
          <>
            <Button
              onClick={() => {
                if (!saved) return;
                dropStore.getState().push([saved]);
                navigate("/druck");
              }}
            >
              {co.openPrint}
            </Button>
            <Button
              onClick={() =>
                saved &&
                void callCommand("app_reveal", { req: { target: { kind: "fileHandle", handleId: saved.id } } }).catch(
                  () => undefined,
                )
              }
            >
              {co.reveal}
            </Button>
          </>
        ),
      };
      break;
    case "ready":
      outputState = {
        kind: "ready",
        label: co.label,
        onRun: () => (removed === "part" ? void save() : setConfirmSave(true)),
      };
      break;
    case "needRun":
      outputState = { kind: "blocked", label: co.label, reason: co.needRun, onJump: () => void run() };
      break;
    case "needOther":
      outputState = { kind: "blocked", label: co.label, reason: co.needOther, onJump: () => void pickFile() };
      break;
    default:
      outputState = { kind: "blocked", label: co.label, reason: co.needImage, onJump: () => void pickFile() };
  }
  const summary = [
    { label: ct.file.format, value: ct.file.formatValue },
    {
      label: ct.file.size,
      value: report ? measureValues(report, share, removed).size : ct.file.sizePending,
    },
  ];

  const cssGarment = { "--cmp-garment": garment?.hex ?? "var(--c-ink)" } as CSSProperties;
  const preview =
    image?.url ? (
      <div className="co-preview" style={cssGarment}>
        <CompareView beforeUrl={image.url} afterUrl={result?.url ?? null} backdrop={backdrop} alt={image.name} />
        <div className="co-backdrops">
          <Segmented
            label={ct.background.label}
            value={backdrop}
            onChange={(v) => setBackdrop(v as Backdrop)}
            options={[
              { value: "checker", label: ct.background.checker },
              { value: "garment", label: ct.background.garment },
              { value: "paper", label: ct.background.paper },
              { value: "ink", label: ct.background.ink },
            ]}
          />
        </div>
      </div>
    ) : (
      <div className="co-empty" data-testid="cutout-empty">
        <h2 className="t-section">{ct.empty.drop}</h2>
        <p className="t-read">{ct.empty.local}</p>
        <Button variant="primary" combo="mod+o" onClick={() => void pickFile()}>
          {ct.empty.choose}
        </Button>
      </div>
    );

  const running = stage !== null;
  const measured = report ? measureValues(report, share, removed) : null;
  let modelNotice = null;
  if (method === "model" && !model?.installed) {
    modelNotice = status.data?.modelFeature ? (
      <Notice
        kind="info"
        title={ct.method.modelNeeds(model ? formatBytes(model.size) : "")}
        text={model?.notice ?? undefined}
        actions={
          model ? (
            <Button
              variant="primary"
              onClick={() => useInstallDialogStore.getState().open({ programId: model.id, modelId: model.id })}
            >
              {ct.method.modelLoad}
            </Button>
          ) : undefined
        }
      />
    ) : (
      <Notice kind="warn" title={ct.method.noModels} text={model?.notice ?? undefined} />
    );
  }

  const cr = ct.removed;
  // Its advice is about the colour key's settings, shown only beside them.
  const removedNotice =
    result && removed !== "part" && method === "colorKey" ? (
      <Notice
        kind="warn"
        title={removed === "all" ? cr.allTitle : cr.noneTitle}
        text={removed === "all" ? cr.allText : cr.noneText}
      />
    ) : null;

  let errorNotice = null;
  if (runError) {
    if (runError.kind === "imageTooLarge") {
      errorNotice = <Notice kind="error" title={ct.errors.tooLarge(runError.widthPx, runError.heightPx)} />;
    } else {
      const d = describeAppError(runError);
      errorNotice = <Notice kind="error" title={d.title} text={d.text} />;
    }
  }

  const inspector = (
    <>
      <section className="co-section" aria-labelledby="co-method-h">
        <h3 id="co-method-h" className="t-section">
          {ct.method.title}
        </h3>
        <Segmented
          label={ct.method.label}
          value={method}
          onChange={(v) => setMethod(v as CutoutMethodKind)}
          options={[
            { value: "colorKey", label: ct.method.colorKey },
            { value: "model", label: ct.method.model },
          ]}
        />
        <p className="t-mute">
          {method === "colorKey"
            ? ct.method.colorKeyHelp
            : status.data?.modelFeature
              ? ct.method.modelHelp
              : ct.method.modelHelpNoModels}
        </p>
        {method === "colorKey" ? (
          <>
            <div className="co-field">
              <span className="t-label">
                {ct.method.tolerance} · {ct.method.toleranceValue(tolerance)}
              </span>
              <Slider
                label={ct.method.tolerance}
                min={0}
                max={100}
                step={1}
                value={tolerance}
                valueText={ct.method.toleranceValue(tolerance)}
                onChange={setTolerance}
              />
            </div>
            <SelectField
              label={ct.method.sample}
              value={sample}
              onChange={(v) => setSample(v as ColorKeySample)}
              options={[
                { value: "corners", label: ct.method.corners },
                { value: "border", label: ct.method.border },
              ]}
            />
          </>
        ) : (
          <>
            {modelNotice}
            <Checkbox checked={refineEdges} onChange={setRefineEdges} disabled={!modelRuns} describedBy="co-refine-help">
              {ct.method.refine}
            </Checkbox>
            <p id="co-refine-help" className="t-mute">
              {ct.method.refineHelp}
            </p>
          </>
        )}
        {refusal ? (
          <div data-testid="cutout-refused">
            <Notice kind="warn" title={refusal} />
          </div>
        ) : (
          <Button
            variant={result ? "default" : "primary"}
            disabled={!runnable}
            onClick={() => void run()}
            data-testid="cutout-run"
          >
            {runButtonText(stage, !!result)}
          </Button>
        )}
        {running && (
          <p className="t-mute" aria-live="polite" data-testid="cutout-stage">
            {stageText(stage)}
          </p>
        )}
        {removedNotice}
        {errorNotice}
      </section>
      <section className="co-section" aria-labelledby="co-measure-h">
        <h3 id="co-measure-h" className="t-section">
          {ct.measure.title}
        </h3>
        {measured ? (
          <>
            <MeasureLine
              stacked
              label={ct.measure.title}
              items={[
                { label: ct.measure.semi, value: measured.semi },
                { label: ct.measure.softEdge, value: measured.softEdge },
                { label: ct.measure.size, value: measured.size },
              ]}
            />
            {removed === "part" && (
              <>
                <p>{measured.overLimit ? ct.measure.overLimit(formatPercent(share, 1)) : ct.measure.clean}</p>
                {result && <p className="t-mute">{ct.measure.doneHint}</p>}
              </>
            )}
          </>
        ) : (
          <p className="t-mute">{ct.measure.nothing}</p>
        )}
        {brandProblem && <Notice kind="warn" title={brandProblem} text={ct.measure.withoutGarment} />}
      </section>
      {garments.length > 0 && backdrop === "garment" && garment && (
        <section className="co-section">
          <SelectField
            label={ct.background.garmentSelect}
            value={garment.id}
            onChange={setGarmentId}
            options={garments.map((g) => ({ value: g.id, label: g.name }))}
          />
        </section>
      )}
    </>
  );

  return (
    <>
      <BenchFrame
        title={ct.title}
        context={image ? image.name : undefined}
        preview={preview}
        inspector={inspector}
        surround={surroundWord(ui?.surround, theme)}
        output={<OutputBar target={co.target} summary={summary} state={outputState} />}
      />
      <Dialog
        open={confirmSave}
        title={removed === "all" ? cr.confirmAllTitle : cr.confirmNoneTitle}
        onClose={() => setConfirmSave(false)}
        testId="cutout-confirm-save"
        footer={
          <>
            <Button onClick={() => setConfirmSave(false)}>{texts.common.cancel}</Button>
            <Button
              variant="primary"
              onClick={() => {
                setConfirmSave(false);
                void save();
              }}
            >
              {cr.confirmSave}
            </Button>
          </>
        }
      >
        <p className="t-read">{removed === "all" ? cr.confirmAllText : cr.confirmNoneText}</p>
      </Dialog>
    </>
  );
}
