import { useEffect, useRef, type ReactNode } from "react";
import { texts } from "../text/texts";
import { splitFileName } from "../text/format";
import { outputActionStore } from "../stores/stores";
import { useBreakpoint } from "../appearance/ui";
import { Button } from "./Button";
import { MeasureLine, type MeasureItem } from "./Status";

export type OutputState =
  | { kind: "ready"; label: string; onRun: () => void }
  | {
      kind: "blocked";
      label: string;
      reason: string;
      onJump: () => void;
      onForce?: () => void;
      forceLabel?: string;
    }
  | { kind: "running"; label: string; progress: number | null; onCancel?: () => void }
  | {
      kind: "done";
      message: string;
      // The message in parts when it names a saved file (see pathMessage).
      parts?: MessageParts;
      // A remark on the result that the user must not miss, shown whole.
      note?: string;
      actions?: ReactNode;
      announce: string;
      onRun?: () => void;
    }
  | { kind: "error"; message: string; actions?: ReactNode; announce: string };

export const RUN_COMBO = "mod+enter";

// A message that ends in a file's path, in the parts the bar lays out: when
// the bar is narrow the folder between the words and the file's name is cut,
// and the name only when it alone is too long.
export interface MessageParts {
  lead: string;
  cut: string;
  keep: string;
}

export function pathMessage(text: (path: string) => string, path: string): { message: string; parts: MessageParts } {
  const { folder, name } = splitFileName(path);
  return { message: text(path), parts: { lead: text(""), cut: folder, keep: name } };
}

// What the live region says: at most one update per ten percent while running.
export function outputAnnouncement(state: OutputState): string {
  switch (state.kind) {
    case "done":
    case "error":
      return state.announce;
    case "running":
      if (state.progress === null || !Number.isFinite(state.progress)) return "";
      return `${state.label}: ${Math.floor(Math.min(1, Math.max(0, state.progress)) * 10) * 10} %`;
    default:
      return "";
  }
}

function RunIndicator({ label, progress }: { label: string; progress: number | null }) {
  const known = progress !== null && Number.isFinite(progress);
  const pct = known ? Math.round(Math.min(1, Math.max(0, progress!)) * 100) : 0;
  const text = known ? `${label} ${pct} %` : `${label} ${texts.common.working}`;
  return (
    <div
      className="run-indicator"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={known ? pct : undefined}
    >
      <span className="run-text t-data">{text}</span>
      <span className="run-fill" style={{ clipPath: `inset(0 ${100 - pct}% 0 0)` }} aria-hidden="true">
        <span className="run-text t-data">{text}</span>
      </span>
    </div>
  );
}

export interface OutputBarProps {
  target?: ReactNode;
  summary?: MeasureItem[];
  state: OutputState;
  secondary?: ReactNode;
}

export function OutputBar({ target, summary, state, secondary }: OutputBarProps) {
  const current = useRef(state);
  current.current = state;
  const narrow = useBreakpoint() === "narrow";

  useEffect(() => {
    outputActionStore.getState().set(() => {
      const s = current.current;
      if (s.kind === "ready") s.onRun();
      else if (s.kind === "blocked") s.onJump();
      else if (s.kind === "done") s.onRun?.();
    });
    return () => outputActionStore.getState().set(null);
  }, []);

  const showSummary = summary && summary.length > 0 && !(narrow && state.kind === "blocked");
  return (
    <section
      className="output-bar"
      data-region="output"
      tabIndex={-1}
      aria-label={texts.common.region.output}
      data-state={state.kind}
    >
      <span className="t-label output-label">{texts.common.labels.output}</span>
      <div className="output-info">
        {target !== undefined && (
          <div className="output-target t-strong t-trunc" title={typeof target === "string" ? target : undefined}>
            {target}
          </div>
        )}
        {showSummary && <MeasureLine items={summary} plain title={summary.map((it) => it.value).join(" · ")} />}
        {state.kind === "done" && state.note && (
          <p className="output-note t-data" role="note">
            {state.note}
          </p>
        )}
      </div>
      <div className="output-actions">
        {secondary}
        {state.kind === "ready" && (
          <Button variant="action" combo={RUN_COMBO} onClick={state.onRun}>
            {state.label}
          </Button>
        )}
        {state.kind === "blocked" && (
          <>
            <span className="output-reason t-mute t-trunc" title={state.reason}>
              {state.reason}
            </span>
            {state.onForce && (
              <Button variant="text" onClick={state.onForce}>
                {state.forceLabel ?? texts.common.retry}
              </Button>
            )}
            <Button variant="action" combo={RUN_COMBO} softDisabled onClick={state.onJump}>
              {state.label}
            </Button>
          </>
        )}
        {state.kind === "running" && (
          <>
            {state.onCancel && (
              <Button variant="text" onClick={state.onCancel}>
                {texts.common.cancel}
              </Button>
            )}
            <RunIndicator label={state.label} progress={state.progress} />
          </>
        )}
        {(state.kind === "done" || state.kind === "error") && (
          <>
            {state.kind === "done" && state.parts ? (
              <span className="output-message output-message-split t-data selectable" title={state.message}>
                <span className="output-message-lead">{state.parts.lead}</span>
                <span className="output-message-cut">{state.parts.cut}</span>
                <span className="output-message-keep">{state.parts.keep}</span>
              </span>
            ) : (
              <span className="output-message t-data selectable" title={state.message}>
                {state.message}
              </span>
            )}
            {state.actions}
          </>
        )}
      </div>
      <div className="visually-hidden" aria-live="polite" aria-atomic="true">
        {outputAnnouncement(state)}
      </div>
    </section>
  );
}
