// The shared folder: where it is, how many files it holds, and a way to change it.
import { texts } from "../text/texts";
import { Button } from "../controls/Button";
import type { LibraryStatus } from "../Library/types";

const t = texts.start.folder;

export function FolderPanel({
  status,
  awayRoot,
  projectsFailed,
  onChange,
  chooserBusy,
  offerChooser,
}: {
  status: LibraryStatus | undefined;
  // The chosen folder while no library could be opened for it.
  awayRoot: string | null;
  projectsFailed: boolean;
  onChange: () => void;
  chooserBusy: boolean;
  // Without a folder: whether this panel offers the chooser (the projects
  // panel does while it has nothing to list).
  offerChooser: boolean;
}) {
  let body;
  if (!status) {
    body = <div className="start-folder-line start-placeholder" aria-hidden="true" />;
  } else if ((status.configured && status.root) || awayRoot !== null) {
    const root = awayRoot ?? status.root ?? "";
    body = (
      <>
        <p className="start-folder-line t-data t-trunc selectable" title={root} data-testid="start-folder-line">
          {projectsFailed || awayRoot !== null
            ? t.unreachable(root)
            : status.firstRead
              ? t.reading(root, status.firstRead.found)
              : t.summary(root, status.entryCount)}
        </p>
        <Button small disabled={chooserBusy} onClick={onChange}>
          {t.change}
        </Button>
      </>
    );
  } else {
    body = (
      <>
        <p className="t-mute">{t.none}</p>
        {offerChooser && (
          <Button small disabled={chooserBusy} onClick={onChange}>
            {t.choose}
          </Button>
        )}
      </>
    );
  }
  return (
    <section className="start-panel start-folder" aria-label={t.title}>
      <div className="start-panel-head">
        <h2 className="t-section">{t.title}</h2>
      </div>
      {body}
    </section>
  );
}
