// A thumbnail, or the file's extension while there is none (also when the
// preview answers with an error, as for a file type without previews yet).
import { useState } from "react";
import { extensionLabel } from "./logic";

export function Thumb({ url, fileName }: { url: string | null; fileName: string }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (url !== null && failed !== url) {
    return <img src={url} alt="" loading="lazy" decoding="async" onError={() => setFailed(url)} />;
  }
  return (
    <span className="library-ext t-data" data-testid="library-ext">
      {extensionLabel(fileName)}
    </span>
  );
}
