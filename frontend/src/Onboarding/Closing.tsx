// Step 7: the closing screen with what the first start did.
import { useEffect, useRef } from "react";
import { Button } from "../controls/Button";
import { FitText } from "../controls/FitText";
import { useCommandQuery } from "../ipc/query";
import type { TemplateSummary } from "../Start/types";
import { texts } from "../text/texts";
import type { BatchItem } from "./logic";

const t = texts.onboarding.step7;

// One line per program as it stands now (a download may still be running in
// the background), the folder, and the templates that are really shipped.
export function summaryLines(items: readonly BatchItem[], folder: string | null, templateCount: number | null): string[] {
  const lines = items.map((i) => {
    const name = i.name.toUpperCase();
    const version = i.installation?.version ?? i.plan?.version ?? "";
    switch (i.state) {
      case "done":
        return i.setup === "done" ? t.setUp(name, version) : t.installed(name, version);
      case "pending":
      case "running":
        return t.stillLoading(name);
      case "cancelled":
        return t.cancelled(name);
      case "failed":
        return t.notLoaded(name);
    }
  });
  if (folder) lines.push(t.folder(folder));
  if (templateCount !== null && templateCount > 0) lines.push(t.templates(templateCount));
  return lines;
}

export function Closing({ items, folder, onDone }: { items: BatchItem[]; folder: string | null; onDone: () => void }) {
  const button = useRef<HTMLButtonElement>(null);
  const templates = useCommandQuery<TemplateSummary[]>("templates_list");
  const count = Array.isArray(templates.data) ? templates.data.length : null;
  useEffect(() => button.current?.focus(), []);
  return (
    <section className="onb-closing" data-testid="onb-closing">
      <div className="onb-band">
        <FitText text={t.title} size={180} minSize={48} maxSize={320} />
      </div>
      <ul className="onb-summary t-data" aria-label={t.summary}>
        {summaryLines(items, folder, count).map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
      <Button ref={button} variant="primary" onClick={onDone}>
        {t.toStart}
      </Button>
    </section>
  );
}
