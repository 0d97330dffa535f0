import { asSentence, formatBytes, formatCount } from "../text/format";

export const APP_ERROR_KINDS = [
  "notFound",
  "invalidInput",
  "planExpired",
  "consentMismatch",
  "busy",
  "cancelled",
  "io",
  "permissionDenied",
  "diskFull",
  "network",
  "httpStatus",
  "hostNotAllowed",
  "insecureUrl",
  "checksumMismatch",
  "sizeMismatch",
  "signatureInvalid",
  "catalogRollback",
  "catalogIncompatible",
  "unsupportedPlatform",
  "archiveInvalid",
  "archiveUnsafeEntry",
  "archiveTooLarge",
  "installVerificationFailed",
  "launchFailed",
  "setupConflict",
  "setupUnsupported",
  "imageDecode",
  "imageUnsupported",
  "imageTooLarge",
  "unsupportedFormat",
  "libraryNotConfigured",
  "libraryRootInvalid",
  "packInvalid",
  "updateFailed",
  "internal",
] as const;

export type AppErrorKind = (typeof APP_ERROR_KINDS)[number];

export type EntityKind =
  | "program"
  | "installation"
  | "plan"
  | "job"
  | "fileHandle"
  | "libraryEntry"
  | "project"
  | "template"
  | "printProfile"
  | "setupScope"
  | "setupRecord"
  | "mockupTemplate"
  | "socialTemplate"
  | "garmentColor"
  | "artifact"
  | "catalogLink"
  | "setupPack";

export type BusyReason = "jobRunning" | "setupRunning" | "updateRunning" | "programRunning";
export type IoOp = "read" | "write" | "rename" | "remove" | "createDir" | "copy" | "metadata" | "spawn" | "mount";

export type AppError =
  | { kind: "notFound"; entity: EntityKind; id: string }
  | { kind: "invalidInput"; field: string; reason: string }
  | { kind: "planExpired" }
  | { kind: "consentMismatch" }
  | { kind: "busy"; reason: BusyReason; jobId?: string | null }
  | { kind: "cancelled" }
  | { kind: "io"; op: IoOp; path?: string | null; message: string }
  | { kind: "permissionDenied"; path: string }
  | { kind: "diskFull"; path: string; neededBytes: number; availableBytes: number }
  | { kind: "network"; host: string; message?: string | null; retryable: boolean }
  | { kind: "httpStatus"; host: string; status: number }
  | { kind: "hostNotAllowed"; host: string }
  | { kind: "insecureUrl" }
  | { kind: "checksumMismatch"; file?: string; expected?: string; actual?: string }
  | { kind: "sizeMismatch"; expected: number; actual: number }
  | { kind: "signatureInvalid"; subject: "catalog" | "artifact" | "appUpdate" }
  | { kind: "catalogRollback" }
  | { kind: "catalogIncompatible"; minAppVersion: string }
  | { kind: "unsupportedPlatform" }
  | { kind: "archiveInvalid"; reason: string }
  | { kind: "archiveUnsafeEntry"; entry: string }
  | { kind: "archiveTooLarge"; limitBytes: number }
  | { kind: "installVerificationFailed"; reason: string }
  | { kind: "launchFailed"; reason: string }
  | { kind: "setupConflict"; files: string[] }
  | { kind: "setupUnsupported"; reason: "noPack" | "programVersion" | "installKind" | "platform" }
  | { kind: "imageDecode"; reason: string }
  | { kind: "imageUnsupported"; reason: string }
  | { kind: "imageTooLarge"; widthPx: number; heightPx: number; maxPixels: number }
  | { kind: "unsupportedFormat"; format: string; supported: string[] }
  | { kind: "libraryNotConfigured" }
  | {
      kind: "libraryRootInvalid";
      reason: "notADirectory" | "notWritable" | "insideAppData" | "systemDirectory";
    }
  | { kind: "packInvalid"; reason: string }
  | { kind: "updateFailed"; reason: string }
  | { kind: "internal"; message: string; correlationId: string };

export type AppErrorOf<K extends AppErrorKind> = Extract<AppError, { kind: K }>;

const KIND_SET: ReadonlySet<string> = new Set(APP_ERROR_KINDS);

export const UNKNOWN_CORRELATION = "unbekannt";

export function isAppError(value: unknown): value is AppError {
  if (typeof value !== "object" || value === null) return false;
  const kind = (value as { kind?: unknown }).kind;
  return typeof kind === "string" && KIND_SET.has(kind);
}

export function internalError(message: string): AppErrorOf<"internal"> {
  return { kind: "internal", message, correlationId: UNKNOWN_CORRELATION };
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

// The shell's reply envelope {ok:false, error:<value>}: the bridge normally
// rejects with the error value itself, but an envelope that slips through
// (whole, or as JSON text) must still yield the AppError inside it.
function envelopeError(value: unknown): { found: true; error: unknown } | { found: false } {
  if (typeof value === "object" && value !== null && !Array.isArray(value)) {
    const v = value as { ok?: unknown; error?: unknown };
    if (v.ok === false && "error" in v) return { found: true, error: v.error };
  }
  return { found: false };
}

// Finds an AppError in a rejection value, looking through JSON text and reply
// envelopes a few levels deep; null when there is none.
function findAppError(value: unknown, depth: number): AppError | null {
  if (depth > 4) return null;
  if (isAppError(value)) return value;
  const env = envelopeError(value);
  if (env.found) return findAppError(env.error, depth + 1);
  if (typeof value === "string") {
    const parsed = parseJson(value);
    return parsed === undefined || typeof parsed === "number" ? null : findAppError(parsed, depth + 1);
  }
  if (value instanceof Error) {
    return findAppError(value.message, depth + 1);
  }
  return null;
}

export function toAppError(value: unknown): AppError {
  const found = findAppError(value, 0);
  if (found) return found;
  const env = envelopeError(value);
  const inner = env.found ? env.error : value;
  if (typeof inner === "string") {
    // A JSON string (the shell's own refusal sent as JSON text) reads as its content.
    const parsed = parseJson(inner);
    return internalError(typeof parsed === "string" ? parsed : inner);
  }
  if (inner instanceof Error) return internalError(inner.message);
  return internalError("Unbekannter Fehler");
}

export function unhandled(value: unknown, label = "Wert"): never {
  let json: string;
  try {
    json = JSON.stringify(value) ?? String(value);
  } catch {
    json = String(value);
  }
  throw new Error(`${label} nicht behandelt: ${json}`);
}

export interface ErrorDescription {
  title: string;
  text: string;
  safe: string;
}

// Each word is the object of "… gibt es nicht mehr": a masculine one is in the
// accusative.
const ENTITY_WORDS: Record<EntityKind, string> = {
  program: "Das Programm",
  installation: "Die Installation",
  plan: "Die Vorschau",
  job: "Den Auftrag",
  fileHandle: "Die Datei",
  libraryEntry: "Den Bibliothekseintrag",
  project: "Das Projekt",
  template: "Die Vorlage",
  printProfile: "Das Druckprofil",
  setupScope: "Die Einrichtung",
  setupRecord: "Die Einrichtung",
  mockupTemplate: "Die Mockup-Vorlage",
  socialTemplate: "Die Social-Vorlage",
  garmentColor: "Die Textilfarbe",
  artifact: "Die Datei",
  catalogLink: "Den Verweis",
  setupPack: "Das Einrichtungspaket",
};

const IO_WORDS: Record<IoOp, string> = {
  read: "Lesen",
  write: "Schreiben",
  rename: "Umbenennen",
  remove: "Löschen",
  createDir: "Ordner anlegen",
  copy: "Kopieren",
  metadata: "Dateiinfo lesen",
  spawn: "Starten",
  mount: "Einbinden",
};

const BUSY_TEXTS: Record<BusyReason, string> = {
  jobRunning: "Dafür läuft gerade schon ein Auftrag. Warte, bis er fertig ist, oder brich ihn unter Aufträge ab.",
  setupRunning: "Eine Einrichtung läuft gerade. Warte, bis sie fertig ist.",
  updateRunning: "Ein Update läuft gerade. Warte, bis es fertig ist.",
  programRunning: "Das Programm ist noch geöffnet. Speichere und schließe es, dann geht es weiter.",
};

const SETUP_UNSUPPORTED: Record<AppErrorOf<"setupUnsupported">["reason"], string> = {
  noPack: "Für dieses Programm gibt es kein Einrichtungspaket.",
  programVersion: "Diese Programmversion kennt das Paket nicht.",
  installKind: "Diese Installationsart lässt sich nicht einrichten.",
  platform: "Auf diesem Betriebssystem geht die Einrichtung nicht.",
};

const ROOT_INVALID: Record<AppErrorOf<"libraryRootInvalid">["reason"], string> = {
  notADirectory: "Das ist kein Ordner.",
  notWritable: "In diesen Ordner darf Veltro Studio nicht schreiben.",
  insideAppData: "Der Ordner liegt im Programmdatenordner von Veltro Studio.",
  systemDirectory: "Systemordner sind als gemeinsamer Ordner gesperrt.",
};

const NOTHING_CHANGED = "Es wurde nichts verändert.";
const NOTHING_LOADED = "Es wurde nichts geladen.";
const FILES_SAFE = "Deine Dateien sind nicht betroffen.";
const FILE_UNCHANGED = "Deine Datei ist unverändert.";
const NOTHING_INSTALLED = "Nichts ist installiert.";

// Field values from the back end are shown as they come; a missing one must not
// print "undefined".
const s = (v: unknown): string => (v === undefined || v === null ? "" : String(v));
const n = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// The longest quote of the user's own input a message repeats.
const QUOTE_MAX = 24;

// A reason as the user reads it: the back end names fields and quotes values
// in backticks for the log; the page shows neither the field name nor a long
// echo of what was typed.
export function readableReason(reason: string): string {
  const text = reason.replace(/`([^`]*)`/g, (_, quoted: string) => {
    const chars = Array.from(quoted);
    return `„${chars.length > QUOTE_MAX ? chars.slice(0, QUOTE_MAX).join("") + "…" : quoted}“`;
  });
  const trimmed = text.trim();
  if (trimmed === "") return "Ein Wert passt nicht.";
  const sentence = trimmed.charAt(0).toUpperCase() + trimmed.slice(1);
  return asSentence(sentence);
}

export function describeAppError(error: AppError): ErrorDescription {
  const e = error;
  switch (e.kind) {
    case "notFound":
      return {
        title: "Eintrag nicht gefunden",
        text: `${ENTITY_WORDS[e.entity] ?? "Den Eintrag"} gibt es nicht mehr. Die Ansicht war veraltet.`,
        safe: NOTHING_CHANGED,
      };
    case "invalidInput":
      return {
        title: "Eingabe nicht gültig",
        text: readableReason(s(e.reason)),
        safe: NOTHING_CHANGED,
      };
    case "planExpired":
      return {
        title: "Die Übersicht vor dem Laden ist abgelaufen",
        text: "Sie gilt nur 10 Minuten, damit Zustimmung und Datei zusammenpassen.",
        safe: NOTHING_LOADED,
      };
    case "consentMismatch":
      return {
        title: "Zustimmung und Übersicht vor dem Laden passen nicht zusammen",
        text: "Die Angaben haben sich seit der Anzeige geändert.",
        safe: NOTHING_LOADED,
      };
    case "busy":
      return {
        title: e.reason === "programRunning" ? "Das Programm ist noch geöffnet" : "Es läuft schon etwas",
        text: BUSY_TEXTS[e.reason] ?? BUSY_TEXTS.jobRunning,
        safe: NOTHING_CHANGED,
      };
    case "cancelled":
      return {
        title: "Abgebrochen",
        text: "Du hast den Vorgang abgebrochen.",
        safe: "Teildateien wurden gelöscht, installiert wurde nichts.",
      };
    case "io": {
      const word = IO_WORDS[e.op] ?? s(e.op);
      const at = e.path ? `bei ${e.path} ` : "";
      return {
        title: "Datei oder Ordner nicht erreichbar",
        text: `${word} ${at}ist fehlgeschlagen. ${s(e.message)}`.trim(),
        safe: FILES_SAFE,
      };
    }
    case "permissionDenied":
      return {
        title: "Keine Berechtigung",
        text: `Veltro Studio darf ${s(e.path)} nicht verwenden.`,
        safe: FILES_SAFE,
      };
    case "diskFull":
      return {
        title: "Nicht genug Platz",
        text: `Auf ${s(e.path)} fehlen ${formatBytes(Math.max(0, n(e.neededBytes) - n(e.availableBytes)))}.`,
        safe: NOTHING_LOADED,
      };
    case "network":
      return {
        title: "Keine Verbindung",
        // The message says what failed in German (a name that did not resolve,
        // a server that does not answer): often no connection was ever made.
        text: e.message
          ? e.host
            ? `${s(e.host)}: ${e.message}`
            : e.message
          : `Verbindung zu ${s(e.host)} abgebrochen.`,
        safe: e.retryable
          ? "Nichts ist installiert. Es geht von selbst weiter, sobald du online bist."
          : NOTHING_INSTALLED,
      };
    case "httpStatus":
      return {
        title: "Server antwortet mit einem Fehler",
        text: `${s(e.host)} meldet Status ${s(e.status)}.`,
        safe: NOTHING_INSTALLED,
      };
    case "hostNotAllowed":
      return {
        title: "Quelle nicht erlaubt",
        text: `${s(e.host)} steht nicht in der Liste der erlaubten Quellen.`,
        safe: NOTHING_LOADED,
      };
    case "insecureUrl":
      return { title: "Unsichere Adresse", text: "Veltro Studio lädt nur über HTTPS.", safe: NOTHING_LOADED };
    case "checksumMismatch":
      return {
        title: "Prüfsumme stimmt nicht",
        text: "Meist ist der Download unterwegs beschädigt worden.",
        safe: "Die Datei wurde verworfen. Es wurde nichts installiert und nichts ausgeführt.",
      };
    case "sizeMismatch":
      return {
        title: "Die geladene Datei hat die falsche Größe",
        text: `Erwartet ${formatBytes(n(e.expected))}, geladen ${formatBytes(n(e.actual))}.`,
        safe: "Wir haben sie gelöscht. Installiert wurde nichts.",
      };
    case "signatureInvalid":
      switch (e.subject) {
        case "catalog":
          return {
            title: "Der Katalog ist nicht signiert",
            text: "Er ist nicht mit dem Schlüssel des Verbunds signiert und wurde verworfen.",
            safe: "Der bisherige Katalog bleibt in Gebrauch.",
          };
        case "appUpdate":
          return {
            title: "Das Update ist nicht signiert",
            text: "Es ist nicht mit dem Schlüssel des Verbunds signiert und wurde verworfen.",
            safe: "Veltro Studio bleibt auf der installierten Version.",
          };
        default:
          return {
            title: "Die Signatur der Datei stimmt nicht",
            text: "Die geladene Datei passt nicht zur Signatur des Herstellers.",
            safe: "Wir haben sie gelöscht. Installiert wurde nichts.",
          };
      }
    case "catalogRollback":
      return {
        title: "Älterer Katalog abgelehnt",
        text: "Der angebotene Katalog ist älter als der bekannte und wurde verworfen.",
        safe: "Der bisherige Katalog bleibt in Gebrauch.",
      };
    case "catalogIncompatible":
      return {
        title: "Veltro Studio ist zu alt für den Katalog",
        text: `Der Katalog verlangt mindestens Version ${s(e.minAppVersion)}.`,
        safe: "Installierte Programme laufen weiter.",
      };
    case "unsupportedPlatform":
      return {
        title: "Für dieses System nicht verfügbar",
        text: "Für dein Betriebssystem gibt es dieses Programm nicht als Download.",
        safe: NOTHING_LOADED,
      };
    case "archiveInvalid":
      return {
        title: "Das Archiv ist beschädigt",
        text: s(e.reason),
        safe: "Wir haben es gelöscht. Installiert wurde nichts.",
      };
    case "archiveUnsafeEntry":
      return {
        title: "Das Archiv enthält Gefährliches",
        text: `Der Eintrag „${s(e.entry)}“ würde außerhalb des Zielordners schreiben.`,
        safe: "Wir haben alles gelöscht. Installiert wurde nichts.",
      };
    case "archiveTooLarge":
      return {
        title: "Das Archiv ist zu groß",
        text: `Entpackt wäre es größer als ${formatBytes(n(e.limitBytes))}.`,
        safe: "Wir haben alles gelöscht. Installiert wurde nichts.",
      };
    case "installVerificationFailed":
      return {
        title: "Die Installation sieht nicht richtig aus",
        text: s(e.reason),
        safe: "Wir haben alles gelöscht. Dein Rechner ist unverändert.",
      };
    case "launchFailed":
      return {
        title: "Das Programm startet nicht",
        text: s(e.reason),
        safe: "Die Installation ist unverändert.",
      };
    case "setupConflict": {
      const count = Array.isArray(e.files) ? e.files.length : 0;
      return {
        title: "Einrichtung hat Konflikte",
        text: `${formatCount(count, "Datei", "Dateien")} ${count === 1 ? "wurde" : "wurden"} von dir geändert.`,
        safe: "Veltro Studio überschreibt nichts ohne deine Wahl.",
      };
    }
    case "setupUnsupported":
      return {
        title: "Einrichtung hier nicht möglich",
        text: SETUP_UNSUPPORTED[e.reason] ?? "",
        safe: "Starten und Benutzen gehen trotzdem.",
      };
    case "imageDecode":
      return { title: "Die Datei lässt sich nicht öffnen", text: s(e.reason), safe: FILE_UNCHANGED };
    case "imageUnsupported":
      return { title: "Diese Bildart wird nicht unterstützt", text: s(e.reason), safe: FILE_UNCHANGED };
    case "imageTooLarge":
      return {
        title: "Das Bild ist zu groß",
        text: `${s(e.widthPx)} × ${s(e.heightPx)} px sind mehr als die erlaubten ${Math.round(
          n(e.maxPixels) / 1_000_000,
        )} Megapixel.`,
        safe: FILE_UNCHANGED,
      };
    case "unsupportedFormat": {
      const list = (Array.isArray(e.supported) ? e.supported : []).map((f) => String(f).toUpperCase());
      return {
        title: "Dieses Format wird nicht unterstützt",
        text: `„${s(e.format).toUpperCase()}“ lässt sich nicht lesen. Unterstützt: ${list.join(", ")}.`,
        safe: FILE_UNCHANGED,
      };
    }
    case "libraryNotConfigured":
      return {
        title: "Noch kein gemeinsamer Ordner",
        text: "Wähle den Ordner, den ihr teilt.",
        safe: NOTHING_CHANGED,
      };
    case "libraryRootInvalid":
      return {
        title: "Dieser Ordner geht nicht",
        text: ROOT_INVALID[e.reason] ?? "",
        safe: "Dein bisheriger Ordner bleibt gewählt.",
      };
    case "packInvalid":
      return { title: "Das Austauschpaket ist beschädigt", text: s(e.reason), safe: "Es wurde nichts importiert." };
    case "updateFailed":
      return {
        title: "Das Update ist fehlgeschlagen",
        text: s(e.reason),
        safe: "Veltro Studio bleibt auf der installierten Version.",
      };
    case "internal":
      return {
        title: "Etwas ist schiefgelaufen",
        text: `${s(e.message)} (Kennung ${s(e.correlationId)})`,
        safe: FILES_SAFE,
      };
    default:
      return unhandled(e, "Fehlerart");
  }
}

// The description's title and text as sentences in a row, for a line that
// names the failure in its own words; an empty part is left out.
export function describedAsSentences(error: AppError): string {
  const d = describeAppError(error);
  return [d.title, d.text].filter(Boolean).map(asSentence).join(" ");
}

// What failed, then why: a failure the system reports as internal carries
// its own words, which the shell logs; the user reads `internalWhy` instead.
export function failedBecause(what: string, error: unknown, internalWhy: string): string {
  const e = toAppError(error);
  return `${what} ${e.kind === "internal" ? internalWhy : describeAppError(e).text}`;
}
