// Why the brand kit did not read, said to the user: a broken brand.json is
// named by its file; the reader's own words (and the full path) stay in the
// error, as for the other file readers.
import { describeAppError, type AppError } from "./errors";
import { texts } from "../text/texts";

export function brandKitProblem(e: AppError): string {
  if (e.kind === "packInvalid") {
    const reason = String(e.reason ?? "");
    const cut = reason.indexOf(": ");
    const path = cut > 0 ? reason.slice(0, cut) : "";
    const file = path.split(/[\\/]/).pop() ?? "";
    return texts.common.brandUnreadable(texts.common.brandFileBroken(file));
  }
  return texts.common.brandUnreadable(describeAppError(e).text);
}
