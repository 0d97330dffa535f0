// The catalog a list comes from, by date and origin, as the programs page and
// the updates list name it.
import { formatDate } from "../text/format";
import { texts } from "../text/texts";
import type { CatalogStatus } from "./types";

export function catalogLine(catalog: CatalogStatus): string {
  const t = texts.programs;
  return t.catalogLine(formatDate(catalog.generatedAt), t.catalogOrigin[catalog.source] ?? catalog.source);
}
