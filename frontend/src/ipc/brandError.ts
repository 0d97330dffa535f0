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

// Why a page has no garment colour from the brand kit: the kit's failure, a
// kit that names none, or, for a page that wants one colour, a kit without
// it. Null while it loads and once it gives one.
export function brandGarmentProblem(
  failure: AppError | null | undefined,
  brand: { garmentColors: readonly { id: string }[] } | undefined,
  wanted?: string,
): string | null {
  if (failure) return brandKitProblem(failure);
  if (!brand) return null;
  if (brand.garmentColors.length === 0) return texts.common.brandNoGarments;
  if (wanted !== undefined && !brand.garmentColors.some((g) => g.id === wanted)) return texts.common.brandNoGarment(wanted);
  return null;
}
