// Step 0: a test card whose channel search runs once and can be skipped.
import { useEffect, useRef, useState } from "react";
import { Button } from "../controls/Button";
import { FitText } from "../controls/FitText";
import { texts } from "../text/texts";

const t = texts.onboarding.card;
const CHANNELS = ["news", "shop", "studio"] as const;
export const DEFAULT_TICK_MS = 800;

// The search tick from the style variable; reduced motion sets it to 0.
export function searchTickMs(): number {
  const raw = getComputedStyle(document.documentElement).getPropertyValue("--dur-suchlauf-takt").trim();
  const n = Number.parseFloat(raw);
  if (!raw || !Number.isFinite(n)) return DEFAULT_TICK_MS;
  return raw.endsWith("ms") ? n : n * 1000;
}

export function TestCard({ version, onStart, onLater }: { version: string | null; onStart: () => void; onLater: () => void }) {
  const [tick] = useState(searchTickMs);
  const [channel, setChannel] = useState(tick <= 0 ? 2 : 0);
  const [done, setDone] = useState(tick <= 0);
  const doneRef = useRef(done);
  doneRef.current = done;
  const go = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (tick <= 0) return;
    const timers = [
      setTimeout(() => setChannel(1), tick),
      setTimeout(() => setChannel(2), 2 * tick),
      setTimeout(() => setDone(true), 3 * tick),
    ];
    return () => timers.forEach(clearTimeout);
  }, [tick]);

  useEffect(() => {
    if (done) go.current?.focus();
  }, [done]);

  const skip = () => {
    setChannel(2);
    setDone(true);
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      if (!doneRef.current) {
        e.preventDefault();
        skip();
        return;
      }
      // A focused button answers Enter with its own click.
      if (e.key === "Enter" && !(e.target instanceof HTMLButtonElement)) {
        e.preventDefault();
        onStart();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onStart]);

  return (
    <section
      className={`testcard testcard-${CHANNELS[channel]}`}
      aria-label={t.region}
      data-testid="testcard"
      data-done={done ? "true" : "false"}
      onPointerDown={() => {
        if (!doneRef.current) skip();
      }}
    >
      <div className="testcard-top">
        <Button variant="text" onClick={onLater}>
          {texts.onboarding.later}
        </Button>
      </div>
      <svg className="testcard-grid" viewBox="0 0 1200 800" preserveAspectRatio="xMidYMid slice" aria-hidden="true">
        {Array.from({ length: 13 }, (_, i) => (
          <line key={`v${i}`} x1={i * 100} y1={0} x2={i * 100} y2={800} />
        ))}
        {Array.from({ length: 9 }, (_, i) => (
          <line key={`h${i}`} x1={0} y1={i * 100} x2={1200} y2={i * 100} />
        ))}
        <circle cx={600} cy={400} r={340} />
        <line x1={590} y1={400} x2={610} y2={400} />
        <line x1={600} y1={390} x2={600} y2={410} />
      </svg>
      <div className="testcard-body">
        <div className="testcard-brand" role="img" aria-label={texts.onboarding.brand}>
          <FitText text="VELTRO" size={260} minSize={60} maxSize={420} />
          <FitText text="STUDIO" size={260} minSize={60} maxSize={420} />
        </div>
        <p className="testcard-line t-data" role={done ? "status" : undefined}>
          {t.line(version)}
        </p>
        <div className="testcard-bars">
          {t.bars.map((word, i) => (
            <span key={word} className={`testcard-bar testcard-bar-${CHANNELS[i]}${i === channel ? " is-current" : ""}`}>
              {i + 1} {word}
            </span>
          ))}
        </div>
        <p className="testcard-channel t-data">{t.channel(channel + 1)}</p>
        {done ? (
          <Button ref={go} variant="primary" onClick={onStart} data-testid="testcard-go">
            {t.go}
          </Button>
        ) : (
          <p className="testcard-hint">{t.hint}</p>
        )}
      </div>
    </section>
  );
}
