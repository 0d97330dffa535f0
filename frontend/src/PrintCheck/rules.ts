// Turns a print report into the check rows the page shows: groups, German texts,
// planned fixes, counts and verdict. Pure functions only.
import { texts } from "../text/texts";
import { formatBytes, formatDecimal, formatPercent, formatPixels, NONE } from "../text/format";
import { unhandled } from "../ipc/errors";
import type { Finding, FixKind, GarmentColor, PrintProfile, PrintReport, PrintRuleId, RuleSeverity } from "./types";

export type CheckState = "ok" | "info" | "warning" | "error" | "open";

export const CHECK_GROUPS = [
  "format",
  "size",
  "resolution",
  "fit",
  "alphaBg",
  "semi",
  "ghost",
  "strokes",
  "color",
  "fileSize",
  "contrast",
] as const;
export type CheckGroup = (typeof CHECK_GROUPS)[number];

export interface CheckRow {
  id: CheckGroup;
  state: CheckState;
  findings: Finding[];
  notCheckedWhy: string | null;
  // Why the export refuses the request this check judges, in the export's words.
  refusal?: string;
  title: string;
  measured: string;
  limit: string;
}

export interface CheckSummary {
  errors: number;
  warnings: number;
  infos: number;
  unchecked: number;
  satisfied: number;
  verdict: "ok" | "warning" | "error";
}

const RANK: Record<RuleSeverity, number> = { info: 0, warning: 1, error: 2 };

const GROUP_RULES: Record<CheckGroup, readonly PrintRuleId[]> = {
  format: [
    "format.unreadable",
    "format.notUploadable",
    "format.jpegNoAlpha",
    "format.animated",
    "format.interlaced",
    "format.bitDepth16",
    "format.indexed",
  ],
  size: ["size.belowMinPixels", "size.aboveMaxPixels"],
  resolution: [
    "resolution.tooLow",
    "resolution.belowTarget",
    "resolution.metadataMismatch",
    "resolution.upscaleNeeded",
  ],
  fit: ["layout.empty", "layout.exceedsPrintArea", "layout.exceedsSafeArea", "layout.touchesEdge"],
  alphaBg: ["alpha.missing", "alpha.opaqueBackground"],
  semi: ["alpha.semiTransparent"],
  ghost: ["alpha.ghostPixels"],
  strokes: ["detail.thinLines"],
  color: [
    "color.cmyk",
    "color.noProfile",
    "color.unsupportedProfile",
    "color.profileDiffers",
    "color.grayscale",
    "color.nearBlack",
  ],
  fileSize: ["file.tooLarge"],
  contrast: ["contrast.lowOnGarment"],
};

const GROUP_OF = new Map<string, CheckGroup>(
  CHECK_GROUPS.flatMap((g) => GROUP_RULES[g].map((id) => [id, g] as [string, CheckGroup])),
);

export function groupOfRule(ruleId: PrintRuleId): CheckGroup {
  return GROUP_OF.get(ruleId) ?? unhandled(ruleId, "Regel");
}

const pt = texts.print;
const mmOf = (px: number, dpi: number) => formatDecimal((px / (dpi > 0 ? dpi : 300)) * 25.4, 1);

function measuredAndLimit(group: CheckGroup, report: PrintReport, profile: PrintProfile, findings: Finding[]) {
  const c = pt.checks;
  switch (group) {
    case "format":
      return { measured: String(report.file.format).toUpperCase(), limit: c.format.limit };
    case "size":
      return {
        measured: formatPixels(report.file.widthPx, report.file.heightPx),
        limit: c.size.limit(profile.minPxPerSide, profile.maxPxPerSide),
      };
    case "resolution":
      return {
        measured: pt.values.atWidth(
          Math.round(report.placement.effectiveDpi),
          Math.round(report.placement.plannedWidthMm),
        ),
        limit: c.resolution.limit(profile.targetDpi),
      };
    case "fit":
      return {
        measured: `${formatDecimal(report.placement.plannedWidthMm, 1)} × ${formatDecimal(report.placement.plannedHeightMm, 1)} mm`,
        limit: c.fit.limit(String(profile.printAreaMm.width), String(profile.printAreaMm.height)),
      };
    case "alphaBg":
      return {
        measured: report.alpha.present ? pt.values.alphaPresent : pt.values.alphaMissing,
        limit: c.alphaBg.limit,
      };
    case "semi":
      return {
        measured: report.alpha.present ? formatPercent(report.alpha.semiAreaShareOfVisible) : NONE,
        limit: c.semi.limit(formatPercent(profile.alpha.warnShare)),
      };
    case "ghost":
      return { measured: pt.values.pixels(report.alpha.ghostPixelCount), limit: c.ghost.limit };
    case "strokes":
      return {
        measured: report.minStrokePx === null ? NONE : `${mmOf(report.minStrokePx, profile.targetDpi)} mm`,
        limit: c.strokes.limit(mmOf(profile.strokes.warnBelowPx, profile.targetDpi)),
      };
    case "color":
      return {
        measured: pt.values.colorProfile[report.color.profile] ?? pt.values.colorProfile.other,
        limit: c.color.limit,
      };
    case "fileSize":
      return {
        measured: formatBytes(report.file.fileBytes),
        limit: c.fileSize.limit(formatBytes(profile.maxFileBytes), formatBytes(profile.warnFileBytes)),
      };
    case "contrast":
      return {
        measured: findings.length > 0 ? pt.values.contrastLow : report.garment ? pt.values.contrastFine : NONE,
        limit: c.contrast.limit,
      };
  }
}

// Groups with a rule the analysis left out for this report: a CMYK picture
// is never decoded, so its pixel rules do not run; without a visible motif
// there is no width to judge a resolution by and no motif to set off the
// garment. Such a group is not checked unless a rule that did run found fault.
function skippedGroups(report: PrintReport, garments: readonly GarmentColor[] | undefined): Map<CheckGroup, string> {
  const why = pt.report.notCheckedWhy;
  const skipped = new Map<CheckGroup, string>();
  if (report.file.channels === "cmyk") {
    for (const g of ["size", "resolution", "fit", "alphaBg", "semi", "ghost", "contrast"] as const) skipped.set(g, why.cmyk);
  } else if (report.findings.some((f) => f.ruleId === "layout.empty")) {
    skipped.set("resolution", why.noMotif);
    skipped.set("contrast", why.noMotif);
  } else if (garmentWithoutColour(report, garments)) {
    skipped.set("contrast", why.textile);
  }
  return skipped;
}

// The analysis reads a textile colour as the scan does: blanks trimmed, any
// leading "#" dropped, then exactly three or six hex digits. Anything else
// switches the contrast test off while the report still names the garment.
export function textileHexReads(text: string): boolean {
  return /^([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.test(text.trim().replace(/^#+/, ""));
}

// The report names the garment it was checked on by id; its colour comes
// from the brand kit the analysis read it from.
function garmentWithoutColour(report: PrintReport, garments: readonly GarmentColor[] | undefined): boolean {
  const id = report.garment?.colorId;
  if (id === undefined || !garments) return false;
  const used = garments.find((g) => g.id === id);
  return used?.textileHex !== undefined && !textileHexReads(used.textileHex);
}

// `garments` are the brand kit's colours the report's garment is looked up in;
// without them a garment in the report counts as measured.
export function buildPrintChecks(
  report: PrintReport,
  profile: PrintProfile,
  garments?: readonly GarmentColor[],
): CheckRow[] {
  const skipped = skippedGroups(report, garments);
  return CHECK_GROUPS.map((id) => {
    const findings = report.findings.filter((f) => groupOfRule(f.ruleId) === id);
    let state: CheckState = "ok";
    for (const f of findings) {
      if (state === "ok" || RANK[f.severity] > RANK[state as RuleSeverity]) state = f.severity;
    }
    let notCheckedWhy: string | null = null;
    if (findings.length === 0 && id === "strokes" && report.minStrokePx === null) {
      state = "open";
      notCheckedWhy = pt.report.notCheckedWhy.strokes;
    }
    if (findings.length === 0 && id === "contrast" && !report.garment) state = "open";
    const reason = skipped.get(id);
    if (reason && (state === "ok" || state === "info")) {
      state = "open";
      notCheckedWhy = reason;
    }
    return { id, state, findings, notCheckedWhy, title: pt.checks[id].title, ...measuredAndLimit(id, report, profile, findings) };
  });
}

// A row drops to info only when every warning and error in it is covered by a planned fix.
export function markPlannedFixes(rows: readonly CheckRow[], planned: ReadonlySet<FixKind>): CheckRow[] {
  return rows.map((row) => {
    if (row.state !== "error" && row.state !== "warning") return row;
    const serious = row.findings.filter((f) => f.severity !== "info");
    if (serious.length === 0) return row;
    return serious.every((f) => f.fix !== null && planned.has(f.fix)) ? { ...row, state: "info" } : row;
  });
}

export function summarizeChecks(rows: readonly CheckRow[]): CheckSummary {
  const count = (s: CheckState) => rows.filter((r) => r.state === s).length;
  const errors = count("error");
  const warnings = count("warning");
  const infos = count("info");
  const unchecked = count("open");
  const satisfied = count("ok") + infos;
  const verdict = errors > 0 ? "error" : warnings > 0 || unchecked > 0 ? "warning" : "ok";
  return { errors, warnings, infos, unchecked, satisfied, verdict };
}

// The verdict's word: a warning that comes only from rules not checked is
// named as such, so the word never speaks of hints the count does not hold.
export type VerdictWord = "ok" | "warning" | "unchecked" | "error";

export function verdictWord(summary: CheckSummary): VerdictWord {
  if (summary.verdict === "warning" && summary.warnings === 0 && summary.unchecked > 0) return "unchecked";
  return summary.verdict;
}

const SORT_RANK: Record<CheckState, number> = { error: 0, warning: 1, info: 2, open: 3, ok: 4 };

export function sortChecks(rows: readonly CheckRow[]): CheckRow[] {
  // Array sort is stable, so equal states keep the group order.
  return [...rows].sort((a, b) => SORT_RANK[a.state] - SORT_RANK[b.state]);
}

// Parameter readers: a missing or mistyped value prints as 0 or empty, never "undefined".
function num(f: Finding, key: string): number {
  const v = f.params[key];
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}
function str(f: Finding, key: string): string {
  const v = f.params[key];
  if (typeof v === "string") return v;
  if (typeof v === "number") return String(v);
  return "";
}
function mm(f: Finding, key: string): string {
  const v = num(f, key);
  return `${formatDecimal(v, Number.isInteger(v) ? 0 : 1)} mm`;
}
const one = (f: Finding, key: string) => formatDecimal(num(f, key), 1);

export function findingText(f: Finding): { title: string; detail: string } {
  const t = (title: string, detail: string) => ({ title, detail });
  switch (f.ruleId) {
    case "format.unreadable":
      return t("Datei nicht lesbar", "Die Datei lässt sich nicht öffnen. Exportiere sie aus dem Programm als PNG mit 8 Bit.");
    case "format.notUploadable":
      return t("Format wird gewandelt", "TIFF und WebP lädt Shirtigo nicht an. Der Export wandelt sie in PNG.");
    case "format.jpegNoAlpha":
      return t(
        "JPEG ohne Transparenz",
        "Ein JPEG hat keinen durchsichtigen Hintergrund: Der weiße Kasten würde mitgedruckt. Exportiere das Motiv als PNG mit Transparenz.",
      );
    case "format.animated":
      return t("Animierte Datei", "Nur das erste Bild zählt. Exportiere das Motiv als einfaches PNG.");
    case "format.interlaced":
      return t("Verschachtelte PNG", "Shirtigo lehnt verschachtelte (interlaced) Dateien ab. Der Export speichert sie normal.");
    case "format.bitDepth16":
      return t("16 Bit pro Kanal", "Der Export rechnet auf 8 Bit um. Farben bleiben für den Druck gleich.");
    case "format.indexed":
      return t("Indizierte Farben", "Die Datei nutzt eine Farbpalette. Der Export wandelt sie in RGB.");
    case "size.belowMinPixels":
      return t(
        "Zu wenige Pixel",
        `${num(f, "widthPx")} × ${num(f, "heightPx")} px: Je Seite braucht es mindestens ${num(f, "minPx")} px.`,
      );
    case "size.aboveMaxPixels":
      return t(
        "Zu viele Pixel",
        `${num(f, "widthPx")} × ${num(f, "heightPx")} px: Je Seite sind höchstens ${num(f, "maxPx")} px erlaubt.`,
      );
    case "file.tooLarge":
      return t(
        "Datei sehr groß",
        `${formatBytes(num(f, "fileBytes"))} bei einer Grenze von ${formatBytes(num(f, "limitBytes"))}. Schneide leere Ränder ab oder packe verlustfrei stärker.`,
      );
    case "resolution.tooLow":
      return t(
        "Auflösung zu niedrig",
        `Nur ${num(f, "effectiveDpi")} dpi bei dieser Druckbreite, unter 150 dpi druckt unscharf. Verringere die Breite auf höchstens ${num(f, "maxWidthMm")} mm oder lege das Motiv größer an.`,
      );
    case "resolution.belowTarget":
      return t(
        "Unter 300 dpi",
        `${num(f, "effectiveDpi")} dpi bei dieser Druckbreite, Ziel sind ${num(f, "targetDpi")} dpi. Bis ${num(f, "maxWidthMm")} mm Breite bleibt die Auflösung gut.`,
      );
    case "resolution.metadataMismatch":
      return t("Auflösung in der Datei falsch", `Die Datei nennt ${num(f, "dpi")} dpi. Der Export schreibt 300 dpi.`);
    case "resolution.upscaleNeeded":
      return t(
        "Hochrechnen nötig",
        "Für 300 dpi müsste das Motiv hochgerechnet werden. Das erfindet keine Details. Besser: als Vektor aus Inkscape exportieren.",
      );
    case "layout.empty":
      return t("Kein Motiv gefunden", "Die Datei enthält keine sichtbaren Pixel.");
    case "layout.exceedsPrintArea":
      return t(
        "Größer als die Druckfläche",
        `${mm(f, "widthMm")} × ${mm(f, "heightMm")} passen nicht in ${mm(f, "areaWidthMm")} × ${mm(f, "areaHeightMm")}. Verringere die Druckbreite.`,
      );
    case "layout.exceedsSafeArea":
      return t(
        "Über die Sicherheitsfläche hinaus",
        `${mm(f, "widthMm")} × ${mm(f, "heightMm")} ragen über ${mm(f, "safeWidthMm")} × ${mm(f, "safeHeightMm")} hinaus. Auf kleinen Größen kann das Motiv angeschnitten werden.`,
      );
    case "layout.touchesEdge":
      return t("Motiv berührt den Rand", "Der Export schneidet transparente Ränder ohnehin ab; hier ist nichts zu tun.");
    case "color.cmyk":
      return t(
        "CMYK-Datei",
        "Der Export kann CMYK-Dateien nicht umrechnen. Wandle die Datei in einem Bildprogramm in RGB um und prüfe sie dann erneut.",
      );
    case "color.noProfile":
      return t("Kein Farbprofil", "Der Export nimmt sRGB an.");
    case "color.unsupportedProfile":
      return t("Farbprofil nicht unterstützt", "Der Export rechnet das Profil in Adobe RGB um.");
    case "color.profileDiffers":
      return t(
        "Profil wird umgerechnet",
        `${str(f, "from") || "sRGB"} wird nach ${str(f, "to") || "Adobe RGB"} umgerechnet. Shirtigo empfiehlt Adobe RGB, akzeptiert aber auch sRGB.`,
      );
    case "color.grayscale":
      return t("Graustufen", "Das Motiv wird in Grautönen gedruckt.");
    case "color.nearBlack":
      return t(
        "Fast-Schwarz",
        "Fast-Schwarz bekommt eine weiße Unterlage, reines Schwarz (#000000) nicht. Der Export kann auf Reinschwarz setzen.",
      );
    case "alpha.missing":
      return t(
        "Kein Alphakanal",
        "Ohne Transparenz wird das ganze Rechteck gedruckt. Exportiere das Motiv als PNG mit durchsichtigem Hintergrund.",
      );
    case "alpha.opaqueBackground":
      return t(
        "Deckender Hintergrund",
        "Der Hintergrund würde als Fläche mitgedruckt. Entferne ihn, zum Beispiel unter Freistellen.",
      );
    case "alpha.semiTransparent":
      return t(
        "Halbtransparente Flächen",
        `${one(f, "sharePercent")} % der sichtbaren Pixel sind halbtransparent. Auf farbigem Textil gibt das einen grauen Schleier, bei DTF druckt es gar nicht. Runde die Transparenz auf 0 oder 100 %.`,
      );
    case "alpha.ghostPixels":
      return t(
        "Geisterpixel",
        `${num(f, "count")} fast unsichtbare Pixel liegen außerhalb des Motivs und würden den Zuschnitt vergrößern.`,
      );
    case "detail.thinLines":
      return t(
        "Sehr dünne Linien",
        `Die dünnste Linie ist ${one(f, "minStrokeMm")} mm breit, empfohlen sind mindestens 0,8 mm. Dünne Linien gehen im Druck verloren.`,
      );
    case "contrast.lowOnGarment":
      return t(
        "Wenig Kontrast zum Textil",
        `Ein großer Teil des Motivs hebt sich kaum von „${str(f, "garment")}“ ab. Wähle eine andere Textilfarbe oder färbe das Motiv um.`,
      );
    default:
      return unhandled(f.ruleId, "Regel");
  }
}
