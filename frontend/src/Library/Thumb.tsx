// A thumbnail, or the file's extension while there is none (also when the
// preview answers with an error, as for a file type without previews yet).
// When a picture's preview fails, the shell is asked why: an unreadable file
// is marked as such, a CMYK or very large picture gets a plain note, and a
// failed read is tried again later.
import { useEffect, useState } from "react";
import { bridgeThumbnailProblem } from "../bridge/bridge";
import { StatusIcon } from "../controls/icons";
import { texts } from "../text/texts";
import { extensionLabel } from "./logic";
import {
  PREVIEW_RETRY_MS,
  keptProblem,
  previewKey,
  previewProblem,
  unreadableBy,
  usePreviewFailures,
  usePreviewProblem,
} from "./previewFailures";
import type { LibraryEntry } from "./types";

type ThumbEntry = Pick<LibraryEntry, "kind" | "thumbnailUrl" | "size" | "modifiedAt" | "fileName">;

export function Thumb({ entry }: { entry: ThumbEntry }) {
  const key = previewKey(entry);
  const problem = usePreviewProblem(entry);
  const mark = usePreviewFailures((s) => s.mark);
  // The version whose thumbnail failed just now and waits for its next try.
  const [waiting, setWaiting] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (waiting === null) return;
    const timer = setTimeout(() => {
      setWaiting(null);
      setAttempt((a) => a + 1);
    }, PREVIEW_RETRY_MS);
    return () => clearTimeout(timer);
  }, [waiting]);

  const url = entry.thumbnailUrl;
  if (url !== null && key !== null && problem === undefined && waiting !== key) {
    const failed = () => {
      setWaiting(key);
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
  const note = picture && (problem === "cmyk" || problem === "tooLarge") ? texts.library.noPreview[problem] : null;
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
