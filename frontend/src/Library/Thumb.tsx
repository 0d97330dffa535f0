// A thumbnail, or the file's extension while there is none (also when the
// preview answers with an error, as for a file type without previews yet).
// When a picture's preview fails, the shell is asked why: an unreadable file
// is marked as such, a CMYK, very large or unsupported picture gets a plain
// note, and a failed read is tried again a few times, each time later.
import { useEffect, useState } from "react";
import { bridgeThumbnailProblem } from "../bridge/bridge";
import { StatusIcon } from "../controls/icons";
import { texts } from "../text/texts";
import { extensionLabel } from "./logic";
import {
  PREVIEW_RETRY_MS,
  keptProblem,
  noPreviewBy,
  previewKey,
  previewProblem,
  unreadableBy,
  usePreviewFailures,
  usePreviewProblem,
} from "./previewFailures";
import type { LibraryEntry } from "./types";

type ThumbEntry = Pick<LibraryEntry, "kind" | "thumbnailUrl" | "size" | "modifiedAt" | "fileName">;

// The failed reads of one version of the file, and whether the next try waits.
interface Tries {
  key: string | null;
  failed: number;
  waiting: boolean;
}

export function Thumb({ entry }: { entry: ThumbEntry }) {
  const key = previewKey(entry);
  const problem = usePreviewProblem(entry);
  const mark = usePreviewFailures((s) => s.mark);
  const [stored, setTries] = useState<Tries>({ key, failed: 0, waiting: false });
  // A new version of the file starts afresh.
  const tries: Tries = stored.key === key ? stored : { key, failed: 0, waiting: false };
  const delay = tries.waiting ? PREVIEW_RETRY_MS[tries.failed - 1] : undefined;
  useEffect(() => {
    // No delay left: the tries are used up for this version and this visit.
    if (delay === undefined) return;
    const timer = setTimeout(() => setTries((t) => (t.key === key ? { ...t, waiting: false } : t)), delay);
    return () => clearTimeout(timer);
  }, [key, delay, tries.failed]);

  const url = entry.thumbnailUrl;
  if (url !== null && key !== null && problem === undefined && !tries.waiting) {
    const failed = () => {
      setTries({ key, failed: tries.failed + 1, waiting: true });
      void bridgeThumbnailProblem(url).then((answer) => {
        const found = previewProblem(answer);
        if (keptProblem(found)) mark(key, found);
      });
    };
    return <img key={tries.failed} src={url} alt="" loading="lazy" decoding="async" onError={failed} />;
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
