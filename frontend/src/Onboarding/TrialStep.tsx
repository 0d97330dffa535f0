// Step 6: the first sample analysed against the first print profile.
import { Notice, VerdictBlock } from "../controls/Status";
import type { StatusKind } from "../controls/icons";
import { useCommandQuery } from "../ipc/query";
import { brandGarmentProblem } from "../ipc/brandError";
import { describeAppError } from "../ipc/errors";
import type { FileHandleInfo } from "../ipc/types";
import type { BrandLite, PrintProfile, PrintReport } from "../PrintCheck/types";
import { DEFAULT_EXPORT_OPTIONS, plannedFixes } from "../PrintCheck/exportLogic";
import { buildPrintChecks, markPlannedFixes, summarizeChecks, verdictWord } from "../PrintCheck/rules";
import { texts } from "../text/texts";

const t = texts.onboarding.step6;
const TRIAL_GARMENT = "schwarz";
const KIND: Record<"ok" | "warning" | "unchecked" | "error", StatusKind> = {
  ok: "ok",
  warning: "warn",
  unchecked: "warn",
  error: "error",
};

export interface SampleFile {
  id: string;
  title: string;
  description: string;
  handle: FileHandleInfo;
}

export function TrialStep({ sample, profile }: { sample: SampleFile | null; profile: PrintProfile | null }) {
  // The sample is checked on black; a brand kit that does not read, or has no
  // black, leaves the check without a garment colour instead of failing it.
  const brand = useCommandQuery<BrandLite>("brand_get", undefined, { retry: false });
  const brandSettled = brand.isError || !!brand.data;
  const brandProblem = brandGarmentProblem(brand.error, brand.data, TRIAL_GARMENT);
  const garmentColorId = brand.data && !brandProblem ? TRIAL_GARMENT : undefined;
  const report = useCommandQuery<PrintReport>(
    "printcheck_analyze",
    { req: { handleId: sample?.handle.id, profileId: profile?.id, garmentColorId } },
    { enabled: !!sample && !!profile && brandSettled, retry: false },
  );
  // Counted as the print check counts on opening: what the export's default
  // options already fix is no longer a hint there, so it is none here either.
  const found = report.data && profile ? buildPrintChecks(report.data, profile, brand.data?.garmentColors) : null;
  const rows = found ? markPlannedFixes(found, plannedFixes(DEFAULT_EXPORT_OPTIONS)) : null;
  const summary = rows ? summarizeChecks(rows) : null;
  const word = summary ? verdictWord(summary) : null;
  const n = summary ? summary.warnings + summary.errors : 0;
  const fixed = found && rows ? rows.filter((r, k) => r.state === "info" && found[k]!.state !== "info").length : 0;
  return (
    <>
      <p className="t-read">{t.help}</p>
      <div className="onb-sample">
        {sample?.handle.url && <img src={sample.handle.url} alt={t.alt} />}
      </div>
      {brandProblem && <Notice kind="warn" title={brandProblem} text={texts.print.garment.withoutGarment} />}
      {summary && word ? (
        <VerdictBlock kind={KIND[word]} verdict={t.verdicts[word]} count={t.count(n, summary.unchecked)} />
      ) : report.isError ? (
        <Notice kind="error" title={t.failed} text={describeAppError(report.error).text} />
      ) : (
        <p role="status" className="t-mute">
          {t.checking}
        </p>
      )}
      {fixed > 0 && (
        <p className="t-read" data-testid="onb-fixed">
          {t.fixedOnExport(fixed)}
        </p>
      )}
      <ol className="onb-explain">
        {t.explain.map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ol>
    </>
  );
}
