// The header's schedule: six segments on a 30-minute scale with a needle.
import { texts } from "../text/texts";
import type { DownloadTrack, Estimate } from "./logic";

const t = texts.onboarding;
const SCALE = 30;
const pos = (m: number) => `${(Math.min(SCALE, Math.max(0, m)) / SCALE) * 100}%`;

// How the download track looks after step 4, after step 4's end mark.
const pastTrack: Record<DownloadTrack, string | false> = {
  all: "is-past",
  some: "is-partial",
  none: "is-failed",
  running: false,
};

export function Schedule({ step, est, download }: { step: number; est: Estimate; download: DownloadTrack }) {
  const q = est.q;
  const spans: [number, number][] = [
    [0, 1],
    [1, 3],
    [3, 5],
    [5, 5 + q],
    [5 + q, 8 + q],
    [8 + q, 13 + q],
  ];
  return (
    <div className="schedule" aria-label={t.schedule.label} role="group">
      <div className="schedule-scale">
        <div className="schedule-track">
          {spans.map(([a, b], i) => {
            const n = i + 1;
            if (n === 4) return null;
            const cls = ["schedule-seg", n < step && "is-past", n === step && "is-current"].filter(Boolean).join(" ");
            return (
              <span key={n} className={cls} style={{ left: pos(a), width: `calc(${pos(b)} - ${pos(a)})` }} title={t.stepNames[i]}>
                {n}
              </span>
            );
          })}
        </div>
        <div className="schedule-track schedule-track-low" title={t.schedule.downloadTrack}>
          <span
            className={["schedule-seg", step > 4 && pastTrack[download], step === 4 && "is-current"].filter(Boolean).join(" ")}
            data-testid="onb-download-track"
            style={{ left: pos(5), width: `calc(${pos(5 + q)} - ${pos(5)})` }}
            title={t.stepNames[3]}
          />
        </div>
        <span className="schedule-needle" style={{ left: pos(est.needle) }} aria-hidden="true" />
        <div className="schedule-ticks" aria-hidden="true">
          {[0, 5, 10, 15, 20, 25, 30].map((m) => (
            <span key={m} style={{ left: pos(m) }}>
              {m === 30 ? t.schedule.minutes : ""}
            </span>
          ))}
        </div>
      </div>
      <ol className="schedule-legend">
        {t.stepNames.map((name, i) => (
          <li key={name} className={i + 1 === step ? "is-current" : undefined} aria-current={i + 1 === step ? "step" : undefined}>
            {i + 1} {name}
          </li>
        ))}
      </ol>
    </div>
  );
}
