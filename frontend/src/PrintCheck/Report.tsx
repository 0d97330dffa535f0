// The report list: check rows by state, each opening to its findings.
import { useState } from "react";
import { texts } from "../text/texts";
import { NONE } from "../text/format";
import { Button } from "../controls/Button";
import { StatusWord } from "../controls/Status";
import { Glyph, StatusIcon, icons, type StatusKind } from "../controls/icons";
import { findingText, sortChecks, type CheckGroup, type CheckRow, type CheckState } from "./rules";
import type { Finding, FixKind, PrintProfile } from "./types";

const pr = texts.print.report;

const GLYPH: Record<CheckState, StatusKind> = { error: "error", warning: "warn", info: "info", ok: "ok", open: "open" };

export const checkHeadId = (id: CheckGroup) => `print-check-${id}`;

function Row({
  row,
  open,
  onToggle,
  planned,
  onFix,
  sourceUrl,
}: {
  row: CheckRow;
  open: boolean;
  onToggle: () => void;
  planned: ReadonlySet<FixKind>;
  onFix: (f: Finding) => void;
  sourceUrl: string | null;
}) {
  const tone = row.state === "error" ? "pc-tone-error" : row.state === "warning" ? "pc-tone-warn" : "pc-tone-mute";
  return (
    <li className={`pc-check pc-check-${row.state}`} data-testid={`check-${row.id}`} data-state={row.state}>
      <button
        type="button"
        id={checkHeadId(row.id)}
        className="pc-check-head"
        aria-expanded={open}
        aria-controls={`${checkHeadId(row.id)}-body`}
        onClick={onToggle}
      >
        <span className={tone}>
          <StatusIcon kind={GLYPH[row.state]} />
        </span>
        <span className="visually-hidden">{pr.severity[row.state]}</span>
        <span className={row.state === "ok" ? "pc-check-title t-mute" : "pc-check-title t-strong"}>{row.title}</span>
        <span className={`pc-chevron${open ? " is-open" : ""}`} aria-hidden="true">
          <Glyph icon={icons.caret} />
        </span>
        <span className="pc-check-measured t-data">
          {row.state === "open" ? pr.notChecked : row.measured}
          <span className="t-mute"> ({row.limit})</span>
        </span>
      </button>
      {open && (
        <div className="pc-check-body" id={`${checkHeadId(row.id)}-body`}>
          {row.notCheckedWhy && <p>{row.notCheckedWhy}</p>}
          {row.refusal && (
            <div className="pc-finding" data-testid="export-refusal">
              <p className="t-strong">{pr.exportRefused}</p>
              <p>{row.refusal}</p>
            </div>
          )}
          {row.findings.length === 0 && !row.notCheckedWhy && !row.refusal && <p className="t-mute">{pr.severity.ok}</p>}
          {row.findings.map((f, i) => {
            const t = findingText(f);
            return (
              <div className="pc-finding" key={i} data-testid="finding">
                <p className="t-strong">{t.title}</p>
                <p>{t.detail}</p>
                {f.fix &&
                  (planned.has(f.fix) ? (
                    <StatusWord kind="ok">{pr.fixed}</StatusWord>
                  ) : (
                    <Button small onClick={() => onFix(f)}>
                      {pr.fix}
                    </Button>
                  ))}
              </div>
            );
          })}
          {sourceUrl && (
            <p className="t-mute">
              {pr.source}: <span className="selectable t-data">{sourceUrl}</span>
            </p>
          )}
        </div>
      )}
    </li>
  );
}

export function Report({
  rows,
  loading,
  expanded,
  onExpand,
  planned,
  onFix,
  profile,
}: {
  rows: readonly CheckRow[];
  loading: boolean;
  expanded: CheckGroup | null;
  onExpand: (id: CheckGroup | null) => void;
  planned: ReadonlySet<FixKind>;
  onFix: (f: Finding) => void;
  profile: PrintProfile;
}) {
  // Whether the satisfied rows are shown survives new reports.
  const [showOk, setShowOk] = useState(false);
  const sourceUrl = profile.source.urls[0] ?? null;
  const row = (r: CheckRow) => (
    <Row
      key={r.id}
      row={r}
      open={expanded === r.id}
      onToggle={() => onExpand(expanded === r.id ? null : r.id)}
      planned={planned}
      onFix={onFix}
      sourceUrl={sourceUrl}
    />
  );
  if (loading) {
    return (
      <ul className="pc-checks" aria-hidden="true" data-testid="report-loading">
        {Array.from({ length: 6 }, (_, i) => (
          <li key={i} className="pc-check pc-check-placeholder">
            <span className="t-data t-mute">{NONE}</span>
          </li>
        ))}
      </ul>
    );
  }
  const sorted = sortChecks(rows);
  const open = sorted.filter((r) => r.state !== "ok");
  const ok = sorted.filter((r) => r.state === "ok");
  return (
    <>
      <ul className="pc-checks" data-testid="report">
        {open.map(row)}
      </ul>
      {ok.length > 0 && (
        <>
          <button
            type="button"
            className="btn btn-text pc-ok-toggle"
            aria-expanded={showOk}
            onClick={() => setShowOk(!showOk)}
          >
            <span className={`pc-chevron${showOk ? " is-open" : ""}`} aria-hidden="true">
              <Glyph icon={icons.caret} />
            </span>
            {pr.satisfied(ok.length)}
          </button>
          {showOk && (
            <ul className="pc-checks" data-testid="report-ok">
              {ok.map(row)}
            </ul>
          )}
        </>
      )}
    </>
  );
}
