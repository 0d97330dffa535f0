// The export settings block of the inspector and the dialog for exporting anyway.
import { texts } from "../text/texts";
import { formatDecimal } from "../text/format";
import { Button } from "../controls/Button";
import { Dialog } from "../controls/Dialog";
import { Checkbox, Field, Segmented, SelectField, type SelectOption } from "../controls/Form";
import type { ProjectSummaryLite } from "../ipc/types";
import type { ExportDestination, PrintExportOptions, SemiTransparency } from "./types";

const pe = texts.print.export;

const PROJECT_PREFIX = "project:";

export function destinationValue(d: ExportDestination): string {
  return d.kind === "project" ? PROJECT_PREFIX + d.projectId : d.kind;
}

export function destinationOptions(projects: readonly ProjectSummaryLite[]): SelectOption[] {
  return [
    ...projects.slice(0, 8).map((p) => ({ value: PROJECT_PREFIX + p.id, label: pe.destProject(p.name) })),
    { value: "library", label: pe.destLibrary },
    { value: "besideSource", label: pe.destBeside },
    { value: "dialog", label: pe.destDialog },
  ];
}

export function destinationOf(value: string): ExportDestination {
  if (value.startsWith(PROJECT_PREFIX)) return { kind: "project", projectId: value.slice(PROJECT_PREFIX.length) };
  if (value === "library" || value === "besideSource") return { kind: value };
  return { kind: "dialog" };
}

export function ExportSection({
  options,
  onOptions,
  projects,
  onProject,
  plannedWidthMm,
}: {
  // The width the export is sent with (the page's, not a stale option).
  plannedWidthMm: number;
  options: PrintExportOptions;
  onOptions: (next: PrintExportOptions) => void;
  projects: readonly ProjectSummaryLite[];
  onProject: (id: string) => void;
}) {
  const set = (patch: Partial<PrintExportOptions>) => onOptions({ ...options, ...patch });
  const setFix = (patch: Partial<PrintExportOptions["fixes"]>) => set({ fixes: { ...options.fixes, ...patch } });
  return (
    <details className="pc-section pc-export" data-testid="export-settings">
      <summary className="t-section">{pe.title}</summary>
      {/* The block's own grid: an open details element is no grid container in every engine. */}
      <div className="pc-export-body">
        <Field label={pe.mode} help={pe.modeHelp}>
          {() => (
            <Segmented
              label={pe.mode}
              value={options.mode}
              onChange={(v) => set({ mode: v as PrintExportOptions["mode"] })}
              options={[
                { value: "trimmed", label: pe.modeTrimmed },
                { value: "fullArea", label: pe.modeFull },
              ]}
            />
          )}
        </Field>
        <fieldset className="pc-fieldset">
          <legend className="t-label">{pe.fixes}</legend>
          <Checkbox checked={options.fixes.cleanGhostPixels} onChange={(v) => setFix({ cleanGhostPixels: v })}>
            {pe.cleanGhost}
          </Checkbox>
          <SelectField
            label={pe.semi}
            value={options.fixes.semiTransparency}
            onChange={(v) => setFix({ semiTransparency: v as SemiTransparency })}
            options={[
              { value: "keep", label: pe.semiOptions.keep },
              { value: "threshold", label: pe.semiOptions.threshold },
              { value: "blendWithGarment", label: pe.semiOptions.blendWithGarment },
              { value: "halftone", label: pe.semiOptions.halftone, disabled: true },
            ]}
          />
          <Checkbox checked={options.fixes.nearBlackToPureBlack} onChange={(v) => setFix({ nearBlackToPureBlack: v })}>
            {pe.nearBlack}
          </Checkbox>
        </fieldset>
        <Field label={pe.colorProfile}>
          {() => (
            <Segmented
              label={pe.colorProfile}
              value={options.colorProfile}
              onChange={(v) => set({ colorProfile: v as PrintExportOptions["colorProfile"] })}
              options={[
                { value: "adobeRgb", label: texts.print.values.colorProfile.adobeRgb },
                { value: "srgb", label: texts.print.values.colorProfile.srgb },
              ]}
            />
          )}
        </Field>
        <Checkbox checked={options.writePlacementJson} onChange={(v) => set({ writePlacementJson: v })}>
          {pe.placementJson}
        </Checkbox>
        <Checkbox checked={options.allowUpscale} onChange={(v) => set({ allowUpscale: v })}>
          {pe.upscale}
        </Checkbox>
        <SelectField
          label={pe.destination}
          value={destinationValue(options.destination)}
          onChange={(v) => {
            const d = destinationOf(v);
            if (d.kind === "project") onProject(d.projectId);
            set({ destination: d });
          }}
          options={destinationOptions(projects)}
        />
        <p className="t-mute" data-testid="export-width">
          {pe.plannedWidth(`${formatDecimal(plannedWidthMm, 0)} ${texts.common.unitMm}`)}
        </p>
      </div>
    </details>
  );
}

export function ForceDialog({
  open,
  errors,
  narrower = null,
  onClose,
  onConfirm,
}: {
  open: boolean;
  errors: number;
  // The width printed and the one planned, when the export prints narrower.
  narrower?: { printed: string; planned: string } | null;
  onClose: () => void;
  onConfirm: () => void;
}) {
  const pf = texts.print.force;
  return (
    <Dialog
      open={open}
      title={pf.title}
      onClose={onClose}
      testId="force-dialog"
      footer={
        <>
          <Button onClick={onClose}>{texts.common.cancel}</Button>
          <Button
            variant="danger"
            onClick={() => {
              onClose();
              onConfirm();
            }}
          >
            {pf.confirm}
          </Button>
        </>
      }
    >
      <p>{pf.text(errors)}</p>
      {narrower && <p data-testid="force-width">{pf.narrower(narrower.printed, narrower.planned)}</p>}
    </Dialog>
  );
}
