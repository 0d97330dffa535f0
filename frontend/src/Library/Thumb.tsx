// A thumbnail, or the file's extension while there is none (also when the
// preview answers with an error, as for a file type without previews yet).
// When a picture's preview fails, the shell is asked why: an unreadable file
// is marked as such, a CMYK, very large or unsupported picture gets a plain
// note, and a failed read is tried again a few times, each time later: the
// tries of a file version are the page's, whichever view shows it.
import { bridgeThumbnailProblem } from "../bridge/bridge";
import { StatusIcon } from "../controls/icons";
import { texts } from "../text/texts";
import { extensionLabel } from "./logic";
import {
  keptProblem,
  noPreviewBy,
  previewKey,
  previewProblem,
  unreadableBy,
  usePreviewFailures,
  usePreviewProblem,
  usePreviewTries,
} from "./previewFailures";
import type { LibraryEntry } from "./types";

type ThumbEntry = Pick<LibraryEntry, "kind" | "thumbnailUrl" | "size" | "modifiedAt" | "fileName">;

export function Thumb({ entry }: { entry: ThumbEntry }) {
  const key = previewKey(entry);
  const problem = usePreviewProblem(entry);
  const mark = usePreviewFailures((s) => s.mark);
  const readFailed = usePreviewFailures((s) => s.readFailed);
  const tries = usePreviewTries(key);

  const url = entry.thumbnailUrl;
  if (url !== null && key !== null && problem === undefined && !tries.waiting) {
    const attempt = tries.failed;
    const failed = () => {
      // The other views of this try report it too; it is asked about once.
      if (!readFailed(key, attempt)) return;
      void bridgeThumbnailProblem(url).then((answer) => {
        const found = previewProblem(answer);
        if (keptProblem(found)) mark(key, found);
      });
    };
    return <img key={attempt} src={url} alt="" loading="lazy" decoding="async" onError={failed} />;
  }
  const picture = entry.kind === "image";
  if (picture && unreadableBy(problem) !== null) {
    return (
      <span className="library-unreadable" data-testid="library-unreadable">
        <StatusIcon kind="warn" size={20} />
        <span>{texts.library.unreadable.badge}</span>
      </span>
    );
  }
  const reason = picture ? noPreviewBy(problem) : null;
  const note = reason !== null ? texts.library.noPreview[reason] : null;
  return (
    <span className="library-ext" data-testid="library-ext">
      <span className="t-data">{extensionLabel(entry.fileName)}</span>
      {note !== null && (
        <span className="library-ext-note" data-testid="library-no-preview">
          {note}
        </span>
      )}
    </span>
  );
}
