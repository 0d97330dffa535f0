// Step 6: the first sample analysed against the first print profile.
import { VerdictBlock } from "../controls/Status";
import type { StatusKind } from "../controls/icons";
import { useCommandQuery } from "../ipc/query";
import type { FileHandleInfo } from "../ipc/types";
import type { PrintProfile, PrintReport } from "../PrintCheck/types";
import { buildPrintChecks, summarizeChecks } from "../PrintCheck/rules";
import { texts } from "../text/texts";

const t = texts.onboarding.step6;
const KIND: Record<"ok" | "warning" | "error", StatusKind> = { ok: "ok", warning: "warn", error: "error" };

export interface SampleFile {
  id: string;
  title: string;
  description: string;
  handle: FileHandleInfo;
}

export function TrialStep({ sample, profile }: { sample: SampleFile | null; profile: PrintProfile | null }) {
  const report = useCommandQuery<PrintReport>(
    "printcheck_analyze",
    { req: { handleId: sample?.handle.id, profileId: profile?.id, garmentColorId: "schwarz" } },
    { enabled: !!sample && !!profile, retry: false },
  );
  const summary = report.data && profile ? summarizeChecks(buildPrintChecks(report.data, profile)) : null;
  const n = summary ? summary.warnings + summary.errors : 0;
  return (
    <>
      <p className="t-read">{t.help}</p>
      <div className="onb-sample">
        {sample?.handle.url && <img src={sample.handle.url} alt={t.alt} />}
      </div>
      {summary ? (
        <VerdictBlock
          kind={KIND[summary.verdict]}
          verdict={t.verdicts[summary.verdict]}
          count={t.count(t.verdicts[summary.verdict], n)}
        />
      ) : (
        <p role="status" className="t-mute">
          {t.checking}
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
