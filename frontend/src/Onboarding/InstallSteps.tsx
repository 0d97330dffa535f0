// Steps 3 to 5: review and consent, the downloads, the setup results.
import { Fragment, useState } from "react";
import { Button } from "../controls/Button";
import { FitText } from "../controls/FitText";
import { Checkbox } from "../controls/Form";
import { Notice, ProgressBar, StatusWord } from "../controls/Status";
import type { StatusKind } from "../controls/icons";
import { describeAppError } from "../ipc/errors";
import { formatBytes, formatMegabytes, shortHash } from "../text/format";
import { texts } from "../text/texts";
import { batchOutcome, batchSettled, percentText, setupLine, type BatchItem, type SetupLine } from "./logic";

const t = texts.onboarding;

export function ReviewStep({
  items,
  previewing,
  applySetup,
  onApplySetup,
}: {
  items: BatchItem[];
  previewing: boolean;
  applySetup: boolean;
  onApplySetup: (v: boolean) => void;
}) {
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const toggle = (id: string) =>
    setOpen((s) => {
      const n = new Set(s);
      if (n.has(id)) n.delete(id);
      else n.add(id);
      return n;
    });
  const allAnswered = items.every((i) => i.plan || i.planError);
  return (
    <>
      <p className="t-read">{t.step3.help}</p>
      {previewing && !allAnswered && (
        <p role="status" className="t-mute">
          {t.step3.previewing}
        </p>
      )}
      <table className="onb-table" data-testid="onb-plans">
        <thead>
          <tr>
            {t.step3.columns.map((c) => (
              <th key={c}>{c}</th>
            ))}
            <th />
          </tr>
        </thead>
        <tbody>
          {items.map((i) => {
            const p = i.plan;
            if (!p) {
              return (
                <tr key={i.programId}>
                  <td>{i.name}</td>
                  <td colSpan={6} className="t-mute">
                    {i.planError ? t.step3.noPlan(i.name) : t.step3.checking}
                  </td>
                </tr>
              );
            }
            const expanded = open.has(i.programId);
            return (
              <Fragment key={i.programId}>
                <tr>
                  <td>{i.name}</td>
                  <td className="t-data">{p.source.host}</td>
                  <td className="t-data">{p.version}</td>
                  <td className="t-data">{formatBytes(p.artifact.size)}</td>
                  <td className="t-data">{p.license.spdx}</td>
                  <td className="t-data">{shortHash(p.artifact.sha256)}</td>
                  <td>
                    <Button small variant="text" aria-expanded={expanded} onClick={() => toggle(i.programId)}>
                      {expanded ? t.step3.less : t.step3.details}
                    </Button>
                  </td>
                </tr>
                {expanded && (
                  <tr>
                    <td colSpan={7} className="t-data onb-detail">
                      {p.target.dir} · {p.artifact.sha256}
                    </td>
                  </tr>
                )}
              </Fragment>
            );
          })}
        </tbody>
      </table>
      <Checkbox checked={applySetup} onChange={onApplySetup}>
        {t.step3.applySetup}
      </Checkbox>
    </>
  );
}

const stateWord: Record<BatchItem["state"], [StatusKind, string]> = {
  done: ["ok", t.step4.states.done],
  failed: ["error", t.step4.states.failed],
  running: ["plain", t.step4.states.running],
  cancelled: ["open", t.step4.states.cancelled],
  pending: ["open", t.step4.states.pending],
};

function mutedText(i: BatchItem): string {
  if (i.state === "running") {
    // A followed job tells its share, not its bytes.
    const loaded = i.following ? t.step4.unknown : formatMegabytes(i.downloaded);
    return `${loaded} / ${i.plan ? formatBytes(i.plan.artifact.size) : t.step4.unknown}`;
  }
  // The status word beside it already says "gescheitert".
  if (i.state === "failed") return t.step4.notLoaded;
  return t.step4.states[i.state];
}

export function DownloadsStep({ items }: { items: BatchItem[] }) {
  const settled = batchSettled(items);
  const shown = items.filter((i) => i.plan);
  return (
    <>
      {/* Once every download has ended nothing runs in the background any more. */}
      {!settled && <p className="t-read">{t.step4.help}</p>}
      <ul className="onb-rows" data-testid="onb-downloads">
        {shown.map((i) => {
          const pct = percentText(i.progress);
          const [kind, word] = stateWord[i.state];
          return (
            <li key={i.programId} className="onb-row">
              <FitText text={i.name} size={30} minSize={16} maxSize={36} />
              {i.state === "running" && (
                <ProgressBar
                  thin
                  value={i.progress ?? 0}
                  label={t.step4.progressLabel(i.name)}
                  valueText={pct === null ? t.step4.unknown : t.step4.percent(pct)}
                />
              )}
              {i.state === "running" && (
                <span className="t-data" data-testid="onb-percent">
                  {pct === null ? t.step4.unknown : t.step4.percent(pct)}
                </span>
              )}
              <span className="t-mute t-data">{mutedText(i)}</span>
              <StatusWord kind={kind}>{word}</StatusWord>
            </li>
          );
        })}
      </ul>
      {items
        .filter((i) => i.state === "failed")
        .map((i) => (
          <Notice key={i.programId} kind="warn" title={t.step4.failed(i.name)} text={i.error ? describeAppError(i.error).text : undefined} />
        ))}
      {settled && <Outcome items={items} />}
    </>
  );
}

function Outcome({ items }: { items: BatchItem[] }) {
  const outcome = batchOutcome(items);
  const [kind, word]: [StatusKind, string] =
    outcome.kind === "all"
      ? ["ok", t.step4.allDone]
      : outcome.kind === "none"
        ? ["error", t.step4.noneDone]
        : ["warn", t.step4.someDone(outcome.loaded, outcome.total)];
  return (
    <p data-testid="onb-outcome">
      <StatusWord kind={kind}>{word}</StatusWord>
    </p>
  );
}

// What each line says beside the program: [muted text, status kind, status word].
function setupShown(i: BatchItem): [string, StatusKind, string] {
  const line: SetupLine = setupLine(i);
  switch (line) {
    case "done":
      return [t.step5.applied(i.setupCount), "ok", t.step5.current];
    case "needsYou":
      return [t.step5.needsYou, "warn", t.step5.needsYou];
    case "running":
      return [t.step5.running, "plain", t.step5.runningWord];
    case "installFailed":
      return [t.step5.installFailed, "error", t.step5.failed];
    case "installCancelled":
      return [t.step5.installCancelled, "open", t.step5.cancelled];
    case "off":
      return [t.step5.off, "open", t.step5.skipped];
    case "waiting":
      return [t.step5.waiting, "open", t.step5.waitingWord];
  }
}

export function SetupStep({ items, onToProgram }: { items: BatchItem[]; onToProgram: (id: string) => void }) {
  const shown = items.filter((i) => i.plan);
  return (
    <>
      <p className="t-read">{t.step5.help}</p>
      {shown.length === 0 ? (
        <p className="t-mute">{t.step5.empty}</p>
      ) : (
        <ul className="onb-rows">
          {shown.map((i) => {
            const [text, kind, word] = setupShown(i);
            return (
              <li key={i.programId} className="onb-row">
                <FitText text={i.name} size={30} minSize={16} maxSize={36} />
                <span className="t-mute">{text}</span>
                <StatusWord kind={kind}>{word}</StatusWord>
                {i.setup === "needsYou" && (
                  <Button small onClick={() => onToProgram(i.programId)}>
                    {t.step5.toProgram}
                  </Button>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </>
  );
}
