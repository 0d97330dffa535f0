// A thumbnail, or the file's extension while there is none (also when the
// preview answers with an error, as for a file type without previews yet).
// A picture whose preview failed is marked as unreadable instead.
import { StatusIcon } from "../controls/icons";
import { texts } from "../text/texts";
import { extensionLabel } from "./logic";
import { previewKey, usePreviewFailures, useUnreadable } from "./previewFailures";
import type { LibraryEntry } from "./types";

type ThumbEntry = Pick<LibraryEntry, "kind" | "thumbnailUrl" | "size" | "modifiedAt" | "fileName">;

export function Thumb({ entry }: { entry: ThumbEntry }) {
  const key = previewKey(entry);
  const failed = usePreviewFailures((s) => key !== null && s.failed.has(key));
  const mark = usePreviewFailures((s) => s.mark);
  const unreadable = useUnreadable(entry);
  if (entry.thumbnailUrl !== null && key !== null && !failed) {
    return (
      <img src={entry.thumbnailUrl} alt="" loading="lazy" decoding="async" onError={() => mark(key)} />
    );
  }
  if (unreadable) {
    return (
      <span className="library-unreadable" data-testid="library-unreadable">
        <StatusIcon kind="warn" size={20} />
        <span>{texts.library.unreadable.badge}</span>
      </span>
    );
  }
  return (
    <span className="library-ext t-data" data-testid="library-ext">
      {extensionLabel(entry.fileName)}
    </span>
  );
}
