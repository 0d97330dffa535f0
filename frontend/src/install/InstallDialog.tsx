// The install dialog: plan, consent, live phases, and the done or error view.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { callCommand, createChannel } from "../ipc/client";
import { describeAppError, toAppError, type AppError } from "../ipc/errors";
import { SETTINGS_STALE_MS, useCommandQuery } from "../ipc/query";
import type { Settings } from "../ipc/types";
import { jobsStore, toastStore } from "../stores/stores";
import { texts } from "../text/texts";
import { formatBytes, formatDate, formatMegabytes, NONE, shortHash } from "../text/format";
import { Button } from "../controls/Button";
import { Dialog } from "../controls/Dialog";
import { FitText } from "../controls/FitText";
import { Checkbox } from "../controls/Form";
import { Facts, Notice, ProgressBar, StatusWord } from "../controls/Status";
import { Glyph, icons } from "../controls/icons";
import { matchesCombo } from "../shell/keys";
import { navigate } from "../shell/router";
import { applyDefaultSetup } from "../setup/applyDefault";
import type { InstallationView, ProgramsList, ProgramView } from "../Programs/types";
import { installDialogStore, requestKey, useInstallDialogStore, type InstallRequest } from "./store";
import {
  applyEvent,
  buildConsent,
  differingGroups,
  driveOf,
  freshRecord,
  hashGroups,
  phaseRows,
  sizeLine,
  type ProgressRecord,
} from "./progress";
import type { InstallPlan, PlanNote } from "./types";
import "../styles/install.css";

const t = texts.install;
export const UNWATCH_MS = 1500;
export const CELL_STEP_MS = 55;
const CELLS_WHILE_RUNNING = 14;

export type Stage =
  | { kind: "loading" }
  | { kind: "review"; plan: InstallPlan }
  | { kind: "running"; plan: InstallPlan; progress: ProgressRecord }
  | { kind: "done"; plan: InstallPlan; installation: InstallationView | null; progress: ProgressRecord }
  | { kind: "error"; plan: InstallPlan | null; error: AppError; progress: ProgressRecord | null };

const RELOAD_KINDS = new Set(["planExpired", "consentMismatch", "busy", "cancelled", "network", "checksumMismatch"]);

function copyText(text: string, toast: string): void {
  const clip = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (!clip) return;
  clip.writeText(text).then(
    () => toastStore.getState().push({ kind: "info", text: toast }),
    () => {},
  );
}

export function HashCells({ hex, filled = 0, other }: { hex: string; filled?: number; other?: string }) {
  const groups = hashGroups(hex);
  const diff = other !== undefined ? differingGroups(hex, other) : new Set<number>();
  return (
    <span className="hash-cells t-data">
      {groups.map((g, i) => (
        <span
          key={i}
          className={["hash-cell", i < filled && "is-filled", diff.has(i) && "is-diff"].filter(Boolean).join(" ")}
        >
          {g}
        </span>
      ))}
    </span>
  );
}

function PhaseMarkGlyph({ mark }: { mark: "done" | "running" | "pending" }) {
  if (mark === "done") return <Glyph icon={icons.check} />;
  if (mark === "running") return <span className="running-mark" aria-hidden="true" />;
  return <span className="pending-mark" aria-hidden="true" />;
}

function useCellFill(active: boolean, complete: boolean): number {
  const [n, setN] = useState(0);
  useEffect(() => {
    if (!active || complete) return;
    const id = setInterval(() => setN((v) => (v >= CELLS_WHILE_RUNNING ? v : v + 1)), CELL_STEP_MS);
    return () => clearInterval(id);
  }, [active, complete]);
  return complete ? 16 : n;
}

export function PhasesView({ plan, progress, allDone }: { plan: InstallPlan; progress: ProgressRecord; allDone: boolean }) {
  const rows = phaseRows(progress, allDone);
  const verify = rows.find((r) => r.id === "verify")!;
  const fill = useCellFill(verify.mark === "running", verify.mark === "done" || progress.verified);
  return (
    <ol className="phases" aria-label={t.listLabel(plan.programName)} data-testid="install-phases">
      {rows.map((r) => (
        <li
          key={r.id}
          className={`phase phase-${r.mark}`}
          aria-current={r.mark === "running" ? "step" : undefined}
          data-phase={r.id}
          data-mark={r.mark}
        >
          <span className="phase-mark">
            <PhaseMarkGlyph mark={r.mark} />
          </span>
          <span className="phase-label">{r.label}</span>
          <span className="phase-detail t-data">{r.detail}</span>
          {r.bar !== null && (
            <div className="phase-extra">
              <ProgressBar thin value={r.bar} label={r.label} />
              {r.id === "download" && (
                // Mounted while the download runs, so a retry is announced when it fills.
                <p className="phase-note t-meta" role="status" aria-live="polite" data-testid="install-download-note">
                  {r.note}
                </p>
              )}
            </div>
          )}
          {r.id === "verify" && r.mark !== "pending" && (
            <div className="phase-extra">
              <HashCells hex={plan.artifact.sha256} filled={fill} />
            </div>
          )}
        </li>
      ))}
    </ol>
  );
}

function noteText(n: PlanNote): string | null {
  if (n.kind === "intelMacOldRelease") return t.intelMac(n.version);
  if (n.kind === "targetFolderExists") return t.targetFolderExists(n.dir);
  return t.notes[n.kind] ?? null;
}

function ReviewView({
  plan,
  entry,
  onChangeTarget,
}: {
  plan: InstallPlan;
  entry: ProgramView | undefined;
  onChangeTarget: () => void;
}) {
  const [why, setWhy] = useState(false);
  const [full, setFull] = useState(false);
  const latest = entry?.latest;
  const channel = t.channel[plan.channel] ?? plan.channel;
  const released = latest?.releasedAt ? t.released(formatDate(latest.releasedAt)) : "";
  let path = "";
  try {
    path = new URL(plan.source.url).pathname;
  } catch {
    path = "";
  }
  const link = (label: ReactNode, onClick: () => void, testId?: string) => (
    <Button variant="text" small onClick={onClick} data-testid={testId}>
      {label}
    </Button>
  );
  const rows = [
    {
      label: texts.common.labels.source,
      value: (
        <>
          {plan.source.host}{" "}
          <StatusWord kind="ok">{t.officialSource}</StatusWord>
        </>
      ),
      sub: (
        <>
          {link(t.whySource, () => setWhy(!why))}
          {why && (
            <span className="install-why">
              {plan.source.mirrorRedirects ? t.whyMirrors(plan.programName) : t.whyNoMirrors(plan.programName)}{" "}
              <span className="t-data">{path}</span>
            </span>
          )}
        </>
      ),
    },
    { label: texts.common.labels.version, value: `${plan.version} · ${channel}${released}` },
    { label: texts.common.labels.size, value: sizeLine(plan) },
    {
      label: texts.common.labels.license,
      value: (
        <>
          {plan.license.spdx} · {plan.license.name}{" "}
          <Button
            variant="text"
            small
            icon={icons.external}
            onClick={() =>
              void callCommand("app_open_external", {
                req: { target: { kind: "programPage", programId: plan.programId, page: "license" } },
              }).catch(() => {})
            }
          >
            {t.licenseText}
          </Button>
        </>
      ),
    },
    {
      label: texts.common.labels.checksum,
      value: full ? (
        <>
          {"SHA-256 "}
          <HashCells hex={plan.artifact.sha256} />
        </>
      ) : (
        t.sha(shortHash(plan.artifact.sha256))
      ),
      sub: (
        <>
          {link(full ? t.showShort : t.showAll, () => setFull(!full))}
          {link(t.copyChecksum, () => copyText(plan.artifact.sha256, texts.common.copied))}
          <span className="install-origin">{t.origin[plan.artifact.checksumOrigin] ?? ""}</span>
        </>
      ),
    },
    {
      label: texts.common.labels.target,
      value: (
        <>
          {plan.target.dir} {link(t.change, onChangeTarget, "install-change-target")}
        </>
      ),
      sub: t.noAdmin,
    },
  ];
  const lines: string[] = [];
  if (plan.replaces) lines.push(t.replaces(plan.programName, plan.replaces.version ?? NONE));
  for (const e of plan.existing ?? []) lines.push(t.existing(plan.programName, e.version ?? NONE));
  for (const n of plan.notes ?? []) {
    const text = noteText(n);
    if (text) lines.push(text);
  }
  return (
    <div className="install-review" data-testid="install-review">
      <Facts rows={rows} />
      {latest && latest.version !== plan.version && (
        <Notice kind="info" title={t.staleCatalog(entry?.name ?? plan.programName, latest.version, plan.version)} />
      )}
      {lines.map((l, i) => (
        <p key={i} className="install-line">
          {l}
        </p>
      ))}
    </div>
  );
}

function ChecksumCompare({ expected, actual }: { expected: string; actual: string }) {
  const groups = hashGroups(expected).length;
  const n = differingGroups(expected, actual).size;
  return (
    <div className="checksum-compare">
      <div>
        <span className="t-label">
          {t.expected} <span className="t-mute">({t.expectedFrom})</span>
        </span>
        <HashCells hex={expected} other={actual} />
      </div>
      <div>
        <span className="t-label">
          {t.computed} <span className="t-mute">({t.computedFrom})</span>
        </span>
        <HashCells hex={actual} other={expected} />
      </div>
      <p className="t-data">{t.differs(n, groups)}</p>
    </div>
  );
}

export interface ErrorPresentation {
  notice: ReactNode;
  // None where trying again cannot change the answer.
  retry: { label: string; action: "reload" | "changeTarget" } | null;
}

export function errorPresentation(stage: Extract<Stage, { kind: "error" }>): ErrorPresentation {
  const e = stage.error;
  const name = stage.plan?.programName ?? "";
  const generic = describeAppError(e);
  switch (e.kind) {
    case "checksumMismatch": {
      const expected = e.expected ?? stage.plan?.artifact.sha256 ?? "";
      const actual = e.actual ?? "";
      const details = t.detailsLines(name, e.file ?? stage.plan?.artifact.fileName ?? "", expected, actual);
      return {
        notice: (
          <Notice
            kind="error"
            title={t.checksumTitle}
            text={<strong>{t.checksumBold}</strong>}
            actions={
              <Button small onClick={() => copyText(details, t.detailsCopied)}>
                {t.copyDetails}
              </Button>
            }
          />
        ),
        retry: { label: t.retryChecksum, action: "reload" },
      };
    }
    case "network": {
      const p = stage.progress;
      const title =
        p && p.download.done > 0
          ? t.networkAt(e.host, formatMegabytes(p.download.done), formatMegabytes(p.download.total))
          : e.message
            ? generic.text
            : t.network(e.host);
      return {
        notice: <Notice kind="error" title={title} text={t.networkText} />,
        retry: { label: t.retryNow, action: "reload" },
      };
    }
    case "diskFull":
      return {
        notice: (
          <Notice
            kind="error"
            title={t.diskFull(driveOf(e.path ?? ""), formatBytes(Math.max(0, e.neededBytes - e.availableBytes)))}
            text={t.diskFullText}
          />
        ),
        retry: { label: t.otherTarget, action: "changeTarget" },
      };
    case "busy":
      if (e.reason === "programRunning") {
        return {
          notice: <Notice kind="warn" role="alert" title={t.programOpen(name)} text={t.programOpenText(name)} />,
          retry: { label: t.recheck, action: "reload" },
        };
      }
      return {
        notice: <Notice kind="error" title={generic.title} text={generic.text} />,
        retry: { label: t.recheck, action: "reload" },
      };
    case "cancelled":
      return {
        notice: <Notice kind="info" role="status" title={t.cancelledTitle} text={t.cancelledText} />,
        retry: { label: t.restart, action: "reload" },
      };
    case "planExpired":
    case "consentMismatch":
      return {
        notice: <Notice kind="warn" role="alert" title={t.expiredTitle} text={t.expiredText} />,
        retry: { label: t.showAgain, action: "reload" },
      };
    case "unsupportedPlatform":
      return {
        notice: <Notice kind="info" role="status" title={generic.title} text={generic.text} />,
        retry: null,
      };
    default:
      return {
        notice: (
          <Notice
            kind="error"
            title={generic.title}
            text={
              <>
                {generic.text} {generic.safe}
              </>
            }
          />
        ),
        retry: { label: texts.common.retry, action: "reload" },
      };
  }
}

export function dialogTitle(stage: Stage, entry: ProgramView | undefined, request: InstallRequest): string {
  if (stage.kind === "done") return t.titleDone(stage.plan.programName, stage.plan.version);
  const plan = stage.kind === "review" || stage.kind === "running" ? stage.plan : null;
  const name = entry?.name ?? (stage.kind !== "loading" ? stage.plan?.programName : undefined) ?? request.programId;
  return plan?.replaces ? t.titleUpdate(name) : t.titleInstall(name);
}

export function InstallDialog({ request }: { request: InstallRequest }) {
  const client = useQueryClient();
  const model = request.modelId !== undefined;
  const programs = useCommandQuery<ProgramsList>("programs_list", undefined, { enabled: !model });
  const entry = model ? undefined : programs.data?.programs.find((p) => p.id === request.programId);
  const [stage, setStage] = useState<Stage>({ kind: "loading" });
  const counter = useRef(0);
  const record = useRef<ProgressRecord | null>(null);
  const live = useRef(true);
  const retryRef = useRef<HTMLButtonElement>(null);
  const settings = useCommandQuery<Settings>("settings_get", undefined, {
    staleTime: SETTINGS_STALE_MS,
    enabled: !model,
  });
  const [setupTicked, setSetupTicked] = useState<boolean | null>(null);
  const setupOffered = !model && !!entry?.setup && !!entry.supportedOnThisPlatform;
  const applySetup = setupOffered && (setupTicked ?? settings.data?.onboarding?.applySetup ?? true);

  const load = useCallback(() => {
    const mine = ++counter.current;
    setStage({ kind: "loading" });
    const call = model
      ? callCommand<InstallPlan>("bgremove_model_preview", { req: { modelId: request.modelId } })
      : callCommand<InstallPlan>("install_preview", {
          req: request.version ? { programId: request.programId, version: request.version } : { programId: request.programId },
        });
    call.then(
      (plan) => {
        if (counter.current === mine) setStage({ kind: "review", plan });
      },
      (e) => {
        if (counter.current === mine) setStage({ kind: "error", plan: null, error: toAppError(e), progress: null });
      },
    );
  }, [model, request.modelId, request.programId, request.version]);

  useEffect(() => {
    live.current = true;
    load();
    return () => {
      live.current = false;
      counter.current += 1;
    };
  }, [load]);

  useEffect(() => {
    if (stage.kind === "error") retryRef.current?.focus();
  }, [stage.kind]);

  const close = () => installDialogStore.getState().close();

  const start = (plan: InstallPlan) => {
    const withSetup = applySetup;
    const r = freshRecord(plan, withSetup);
    record.current = r;
    const copy = () => {
      if (!live.current) return;
      const snapshot = { ...r, download: { ...r.download }, extract: { ...r.extract } };
      setStage((s) => (s.kind === "running" ? { ...s, progress: snapshot } : s));
    };
    setStage({ kind: "running", plan, progress: { ...r } });
    const channel = createChannel((m) => {
      const wasJob = r.jobId;
      if (!applyEvent(r, m)) return;
      if (r.jobId && r.jobId !== wasJob) jobsStore.getState().watch(r.jobId);
      copy();
    });
    const unwatchLater = () => {
      const id = r.jobId;
      if (id) setTimeout(() => jobsStore.getState().unwatch(id), UNWATCH_MS);
    };
    const cmd = model ? "bgremove_model_install" : "install_start";
    callCommand<InstallationView>(cmd, { req: { planId: plan.planId, consent: buildConsent(plan) }, onEvent: channel }).then(
      async (installation) => {
        r.phase = "register";
        if (withSetup && installation) {
          r.phase = "setup";
          r.setup = "running";
          copy();
          try {
            const done = await applyDefaultSetup(plan.programId, installation.id);
            r.setupCount = done.count;
            r.setup = done.needsYou ? "needsYou" : "done";
          } catch {
            // A failed setup never fails the install: the user decides in the setup tab.
            r.setup = "needsYou";
          }
        }
        void client.invalidateQueries({ queryKey: [model ? "bgremove_status" : "programs_list"] });
        unwatchLater();
        if (!live.current) return;
        const done = { ...r, download: { ...r.download }, extract: { ...r.extract } };
        setStage({ kind: "done", plan, installation: model ? null : (installation ?? null), progress: done });
      },
      (e) => {
        const error = toAppError(e);
        unwatchLater();
        void client.invalidateQueries({ queryKey: ["programs_list"] });
        if (!live.current) return;
        setStage({ kind: "error", plan, error, progress: { ...r } });
      },
    );
  };

  const cancel = () => {
    const r = record.current;
    if (!r?.jobId || r.cancelling) return;
    r.cancelling = true;
    setStage((s) => (s.kind === "running" ? { ...s, progress: { ...s.progress, cancelling: true } } : s));
    void callCommand("job_cancel", { req: { jobId: r.jobId } }).catch(() => {});
  };

  const changeTarget = () => {
    callCommand("settings_choose_dir", { req: { which: "programsDir" } }).then(
      () => {
        if (live.current) load();
      },
      () => {},
    );
  };

  const launch = () => {
    if (!model && stage.kind === "done") {
      void callCommand("program_launch", { req: { programId: stage.plan.programId } }).catch(() => {});
    }
    close();
  };

  const mainAction = () => {
    if (stage.kind === "review") start(stage.plan);
    else if (stage.kind === "done") launch();
    else if (stage.kind === "error" && RELOAD_KINDS.has(stage.error.kind)) load();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDialogElement>) => {
    if (matchesCombo(e, "mod+enter")) {
      e.preventDefault();
      mainAction();
    }
  };

  const running = stage.kind === "running";
  let body: ReactNode = null;
  let footer: ReactNode = null;
  let footerLead: ReactNode = undefined;
  const name = dialogTitle(stage, entry, request);

  switch (stage.kind) {
    case "loading":
      body = <p className="t-mute install-loading">{texts.common.working}</p>;
      footer = <Button onClick={close}>{texts.common.cancel}</Button>;
      break;
    case "review":
      body = <ReviewView plan={stage.plan} entry={entry} onChangeTarget={changeTarget} />;
      footerLead = (
        <div className="install-consent">
          <span className="t-label">{t.consent}</span>
          {setupOffered && (
            <>
              <Checkbox checked={applySetup} onChange={setSetupTicked} describedBy="install-setup-hint">
                {t.applySetup}
              </Checkbox>
              <p id="install-setup-hint" className="t-mute">
                {t.applySetupHint}
              </p>
            </>
          )}
          <p>{t.consentText}</p>
        </div>
      );
      footer = (
        <>
          <Button onClick={close}>{texts.common.cancel}</Button>
          <Button variant="action" combo="mod+enter" onClick={() => start(stage.plan)} data-testid="install-start">
            {stage.plan.replaces ? t.startUpdate : t.startInstall}
          </Button>
        </>
      );
      break;
    case "running":
      body = (
        <>
          <PhasesView plan={stage.plan} progress={stage.progress} allDone={false} />
          <p className="t-mute install-hint">{t.runningHint}</p>
        </>
      );
      footer = (
        <>
          <Button onClick={close} data-testid="install-background">
            {t.background}
          </Button>
          <Button
            onClick={cancel}
            disabled={!stage.progress.jobId || stage.progress.cancelling}
            data-testid="install-cancel"
          >
            {stage.progress.cancelling ? t.cancelling : texts.common.cancel}
          </Button>
        </>
      );
      break;
    case "done": {
      const p = stage.progress;
      const needsYou = p.setup === "needsYou";
      const shown = { ...p, verified: true, setup: needsYou ? ("needsYou" as const) : p.setupCount > 0 ? ("done" as const) : ("off" as const) };
      const programId = stage.plan.programId;
      body = (
        <div className="install-done" data-testid="install-done">
          <FitText text={stage.plan.programName} size={96} minSize={40} maxSize={150} snap />
          <p>{t.doneLine}</p>
          <PhasesView plan={stage.plan} progress={shown} allDone />
          {needsYou && (
            <Notice
              kind="warn"
              title={t.setupNeedsYou}
              actions={
                <Button
                  onClick={() => {
                    close();
                    navigate(`/programme/${programId}?tab=einrichtung`);
                  }}
                >
                  {t.showSetup}
                </Button>
              }
            />
          )}
        </div>
      );
      footer = (
        <>
          <Button onClick={close}>{texts.common.close}</Button>
          <Button variant="action" combo="mod+enter" onClick={launch} data-testid="install-launch">
            {model ? texts.common.close : t.launch(stage.plan.programName)}
          </Button>
        </>
      );
      break;
    }
    case "error": {
      const p = errorPresentation(stage);
      const e = stage.error;
      body = (
        <div className="install-error" data-testid="install-error" data-kind={e.kind}>
          {p.notice}
          {e.kind === "checksumMismatch" && (
            <>
              <ChecksumCompare expected={e.expected ?? stage.plan?.artifact.sha256 ?? ""} actual={e.actual ?? ""} />
              <p className="t-read">{t.checksumExplain}</p>
            </>
          )}
        </div>
      );
      footer = (
        <>
          <Button onClick={close}>{texts.common.close}</Button>
          {p.retry && (
            <Button
              ref={retryRef}
              variant="primary"
              onClick={p.retry.action === "changeTarget" ? changeTarget : load}
              data-testid="install-retry"
            >
              {p.retry.label}
            </Button>
          )}
        </>
      );
      break;
    }
  }

  return (
    <Dialog
      open
      title={name}
      onClose={close}
      dismissible={!running}
      wide
      footer={footer}
      footerLead={footerLead}
      onKeyDown={onKeyDown}
      testId="install-dialog"
      className="install-dialog"
    >
      {body}
    </Dialog>
  );
}

// Mounted once beside the command palette.
export function InstallDialogHost() {
  const request = useInstallDialogStore((s) => s.request);
  if (!request) return null;
  return <InstallDialog key={requestKey(request)} request={request} />;
}
