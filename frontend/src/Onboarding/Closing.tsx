// Step 7: the closing screen with what the first start did.
import { useEffect, useRef } from "react";
import { Button } from "../controls/Button";
import { FitText } from "../controls/FitText";
import { texts } from "../text/texts";
import type { BatchItem } from "./logic";

const t = texts.onboarding.step7;
export const TEMPLATE_COUNT = 4;

export function summaryLines(items: readonly BatchItem[], folder: string | null): string[] {
  const lines = items.map((i) => {
    const name = i.name.toUpperCase();
    const version = i.installation?.version ?? i.plan?.version ?? "";
    if (i.state === "done" && i.setup === "done") return t.setUp(name, version);
    if (i.state === "done") return t.installed(name, version);
    return t.notLoaded(name);
  });
  if (folder) lines.push(t.folder(folder));
  lines.push(t.templates(TEMPLATE_COUNT));
  return lines;
}

export function Closing({ items, folder, onDone }: { items: BatchItem[]; folder: string | null; onDone: () => void }) {
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => button.current?.focus(), []);
  return (
    <section className="onb-closing" data-testid="onb-closing">
      <div className="onb-band">
        <FitText text={t.title} size={180} minSize={48} maxSize={320} />
      </div>
      <ul className="onb-summary t-data" aria-label={t.summary}>
        {summaryLines(items, folder).map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
      <Button ref={button} variant="primary" onClick={onDone}>
        {t.toStart}
      </Button>
    </section>
  );
}
