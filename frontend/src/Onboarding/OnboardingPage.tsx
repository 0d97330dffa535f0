// The first start: a test card, six steps and a closing screen, full window.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Button } from "../controls/Button";
import { FitText } from "../controls/FitText";
import { useWindowTitle } from "../controls/Frames";
import { callCommand } from "../ipc/client";
import { useCommandQuery, useSettings } from "../ipc/query";
import type { AppInfo, Settings } from "../ipc/types";
import { useLibraryStatus } from "../Library/status";
import type { PrintProfile } from "../PrintCheck/types";
import type { ProgramsList } from "../Programs/types";
import { navigate } from "../shell/router";
import { START_PATH } from "../shell/routes";
import { dropStore, outputActionStore } from "../stores/stores";
import { texts } from "../text/texts";
import { ProgramsStep, FolderStep, downloadable, sizeOf } from "./ChooseSteps";
import { Closing } from "./Closing";
import { DownloadsStep, ReviewStep, SetupStep } from "./InstallSteps";
import { CLOSING_STEP, LAST_STORED_STEP, batchSettled, downloadTrack, estimate, resumeStep } from "./logic";
import { Schedule } from "./Schedule";
import { TestCard } from "./TestCard";
import { TrialStep, type SampleFile } from "./TrialStep";
import { useInstallBatch } from "./useInstallBatch";
import "../styles/onboarding.css";

const t = texts.onboarding;
const PRINT_PATH = "/druck";
const ESTIMATE_TICK_MS = 1000;

type Stored = Settings["onboarding"];

export default function OnboardingPage() {
  const client = useQueryClient();
  const settings = useSettings();
  const programs = useCommandQuery<ProgramsList>("programs_list");
  const library = useLibraryStatus();
  const samples = useCommandQuery<SampleFile[]>("samples_list");
  const profiles = useCommandQuery<PrintProfile[]>("print_profiles_list", undefined, { staleTime: 60_000 });
  const info = useCommandQuery<AppInfo>("app_info", undefined, { staleTime: 0 });
  const batch = useInstallBatch();

  const [step, setStep] = useState<number | null>(null);
  const [selected, setSelected] = useState<string[]>([]);
  const [applySetup, setApplySetup] = useState(true);
  const applyRef = useRef(applySetup);
  applyRef.current = applySetup;
  const startedAll = useRef(false);
  const [now, setNow] = useState(() => Date.now());

  useWindowTitle(step === CLOSING_STEP ? t.step7.title : t.windowTitle);

  // The first settings decide where the sequence starts; later ones change nothing.
  useEffect(() => {
    if (step !== null || !settings.data) return;
    const o = settings.data.onboarding;
    setSelected(Array.isArray(o?.selectedPrograms) ? o.selectedPrograms : []);
    setApplySetup(o?.applySetup ?? true);
    setStep(resumeStep(o));
  }, [settings.data, step]);

  const store = useCallback(
    (state: Stored) =>
      callCommand<Settings>("settings_update", { req: { onboarding: state } }).then(
        (next) => client.setQueryData(["settings_get"], next),
        () => undefined,
      ),
    [client],
  );

  const goTo = (next: number) => {
    setStep(next);
    void store({ status: "inProgress", step: Math.min(next, LAST_STORED_STEP), selectedPrograms: selected, applySetup });
  };
  const leave = (state: Stored, path: string) => {
    void store(state).finally(() => {
      void client.invalidateQueries({ queryKey: ["settings_get"] });
      navigate(path, { replace: true });
    });
  };
  const finish = (path: string) =>
    leave({ status: "done", step: LAST_STORED_STEP, selectedPrograms: selected, applySetup }, path);
  const later = () =>
    leave(
      { status: "inProgress", step: Math.min(step ?? 0, LAST_STORED_STEP), selectedPrograms: selected, applySetup },
      START_PATH,
    );

  const list = programs.data?.programs ?? [];
  const chosen = list.filter((p) => selected.includes(p.id) && downloadable(p));

  // Entering the review with nothing previewed yet starts the previews.
  useEffect(() => {
    if (step === 3 && batch.items.length === 0 && chosen.length > 0 && !batch.previewing) {
      batch.preview(
        chosen.map((p) => ({ id: p.id, name: p.name })),
        applySetup,
      );
    }
  }, [step, batch, chosen, applySetup]);

  useEffect(() => {
    if (step === null || step < 4 || step > 6) return;
    const timer = setInterval(() => setNow(Date.now()), ESTIMATE_TICK_MS);
    return () => clearInterval(timer);
  }, [step]);

  const items = batch.items;
  const settled = batchSettled(items);
  const sample = Array.isArray(samples.data) ? (samples.data[0] ?? null) : null;
  const profile = Array.isArray(profiles.data) ? (profiles.data[0] ?? null) : null;
  const folder = library.data?.root ?? null;

  // The current step's main action and whether it may run now.
  let label: string = t.next;
  let disabled = false;
  let main: () => void = () => goTo((step ?? 0) + 1);
  if (step === 3) {
    if (chosen.length === 0) {
      main = () => goTo(6);
    } else {
      label = t.step3.startAll;
      disabled = !items.every((i) => i.plan || i.planError) || !items.some((i) => i.plan);
      main = () => {
        if (startedAll.current) return;
        startedAll.current = true;
        batch.startAll(() => applyRef.current);
        goTo(4);
      };
    }
  } else if (step === 4) {
    label = settled ? t.step4.next : t.step4.goOn;
  } else if (step === 6) {
    main = () => setStep(CLOSING_STEP);
  }

  const mainRef = useRef({ main, disabled });
  mainRef.current = { main, disabled };
  useEffect(() => {
    outputActionStore.getState().set(() => {
      if (!mainRef.current.disabled) mainRef.current.main();
    });
    return () => outputActionStore.getState().set(null);
  }, []);

  if (step === null) return <div className="onboarding" data-testid="onboarding" aria-busy="true" />;

  if (step === 0) {
    return (
      <div className="onboarding" data-testid="onboarding">
        <TestCard version={info.data?.appVersion ?? null} onStart={() => goTo(1)} onLater={later} />
      </div>
    );
  }

  if (step === CLOSING_STEP) {
    return (
      <div className="onboarding" data-testid="onboarding">
        <Closing items={items} folder={folder} onDone={() => finish(START_PATH)} />
      </div>
    );
  }

  const est = estimate(
    items,
    chosen.map((p) => sizeOf(p)),
    step,
    now,
  );

  let body: ReactNode = null;
  let title: string | null = null;
  switch (step) {
    case 1:
      body = (
        <ProgramsStep
          programs={list}
          selected={selected}
          onToggle={(id, on) => setSelected((s) => (on ? [...s.filter((x) => x !== id), id] : s.filter((x) => x !== id)))}
        />
      );
      break;
    case 2:
      body = (
        <FolderStep
          status={library.data}
          onChosen={() => void client.invalidateQueries({ queryKey: ["library_status"] })}
          onLater={() => goTo(3)}
        />
      );
      break;
    case 3:
      title = t.step3.title;
      body =
        chosen.length === 0 ? (
          <p className="t-read">{t.step3.nothing}</p>
        ) : (
          <ReviewStep items={items} previewing={batch.previewing} applySetup={applySetup} onApplySetup={setApplySetup} />
        );
      break;
    case 4:
      title = settled ? t.step4.settledTitle : t.step4.title;
      body = <DownloadsStep items={items} />;
      break;
    case 5:
      title = t.step5.title;
      body = (
        <SetupStep
          items={items}
          onToProgram={(id) => {
            void store({ status: "inProgress", step: 5, selectedPrograms: selected, applySetup });
            navigate(`/programme/${encodeURIComponent(id)}?tab=einrichtung`);
          }}
        />
      );
      break;
    case 6:
      title = t.step6.title;
      body = <TrialStep sample={sample} profile={profile} />;
      break;
  }

  return (
    <div className="onboarding onb-frame" data-testid="onboarding" data-step={step}>
      <header className="onb-header">
        <div className="onb-brand">
          <FitText text={t.brand} size={20} minSize={12} maxSize={22} />
        </div>
        <Schedule step={step} est={est} download={downloadTrack(items)} />
        {est.line !== "none" && (
          <p className="onb-remaining t-data" data-testid="onb-remaining">
            {est.line === "remaining" ? t.schedule.remaining(est.remaining) : t.schedule.unknown}
          </p>
        )}
        <Button variant="text" onClick={later}>
          {t.later}
        </Button>
      </header>
      <main className="onb-main" aria-label={t.stepOf(step)}>
        {title && <h1 className="t-title">{title}</h1>}
        {body}
      </main>
      <footer className="onb-footer">
        <span className="t-data">{t.stepOf(step)}</span>
        <div className="onb-footer-actions">
          {(step === 2 || step === 3) && <Button onClick={() => goTo(step - 1)}>{t.back}</Button>}
          {step === 6 && (
            <>
              <Button variant="text" onClick={() => setStep(CLOSING_STEP)}>
                {t.step6.skip}
              </Button>
              <Button
                onClick={() => {
                  if (sample) dropStore.getState().push([sample.handle]);
                  finish(PRINT_PATH);
                }}
              >
                {t.step6.openPrint}
              </Button>
            </>
          )}
          <Button variant="primary" combo="mod+enter" disabled={disabled} onClick={main} data-testid="onb-main">
            {label}
          </Button>
        </div>
      </footer>
    </div>
  );
}
