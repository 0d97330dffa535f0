import type { ReactNode } from "react";
import { clamp } from "../text/format";
import { StatusIcon, type StatusKind } from "./icons";

export function StatusWord({ kind, children, fg }: { kind: StatusKind; children: ReactNode; fg?: boolean }) {
  return (
    <span className={`status-word status-${kind}${fg ? " status-fg" : ""}`}>
      <StatusIcon kind={kind} />
      <strong>{children}</strong>
    </span>
  );
}

export function VerdictBlock({ kind, verdict, count }: { kind: StatusKind; verdict: ReactNode; count?: ReactNode }) {
  return (
    <div className={`verdict verdict-${kind}`} role="status">
      <StatusIcon kind={kind} size={28} />
      <div>
        <div className="t-verdict">{verdict}</div>
        {count !== undefined && <div className="verdict-count t-data">{count}</div>}
      </div>
    </div>
  );
}

export function Notice({
  kind,
  title,
  text,
  actions,
  role,
}: {
  kind: "error" | "warn" | "ok" | "info";
  title: ReactNode;
  text?: ReactNode;
  actions?: ReactNode;
  role?: string;
}) {
  const r = role ?? (kind === "error" ? "alert" : undefined);
  return (
    <div className={`notice notice-${kind}`} role={r}>
      <StatusIcon kind={kind} size={20} />
      <div className="notice-body">
        <p className="notice-title t-strong">{title}</p>
        {text !== undefined && <p className="notice-text">{text}</p>}
        {actions !== undefined && <div className="notice-actions">{actions}</div>}
      </div>
    </div>
  );
}

export function EmptyState({ title, text, actions }: { title?: ReactNode; text: ReactNode; actions?: ReactNode }) {
  return (
    <div className="empty-state">
      {title !== undefined && <h2 className="t-section">{title}</h2>}
      <p className="t-read">{text}</p>
      {actions !== undefined && <div className="empty-actions">{actions}</div>}
    </div>
  );
}

export function ProgressBar({
  value,
  label,
  valueText,
  thin,
}: {
  value: number;
  label: string;
  valueText?: string;
  thin?: boolean;
}) {
  const v = clamp(Number.isFinite(value) ? value : 0, 0, 1);
  const pct = Math.round(v * 100);
  return (
    <div
      className={`progress${thin ? " progress-thin" : ""}`}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={pct}
      aria-valuetext={valueText}
    >
      <div className="progress-fill" style={{ width: `${v * 100}%` }} />
    </div>
  );
}

export interface FactRow {
  label: ReactNode;
  value: ReactNode;
  sub?: ReactNode;
  id?: string;
}

export function Facts({ rows }: { rows: FactRow[] }) {
  return (
    <dl className="facts">
      {rows.map((r, i) => (
        <div className="facts-row" key={i}>
          <dt className="t-label">{r.label}</dt>
          <dd id={r.id}>
            <span className="t-data">{r.value}</span>
            {r.sub !== undefined && <span className="facts-sub t-mute">{r.sub}</span>}
          </dd>
        </div>
      ))}
    </dl>
  );
}

export interface MeasureItem {
  label: ReactNode;
  value: ReactNode;
  newLine?: boolean;
}

export function MeasureLine({
  items,
  plain,
  stacked,
  label,
  title,
}: {
  items: MeasureItem[];
  plain?: boolean;
  stacked?: boolean;
  label?: string;
  // The whole line as tooltip, where a narrow place cuts it.
  title?: string;
}) {
  const cls = ["measure-line", stacked && "measure-stacked", plain && "measure-plain"].filter(Boolean).join(" ");
  return (
    <div className={cls} role={label ? "group" : undefined} aria-label={label} title={title}>
      {items.map((it, i) => (
        <span key={i} className={`measure-item${it.newLine ? " measure-break" : ""}`}>
          {i > 0 && !it.newLine && !stacked && (
            <span className="measure-dot" aria-hidden="true">
              ·
            </span>
          )}
          {!plain && <span className="t-label">{it.label}</span>}
          <span className="t-data">{it.value}</span>
        </span>
      ))}
    </div>
  );
}
