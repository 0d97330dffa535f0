// Steps 1 and 2: which programs, which shared folder.
import { Button } from "../controls/Button";
import { FitText } from "../controls/FitText";
import { Checkbox } from "../controls/Form";
import type { LibraryStatus } from "../Library/types";
import { useRootChooser } from "../Library/RootChooser";
import type { ProgramView } from "../Programs/types";
import { formatBytes } from "../text/format";
import { texts } from "../text/texts";

const t = texts.onboarding;

export const sizeOf = (p: ProgramView | undefined) => p?.latest?.downloadSize ?? 0;
// Only a program with a checked download for this system can be installed here.
export const downloadable = (p: ProgramView | undefined) => !!p?.latest?.availableForThisPlatform;

export function ProgramsStep({
  programs,
  selected,
  onToggle,
}: {
  programs: ProgramView[];
  selected: readonly string[];
  onToggle: (id: string, on: boolean) => void;
}) {
  const chosen = programs.filter((p) => selected.includes(p.id) && downloadable(p));
  const total = chosen.reduce((a, p) => a + sizeOf(p), 0);
  return (
    <>
      <h1 className="t-title">{t.step1.title}</h1>
      <p className="t-read">{t.step1.help}</p>
      <ul className="onb-programs" aria-label={t.step1.listLabel}>
        {programs.map((p) => {
          const can = downloadable(p);
          const on = can && selected.includes(p.id);
          return (
            <li key={p.id} className={`onb-program${on ? " is-selected" : ""}`} data-testid={`onb-program-${p.id}`}>
              <Checkbox checked={on} disabled={!can} onChange={(v) => onToggle(p.id, v)}>
                <span className="onb-program-use">{t.step1.uses[p.id] ?? p.name}</span>
              </Checkbox>
              <span className="t-data t-mute">{can ? formatBytes(sizeOf(p)) : t.step1.noDownload}</span>
              <div className="onb-program-name">
                <FitText text={p.name.toUpperCase()} size={44} minSize={20} maxSize={56} />
              </div>
            </li>
          );
        })}
      </ul>
      <p className="t-mute" data-testid="onb-selection">
        {chosen.length === 0 ? t.step1.none : t.step1.together(formatBytes(total))}
      </p>
    </>
  );
}

export function FolderStep({ status, onChosen, onLater }: { status: LibraryStatus | undefined; onChosen: () => void; onLater: () => void }) {
  const chooser = useRootChooser(onChosen);
  const root = status?.root ?? null;
  return (
    <>
      <h1 className="t-title">{t.step2.title}</h1>
      <p className="t-read">{t.step2.help}</p>
      {root ? (
        <div className="onb-folder">
          <p className="t-data" data-testid="onb-folder">
            {t.step2.chosen(root)}
          </p>
          {status?.configured && (
            <p className="t-mute" data-testid="onb-folder-counts">
              {status.firstRead
                ? t.step2.reading(status.firstRead.found)
                : t.step2.counts(status.entryCount, status.projectCount)}
            </p>
          )}
          <Button disabled={chooser.busy} onClick={chooser.start}>
            {t.step2.other}
          </Button>
        </div>
      ) : (
        <div className="onb-folder">
          <div className="onb-inline">
            <Button variant="primary" disabled={chooser.busy} onClick={chooser.start}>
              {t.step2.choose}
            </Button>
            <Button variant="text" onClick={onLater}>
              {t.step2.later}
            </Button>
          </div>
          <p className="t-mute">{t.step2.noFolder}</p>
        </div>
      )}
      {chooser.dialog}
    </>
  );
}
