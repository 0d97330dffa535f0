// The settings section "Updates": the application's own update (check, notes,
// install with progress and restart) and the programs that have a newer version.
import { useCallback, useEffect, useRef, useState } from "react";
import { useIsFetching, useQueryClient } from "@tanstack/react-query";
import { callCommand } from "../ipc/client";
import { useCommandQuery, useSettings, writeSettings } from "../ipc/query";
import { toAppError } from "../ipc/errors";
import type { SettingsPatch, UpdateCheckResult, UpdateCheckStatus } from "../ipc/types";
import type { ProgramsList } from "../Programs/types";
import { installDialogStore } from "../install/store";
import { navigate, useLocation, useSearchParams } from "../shell/router";
import { updateStore, useJobsStore, useUpdateStore } from "../stores/stores";
import { texts } from "../text/texts";
import { Button } from "../controls/Button";
import { Segmented } from "../controls/Form";
import { Notice, ProgressBar } from "../controls/Status";
import {
  availableUpdate,
  catalogFailureLine,
  checkFailureNotice,
  headline,
  jobsToWaitFor,
  lastCheckedLine,
  percentText,
  programUpdates,
} from "./logic";
import { requestUpdateInstall, updateInstallStore, useUpdateInstallStore } from "./installStore";
import "../styles/update.css";

const t = texts.update;

export const APP_INFO_STALE_MS = 60_000;

type Frequency = "daily" | "weekly" | "never";
const FREQUENCIES: readonly Frequency[] = ["daily", "weekly", "never"];

export interface UpdateSectionProps {
  // The settings page's writer; without one the section writes the patch itself.
  write?: (patch: SettingsPatch) => void;
}

export function UpdateSection({ write }: UpdateSectionProps) {
  const client = useQueryClient();
  const settings = useSettings();
  const info = useCommandQuery<{ appVersion: string }>("app_info", undefined, { staleTime: APP_INFO_STALE_MS });
  const programs = useCommandQuery<ProgramsList>("programs_list");
  // The core keeps the last failed check, also the ones at start that nobody
  // waited for; asked afresh each time the section opens.
  const status = useCommandQuery<UpdateCheckStatus>("app_update_status", undefined, { staleTime: 0 });
  // The shell's own check may still run when the section opens: once it has
  // settled, the core's word on it is asked again.
  const shellChecking = useIsFetching({ queryKey: ["app_update_check"] }) > 0;
  const shellWasChecking = useRef(shellChecking);
  useEffect(() => {
    if (shellWasChecking.current && !shellChecking) void client.invalidateQueries({ queryKey: ["app_update_status"] });
    shellWasChecking.current = shellChecking;
  }, [shellChecking, client]);
  const update = useUpdateStore((s) => s.available);
  const active = useJobsStore((s) => s.active);
  const waitFor = jobsToWaitFor(active);

  const [checking, setChecking] = useState(false);
  // This section's own failed check, for one refused before it reached the
  // updater, which the core then does not hold.
  const [refused, setRefused] = useState<UpdateCheckStatus["lastFailure"]>(null);
  const [frequency, setFrequency] = useState<Frequency | null>(null);

  const check = useCallback(async () => {
    setChecking(true);
    setRefused(null);
    try {
      const result = await callCommand<UpdateCheckResult>("app_update_check");
      updateStore.getState().set(result?.available ? result : null);
      void client.invalidateQueries({ queryKey: ["settings_get"] });
      void client.invalidateQueries({ queryKey: ["app_update_check"] });
    } catch (e) {
      setRefused({ at: new Date().toISOString(), error: toAppError(e) });
    } finally {
      // The notice waits for the core's word on this check.
      await client.invalidateQueries({ queryKey: ["app_update_status"] }).catch(() => {});
      setChecking(false);
    }
  }, [client]);

  // "?check=1": drop the parameter from the address, then check once.
  const { pathname } = useLocation();
  const params = useSearchParams();
  const wantsCheck = params.get("check") === "1";
  useEffect(() => {
    if (!wantsCheck) return;
    navigate(pathname, { replace: true });
    void check();
  }, [wantsCheck, pathname, check]);

  const { armed, installing, progress, error: installError } = useUpdateInstallStore();
  // A notice of an earlier visit is not repeated.
  useEffect(() => updateInstallStore.getState().clearError(), []);
  const jobsRunning = waitFor.length > 0;

  const stored = settings.data?.updates;
  useEffect(() => setFrequency(null), [stored?.frequency]);
  const shownFrequency: Frequency = frequency ?? stored?.frequency ?? "weekly";
  const changeFrequency = (value: string) => {
    const next = value as Frequency;
    setFrequency(next);
    const patch: SettingsPatch = { updates: { frequency: next } };
    if (write) write(patch);
    else void writeSettings(client, patch).catch(() => setFrequency(null));
  };

  const found = availableUpdate(update);
  const lastCheckAt = stored?.lastCheckAt ?? null;
  const now = new Date();
  const failure = status.data?.lastFailure ?? refused;
  const lastLine = lastCheckedLine(lastCheckAt, now, failure);
  const failureNotice = checking ? null : checkFailureNotice(failure, stored?.frequency ?? "weekly", now);
  const rows = programUpdates(programs.data?.programs);
  // After a failed catalog check the list only knows the catalog it already had.
  const catalogFailure = catalogFailureLine(programs.data?.catalog);

  return (
    <div className="update-section" data-testid="update-section">
      <h2 className="t-section" data-testid="update-headline">
        {headline(update, lastCheckAt, info.data?.appVersion, now, failure)}
      </h2>
      <div className="update-check">
        <Button onClick={() => void check()} disabled={checking} data-testid="update-check">
          {checking ? t.checking : t.check}
        </Button>
        {lastLine && <span className="t-mute">{lastLine}</span>}
      </div>
      {failureNotice && (
        <div data-testid="update-check-failed">
          <Notice kind="warn" title={failureNotice.title} text={failureNotice.text} role="status" />
        </div>
      )}

      {found && (
        <div className="update-found" data-testid="update-found">
          <h3 className="t-section">{t.whatsNew}</h3>
          <pre className="update-notes t-read" aria-label={t.notesLabel} tabIndex={0}>
            {found.notes ?? ""}
          </pre>
          {progress !== null && (
            <div className="update-progress" data-testid="update-progress">
              <ProgressBar value={progress} label={t.loading} valueText={percentText(progress)} />
              <span className="t-data">
                {t.loading} {percentText(progress)}
              </span>
            </div>
          )}
          {installing && progress === null && (
            <p className="t-data" role="status" data-testid="update-progress-unknown">
              {t.loadingUnknown}
            </p>
          )}
          {jobsRunning && (
            <p className="t-read" data-testid="update-wait">
              {t.waitJobs(waitFor.length)}
            </p>
          )}
          {armed && (
            <p className="t-read" role="status" data-testid="update-armed">
              {t.armed}
            </p>
          )}
          <div>
            <Button
              variant="primary"
              onClick={requestUpdateInstall}
              disabled={progress !== null || installing || armed}
              data-testid="update-install"
            >
              {jobsRunning ? t.restartLater : t.installNow}
            </Button>
          </div>
        </div>
      )}

      {installError?.kind === "signature" && <Notice kind="error" title={t.signature} />}
      {installError?.kind === "replace" && (
        <Notice
          kind="warn"
          title={t.replace}
          actions={
            <Button
              small
              onClick={() =>
                void callCommand("app_open_external", {
                  req: { target: { kind: "appPage", page: "downloads" } },
                }).catch(() => {})
              }
            >
              {t.toWebsite}
            </Button>
          }
        />
      )}
      {installError?.kind === "busy" && (
        <Notice kind="warn" title={installError.description.title} text={installError.description.text} role="status" />
      )}

      <div className="update-setting">
        <div>
          <div className="t-strong" id="update-auto-label">
            {t.autoCheck}
          </div>
          <p className="t-mute">{t.autoCheckHelp}</p>
        </div>
        <Segmented
          label={t.autoCheck}
          value={shownFrequency}
          onChange={changeFrequency}
          options={FREQUENCIES.map((f) => ({ value: f, label: t.frequency[f] }))}
        />
      </div>

      <h3 className="t-section">{t.programUpdates}</h3>
      {catalogFailure && (
        <p className="t-mute" data-testid="program-updates-failed">
          {catalogFailure}
        </p>
      )}
      {rows.length === 0 ? (
        <p className="t-read" data-testid="program-updates-none">
          {catalogFailure ? t.noneKnown : t.allCurrent}
        </p>
      ) : (
        <>
          <ul className="update-programs" data-testid="program-updates">
            {rows.map((r) => (
              <li key={r.id} className="update-program">
                <span>
                  <strong>{r.name}</strong>{" "}
                  <span className="t-data">
                    {r.installed} → {r.latest}
                  </span>
                </span>
                <Button
                  small
                  aria-label={t.updateOneAria(r.name)}
                  onClick={() => installDialogStore.getState().open({ programId: r.id, version: r.latestVersion })}
                >
                  {t.updateOne}
                </Button>
              </li>
            ))}
          </ul>
          <div>
            <Button
              onClick={() =>
                installDialogStore
                  .getState()
                  .openQueue(rows.map((r) => ({ programId: r.id, version: r.latestVersion })))
              }
            >
              {t.updateAll}
            </Button>
          </div>
        </>
      )}
    </div>
  );
}

export default UpdateSection;
