// The setup tab of a program: preview of the pack, conflict choices, apply, undo.
import { useRef, useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";
import { describeAppError, toAppError } from "../ipc/errors";
import { useCommandQuery } from "../ipc/query";
import { toastStore } from "../stores/stores";
import { texts } from "../text/texts";
import { ellipsizePath } from "../text/format";
import { Button, Tip } from "../controls/Button";
import { Checkbox, SelectField } from "../controls/Form";
import { OutputBar, RUN_COMBO, type OutputState } from "../controls/OutputBar";
import { EmptyState, Notice, StatusWord } from "../controls/Status";
import { installDialogStore } from "../install/store";
import { launchProgram } from "../Programs/rows";
import type { ProgramView } from "../Programs/types";
import { setupChannel } from "./applyDefault";
import {
  applyTotal,
  changedNothing,
  choicesFor,
  componentsToSend,
  doneAnnouncement,
  doneMessage,
  doneSummary,
  failureOf,
  lastPathPart,
  outputKind,
  outputSummary,
  planSummary,
  previewOf,
  resolutionsToSend,
  resolve,
  shownConflict,
  statusMark,
  toggleComponent,
  undoToast,
  type Choices,
  type LastApply,
  type Progress,
} from "./logic";
import type { ConflictChoice, PlanComponent, PlanConflict, SetupPlan, SetupRecord, SetupUndoResult } from "./types";
import "../styles/setup.css";

const t = texts.setup;
const TARGET_CHARS = 40;
const NO_CHOICES: Choices = { planId: null, selected: [], resolutions: {} };

export interface SetupTabView {
  body: ReactNode;
  output: ReactNode | null;
}

function ColorStrip({ colors }: { colors: string[] }) {
  return (
    <span className="setup-strip-line">
      <span className="setup-strip" role="img" aria-label={`${t.strip}, ${t.colors(colors.length)}`}>
        {colors.map((c, i) => (
          <span key={i} className="setup-cell" style={{ background: c }} title={c} />
        ))}
      </span>
      <span className="t-data">{t.colors(colors.length)}</span>
    </span>
  );
}

function ConflictChoiceRow({
  conflict,
  label,
  value,
  onChange,
}: {
  conflict: PlanConflict;
  label: string;
  value: ConflictChoice;
  onChange: (c: ConflictChoice) => void;
}) {
  const options: { value: ConflictChoice; label: string }[] = [
    { value: "overwrite", label: t.overwrite },
    { value: "keepBoth", label: t.keepBoth(conflict.keepBothName) },
    { value: "skip", label: t.skip },
  ];
  const hintId = `setup-hint-${conflict.conflictId}`;
  return (
    <tr className="setup-extra" data-testid={`setup-choice-${conflict.componentId}`}>
      <td />
      <td colSpan={4}>
        <fieldset className="setup-choice" aria-describedby={hintId}>
          <legend className="t-label">{t.choiceGroup(label)}</legend>
          {options.map((o) => (
            <label key={o.value} className="setup-radio">
              <input
                type="radio"
                name={`setup-choice-${conflict.conflictId}`}
                value={o.value}
                checked={value === o.value}
                onChange={() => onChange(o.value)}
              />
              <span>{o.label}</span>
            </label>
          ))}
          <p id={hintId} className="t-mute setup-hint">
            {t.choiceHint}
          </p>
        </fieldset>
      </td>
    </tr>
  );
}

function ComponentRows({
  plan,
  component: c,
  choices,
  last,
  programName,
  onToggle,
  onResolve,
}: {
  plan: SetupPlan;
  component: PlanComponent;
  choices: Choices;
  last: SetupRecord | null;
  programName: string;
  onToggle: (on: boolean) => void;
  onResolve: (conflictId: string, choice: ConflictChoice) => void;
}) {
  const preview = previewOf(c);
  const target = c.operations[0]?.target ?? "";
  const failure = failureOf(c, last);
  const conflict = shownConflict(plan, c, choices.selected);
  return (
    <>
      <tr className="setup-row" data-testid={`setup-row-${c.id}`}>
        <td className="setup-pick">
          <Checkbox checked={choices.selected.includes(c.id)} onChange={onToggle}>
            <span className="visually-hidden">{c.label}</span>
          </Checkbox>
        </td>
        <td>
          <span>{c.label}</span>
          {c.optional && <span className="t-mute setup-optional"> {t.optional}</span>}
        </td>
        <td>{preview.kind === "colors" ? <ColorStrip colors={preview.colors} /> : <span>{preview.text}</span>}</td>
        <td>
          {target ? (
            <Tip label={target}>
              <span className="t-data" tabIndex={-1}>
                {ellipsizePath(target, TARGET_CHARS)}
              </span>
            </Tip>
          ) : (
            <span className="t-data">—</span>
          )}
        </td>
        <td>
          {failure ? (
            <StatusWord kind="error">{t.failed}</StatusWord>
          ) : (
            <StatusWord kind={statusMark(c.status)}>{t.status[c.status] ?? c.status}</StatusWord>
          )}
        </td>
      </tr>
      {conflict && (
        <ConflictChoiceRow
          conflict={conflict}
          label={c.label}
          value={choices.resolutions[conflict.conflictId] ?? "keepBoth"}
          onChange={(v) => onResolve(conflict.conflictId, v)}
        />
      )}
      {failure && (
        <tr className="setup-extra">
          <td />
          <td colSpan={4}>
            <Notice kind="error" title={t.locked(lastPathPart(failure.target), programName)} />
          </td>
        </tr>
      )}
    </>
  );
}

// The tab's state lives with the detail page; the preview is only asked for while the tab is shown.
export function useSetupTab(program: ProgramView, shown: boolean): SetupTabView {
  const client = useQueryClient();
  const [scopeId, setScopeId] = useState<string | null>(null);
  const [kept, setKept] = useState<Choices>(NO_CHOICES);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [last, setLast] = useState<LastApply | null>(null);
  const [undoing, setUndoing] = useState(false);
  const tableRef = useRef<HTMLTableElement>(null);

  const setup = program.setup;
  const scopes = setup?.scopes ?? [];
  const scope = scopes.find((s) => s.scopeId === scopeId) ?? scopes[0];
  const usable = !!setup && !!scope && (program.installations ?? []).length > 0;

  const query = useCommandQuery<SetupPlan>(
    "setup_preview",
    usable ? { req: { packId: setup!.packId, scopeId: scope!.scopeId } } : undefined,
    { enabled: usable && shown, staleTime: 0 },
  );
  const plan = usable ? query.data : undefined;
  const choices = plan ? choicesFor(plan, kept) : null;

  if (!usable) {
    const body = (
      <EmptyState
        text={t.installFirst}
        actions={
          <Button variant="primary" onClick={() => installDialogStore.getState().open({ programId: program.id })}>
            {t.install(program.name)}
          </Button>
        }
      />
    );
    return { body, output: null };
  }

  const change = (next: Choices) => {
    setKept(next);
    setLast(null);
  };

  const invalidateAfterChange = () => {
    void client.invalidateQueries({ queryKey: ["programs_list"] });
    void client.invalidateQueries({ queryKey: ["setup_history"] });
  };

  const apply = () => {
    if (!plan || !choices || progress) return;
    setProgress({ index: 0, total: applyTotal(plan, choices.selected) });
    setLast(null);
    callCommand<SetupRecord>("setup_apply", {
      req: {
        planId: plan.planId,
        components: componentsToSend(plan, choices.selected),
        resolutions: resolutionsToSend(plan, choices.resolutions),
      },
      onEvent: setupChannel((index, total) => setProgress({ index, total })),
    })
      .then(
        (record) => {
          setLast({ record, planId: plan.planId });
          invalidateAfterChange();
        },
        (e) => {
          const error = toAppError(e);
          toastStore.getState().push({ kind: "error", text: describeAppError(error).title });
          if (error.kind === "planExpired") void query.refetch();
        },
      )
      .finally(() => setProgress(null));
  };

  const undo = (record: SetupRecord) => {
    if (undoing) return;
    setUndoing(true);
    callCommand<SetupUndoResult>("setup_undo", { req: { setupId: record.setupId } })
      .then(
        (result) => {
          toastStore.getState().push({ kind: "info", text: undoToast(result) });
          setLast(null);
          invalidateAfterChange();
          void query.refetch();
        },
        (e) => toastStore.getState().push({ kind: "error", text: describeAppError(toAppError(e)).title }),
      )
      .finally(() => setUndoing(false));
  };

  const launch = () => void launchProgram(program);
  const focusTable = () => tableRef.current?.querySelector<HTMLInputElement>("input")?.focus();

  const out = outputKind(plan, choices, progress, last);
  let state: OutputState;
  switch (out.kind) {
    case "running":
      state = { kind: "running", label: t.applying, progress: out.progress };
      break;
    case "done":
      state = {
        kind: "done",
        message: doneMessage(out.record, !!plan?.restartHint, program.name),
        announce: doneAnnouncement(out.record),
        onRun: launch,
        actions: (
          <>
            {/* After an apply that changed nothing the record is an older setup's: not this one to undo. */}
            {out.record.undoAvailable && !changedNothing(out.record) && (
              <Button onClick={() => undo(out.record)} disabled={undoing} data-testid="setup-undo">
                {t.undo}
              </Button>
            )}
            <Button variant="action" combo={RUN_COMBO} onClick={launch}>
              {t.launch(program.name)}
            </Button>
          </>
        ),
      };
      break;
    case "ready":
      state = { kind: "ready", label: t.apply, onRun: apply };
      break;
    case "blocked":
      state = { kind: "blocked", label: t.apply, reason: out.reason, onJump: focusTable };
      break;
  }

  const output = (
    <OutputBar
      target={t.target}
      summary={
        out.kind === "done" ? doneSummary(out.record) : plan && choices ? outputSummary(plan, choices) : undefined
      }
      state={state}
    />
  );

  const error = query.isError && !plan ? describeAppError(query.error) : null;
  const body = (
    <div className="setup-tab" data-testid="setup-tab">
      <header className="setup-head">
        <h2 className="t-section">{t.title}</h2>
        <p className="t-mute" data-testid="setup-summary">
          {planSummary(plan)}
        </p>
      </header>
      {scopes.length > 1 && (
        <div className="setup-scope">
          <SelectField
            label={t.scopeField}
            value={scope!.scopeId}
            onChange={setScopeId}
            options={scopes.map((s) => ({ value: s.scopeId, label: t.scopeKind[s.scopeKind] ?? s.scopeKind }))}
          />
        </div>
      )}
      {plan?.programRunning && <Notice kind="warn" title={t.programOpen(program.name)} />}
      {error && (
        <Notice
          kind="error"
          title={error.title}
          text={error.text}
          actions={<Button onClick={() => void query.refetch()}>{t.retry}</Button>}
        />
      )}
      {plan && choices && (
        <table className="setup-table" ref={tableRef}>
          <thead>
            <tr>
              <th scope="col" className="setup-pick">
                <span className="visually-hidden">{t.columns.all}</span>
              </th>
              <th scope="col">{t.columns.component}</th>
              <th scope="col">{t.columns.preview}</th>
              <th scope="col">{t.columns.target}</th>
              <th scope="col">{t.columns.status}</th>
            </tr>
          </thead>
          <tbody>
            {plan.components.map((c) => (
              <ComponentRows
                key={c.id}
                plan={plan}
                component={c}
                choices={choices}
                last={last?.record ?? null}
                programName={program.name}
                onToggle={(on) => change(toggleComponent(choices, c.id, on))}
                onResolve={(id, v) => change(resolve(choices, id, v))}
              />
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
  return { body, output };
}
