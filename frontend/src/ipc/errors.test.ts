import { describe, expect, it } from "vitest";
import { APP_ERROR_KINDS, describeAppError, isAppError, toAppError, unhandled, type AppError } from "./errors";

const notFound: AppError = { kind: "notFound", entity: "program", id: "krita" };

describe("toAppError", () => {
  const cases: { name: string; input: unknown; expected: AppError }[] = [
    { name: "an AppError object is returned unchanged", input: notFound, expected: notFound },
    {
      name: "the JSON text of an AppError is that error",
      input: JSON.stringify(notFound),
      expected: notFound,
    },
    {
      name: "a plain string becomes internal with the string as message",
      input: "Command x not allowed by ACL",
      expected: { kind: "internal", message: "Command x not allowed by ACL", correlationId: "unbekannt" },
    },
    {
      name: "JSON that is no AppError becomes internal with the text",
      input: '{"kind":"bogus"}',
      expected: { kind: "internal", message: '{"kind":"bogus"}', correlationId: "unbekannt" },
    },
    {
      name: "an object of an unknown kind is no AppError",
      input: { kind: "bogus", message: "x" },
      expected: { kind: "internal", message: "Unbekannter Fehler", correlationId: "unbekannt" },
    },
    {
      name: "a thrown error keeps its message",
      input: new Error("kaputt"),
      expected: { kind: "internal", message: "kaputt", correlationId: "unbekannt" },
    },
    {
      name: "a reply envelope yields the AppError inside it",
      input: { ok: false, error: notFound },
      expected: notFound,
    },
    {
      name: "a reply envelope as JSON text yields the AppError inside it",
      input: JSON.stringify({ ok: false, error: notFound }),
      expected: notFound,
    },
    {
      name: "an envelope holding the AppError as JSON text",
      input: { ok: false, error: JSON.stringify(notFound) },
      expected: notFound,
    },
    {
      name: "an envelope holding the shell's refusal text",
      input: { ok: false, error: "Command x not found" },
      expected: { kind: "internal", message: "Command x not found", correlationId: "unbekannt" },
    },
    {
      name: "a JSON string literal reads as its content",
      input: JSON.stringify("invalid args `req` for command `x`: missing field"),
      expected: {
        kind: "internal",
        message: "invalid args `req` for command `x`: missing field",
        correlationId: "unbekannt",
      },
    },
    {
      name: "an internal error from the back end keeps its correlation id",
      input: { kind: "internal", message: "Auftrag unvollständig beendet", correlationId: "c0ffee" },
      expected: { kind: "internal", message: "Auftrag unvollständig beendet", correlationId: "c0ffee" },
    },
    {
      name: "an Error whose message is AppError JSON is that error",
      input: new Error(JSON.stringify(notFound)),
      expected: notFound,
    },
    { name: "null", input: null, expected: { kind: "internal", message: "Unbekannter Fehler", correlationId: "unbekannt" } },
    { name: "a number", input: 42, expected: { kind: "internal", message: "Unbekannter Fehler", correlationId: "unbekannt" } },
    {
      name: "a numeric string stays text",
      input: "404",
      expected: { kind: "internal", message: "404", correlationId: "unbekannt" },
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(toAppError(c.input)).toEqual(c.expected);
    });
  }

  it("never turns any of the 35 kinds into internal", () => {
    for (const kind of APP_ERROR_KINDS) {
      const e = { kind } as AppError;
      expect(toAppError(e).kind).toBe(kind);
      expect(toAppError(JSON.stringify(e)).kind).toBe(kind);
    }
  });
});

describe("isAppError", () => {
  it("knows exactly 35 kinds", () => {
    expect(APP_ERROR_KINDS).toHaveLength(35);
    expect(new Set(APP_ERROR_KINDS).size).toBe(35);
  });
  it.each([
    [null, false],
    ["notFound", false],
    [{ kind: 1 }, false],
    [{ kind: "cancelled" }, true],
    [[], false],
  ])("%j -> %s", (v, want) => {
    expect(isAppError(v)).toBe(want);
  });
});

describe("describeAppError", () => {
  const cases: { error: AppError; title: string; text: string; safe?: string }[] = [
    {
      error: notFound,
      title: "Eintrag nicht gefunden",
      text: "Das Programm gibt es nicht mehr. Die Ansicht war veraltet.",
      safe: "Es wurde nichts verändert.",
    },
    // A masculine word stands in the accusative before "gibt es nicht mehr".
    ...(
      [
        ["job", "Den Auftrag"],
        ["libraryEntry", "Den Bibliothekseintrag"],
        ["catalogLink", "Den Verweis"],
        ["fileHandle", "Die Datei"],
      ] as const
    ).map(([entity, word]) => ({
      error: { kind: "notFound", entity, id: "x" } as AppError,
      title: "Eintrag nicht gefunden",
      text: `${word} gibt es nicht mehr. Die Ansicht war veraltet.`,
    })),
    {
      error: { kind: "invalidInput", field: "name", reason: "zu lang" },
      title: "Eingabe nicht gültig",
      text: "Zu lang.",
    },
    {
      error: { kind: "invalidInput", field: "tags", reason: `Stichwort \`${"t".repeat(300)}\` ist länger als 40 Zeichen` },
      title: "Eingabe nicht gültig",
      text: `Stichwort „${"t".repeat(24)}…“ ist länger als 40 Zeichen.`,
    },
    {
      error: { kind: "invalidInput", field: "path", reason: "`..` im Pfad" },
      title: "Eingabe nicht gültig",
      text: "„..“ im Pfad.",
    },
    {
      error: { kind: "invalidInput", field: "target", reason: "Nur https-Adressen werden geöffnet" },
      title: "Eingabe nicht gültig",
      text: "Nur https-Adressen werden geöffnet.",
    },
    {
      error: { kind: "busy", reason: "programRunning" },
      title: "Das Programm ist noch geöffnet",
      text: "Das Programm ist noch geöffnet. Speichere und schließe es, dann geht es weiter.",
    },
    {
      error: { kind: "busy", reason: "jobRunning", jobId: "j" },
      title: "Es läuft schon etwas",
      text: "Dafür läuft gerade schon ein Auftrag. Warte, bis er fertig ist, oder brich ihn unter Aufträge ab.",
    },
    {
      error: { kind: "io", op: "write", path: "~\\Motive", message: "Zugriff verweigert " },
      title: "Datei oder Ordner nicht erreichbar",
      text: "Schreiben bei ~\\Motive ist fehlgeschlagen. Zugriff verweigert",
    },
    {
      error: { kind: "io", op: "createDir", message: "" },
      title: "Datei oder Ordner nicht erreichbar",
      text: "Ordner anlegen ist fehlgeschlagen.",
    },
    {
      error: { kind: "diskFull", path: "C:\\", neededBytes: 3 * 1024 * 1024, availableBytes: 1024 * 1024 },
      title: "Nicht genug Platz",
      text: "Auf C:\\ fehlen 2 MB.",
    },
    {
      error: { kind: "diskFull", path: "D:\\", neededBytes: 5, availableBytes: 10 },
      title: "Nicht genug Platz",
      text: "Auf D:\\ fehlen 0 B.",
    },
    {
      error: { kind: "network", host: "example.org", message: "Zeitüberschreitung", retryable: true },
      title: "Keine Verbindung",
      text: "example.org: Zeitüberschreitung",
      safe: "Nichts ist installiert. Es geht von selbst weiter, sobald du online bist.",
    },
    {
      // Offline: the name never resolved, so no connection broke off.
      error: {
        kind: "network",
        host: "download.kde.org",
        message: "Der Server ließ sich nicht finden (keine Verbindung?)",
        retryable: true,
      },
      title: "Keine Verbindung",
      text: "download.kde.org: Der Server ließ sich nicht finden (keine Verbindung?)",
      safe: "Nichts ist installiert. Es geht von selbst weiter, sobald du online bist.",
    },
    {
      error: { kind: "network", host: "example.org", retryable: false },
      title: "Keine Verbindung",
      text: "Verbindung zu example.org abgebrochen.",
      safe: "Nichts ist installiert.",
    },
    {
      error: { kind: "sizeMismatch", expected: 1536, actual: 512 },
      title: "Die geladene Datei hat die falsche Größe",
      text: "Erwartet 1,5 KB, geladen 512 B.",
    },
    {
      error: { kind: "signatureInvalid", subject: "appUpdate" },
      title: "Das Update ist nicht signiert",
      text: "Es ist nicht mit dem Schlüssel des Verbunds signiert und wurde verworfen.",
      safe: "Veltro Studio bleibt auf der installierten Version.",
    },
    {
      error: { kind: "signatureInvalid", subject: "artifact" },
      title: "Die Signatur der Datei stimmt nicht",
      text: "Die geladene Datei passt nicht zur Signatur des Herstellers.",
    },
    {
      error: { kind: "setupConflict", files: ["a"] },
      title: "Einrichtung hat Konflikte",
      text: "1 Datei wurde von dir geändert.",
    },
    {
      error: { kind: "setupConflict", files: ["a", "b"] },
      title: "Einrichtung hat Konflikte",
      text: "2 Dateien wurden von dir geändert.",
    },
    {
      error: { kind: "imageTooLarge", widthPx: 20000, heightPx: 10000, maxPixels: 120_000_000 },
      title: "Das Bild ist zu groß",
      text: "20000 × 10000 px sind mehr als die erlaubten 120 Megapixel.",
    },
    {
      error: { kind: "unsupportedFormat", format: "bmp", supported: ["png", "jpeg", "tiff"] },
      title: "Dieses Format wird nicht unterstützt",
      text: "„BMP“ lässt sich nicht lesen. Unterstützt: PNG, JPEG, TIFF.",
    },
    {
      error: { kind: "libraryRootInvalid", reason: "systemDirectory" },
      title: "Dieser Ordner geht nicht",
      text: "Systemordner sind als gemeinsamer Ordner gesperrt.",
    },
    {
      error: { kind: "setupUnsupported", reason: "installKind" },
      title: "Einrichtung hier nicht möglich",
      text: "Diese Installationsart lässt sich nicht einrichten.",
    },
    {
      error: { kind: "archiveTooLarge", limitBytes: 2 * 1024 ** 3 },
      title: "Das Archiv ist zu groß",
      text: "Entpackt wäre es größer als 2 GB.",
    },
    {
      error: { kind: "internal", message: "Kaputt", correlationId: "unbekannt" },
      title: "Etwas ist schiefgelaufen",
      text: "Kaputt (Kennung unbekannt)",
      safe: "Deine Dateien sind nicht betroffen.",
    },
  ];
  for (const c of cases) {
    it(`${c.error.kind}: ${c.title}`, () => {
      const d = describeAppError(c.error);
      expect(d.title).toBe(c.title);
      expect(d.text).toBe(c.text);
      if (c.safe) expect(d.safe).toBe(c.safe);
    });
  }

  it("has a German title, text field and safe line for every kind", () => {
    const sample: Record<string, object> = {
      notFound: { entity: "job", id: "x" },
      busy: { reason: "setupRunning" },
      io: { op: "read", message: "m" },
      signatureInvalid: { subject: "catalog" },
      setupConflict: { files: [] },
      setupUnsupported: { reason: "noPack" },
      libraryRootInvalid: { reason: "notWritable" },
      unsupportedFormat: { format: "x", supported: [] },
    };
    const titles = new Set<string>();
    for (const kind of APP_ERROR_KINDS) {
      const d = describeAppError({ kind, ...sample[kind] } as AppError);
      expect(d.title.length).toBeGreaterThan(0);
      expect(d.safe.length).toBeGreaterThan(0);
      expect(d.text).not.toContain("undefined");
      titles.add(d.title);
    }
    expect(titles.size).toBeGreaterThan(30);
  });
});

describe("unhandled", () => {
  it("names the value", () => {
    expect(() => unhandled({ a: 1 })).toThrow('Wert nicht behandelt: {"a":1}');
    expect(() => unhandled("x", "Syncwerkzeug")).toThrow('Syncwerkzeug nicht behandelt: "x"');
  });
});
