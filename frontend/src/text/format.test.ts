import { describe, expect, it } from "vitest";
import {
  ellipsizeMiddle,
  ellipsizePath,
  formatBytes,
  formatCount,
  formatDate,
  formatDateTime,
  formatDecimal,
  formatInteger,
  formatMegabytes,
  formatPercent,
  formatPixels,
  splitFileName,
  formatRate,
  formatRelativeDay,
  formatTime,
  roundTo,
  shortHash,
} from "./format";
import { texts } from "./texts";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "1,5 KB"],
    [153_600, "150 KB"],
    [99.96 * 1024, "100 KB"],
    [120 * 1024 * 1024, "120 MB"],
    [2 * 1024 ** 3, "2 GB"],
    [5 * 1024 ** 5, "5120 TB"],
    [-1, "—"],
    [Number.NaN, "—"],
    [Number.POSITIVE_INFINITY, "—"],
  ])("%s -> %s", (bytes, want) => {
    expect(formatBytes(bytes)).toBe(want);
  });

  it("rate and megabytes", () => {
    expect(formatRate(1536)).toBe("1,5 KB/s");
    expect(formatMegabytes(1.5 * 1048576)).toBe("1,5");
    expect(formatMegabytes(250 * 1048576)).toBe("250");
    expect(formatMegabytes(-3)).toBe("—");
  });
});

describe("numbers", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1234, "1.234"],
    [1234567.6, "1.234.568"],
    [-1234, "-1.234"],
  ])("formatInteger %s", (v, want) => expect(formatInteger(v)).toBe(want));

  it.each([
    [4.5, 1, "4,5"],
    [0.9, 2, "0,90"],
    [1234.5, 1, "1234,5"],
    [2.4, undefined, "2"],
    [-0.01, 1, "0,0"],
  ])("formatDecimal %s %s", (v, d, want) => expect(formatDecimal(v, d)).toBe(want));

  it("pixels, percent and rounding", () => {
    expect(formatPixels(3999.6, 5000.2)).toBe("4000 × 5000 px");
    expect(formatPercent(0.456)).toBe("45,6 %");
    expect(formatPercent(0.5, 0)).toBe("50 %");
    expect(roundTo(1.2345, 2)).toBe(1.23);
  });
});

describe("dates", () => {
  const tz = "Europe/Berlin";
  it("date, time and both in the given zone", () => {
    const t = "2025-03-05T07:04:00Z";
    expect(formatDate(t, tz)).toBe("05.03.2025");
    expect(formatTime(t, tz)).toBe("08:04");
    expect(formatDateTime(t, tz)).toBe("05.03.2025 08:04");
    expect(formatTime("2025-07-01T22:30:00Z", tz)).toBe("00:30");
    expect(formatDate("kein Datum", tz)).toBe("—");
  });

  it.each([
    ["same day", "2025-03-05T06:00:00Z", "2025-03-05T20:00:00Z", "heute 07:00"],
    ["shortly before midnight yesterday", "2025-03-04T22:50:00Z", "2025-03-05T00:10:00Z", "gestern"],
    ["two days back", "2025-03-03T12:00:00Z", "2025-03-05T12:00:00Z", "03.03.2025"],
    ["a day in the future", "2025-03-06T12:00:00Z", "2025-03-05T12:00:00Z", "06.03.2025"],
  ])("formatRelativeDay: %s", (_n, time, now, want) => {
    expect(formatRelativeDay(time, now, tz)).toBe(want);
  });
});

describe("short texts", () => {
  it("shortHash", () => {
    const hex = "0123456789abcdef".repeat(4);
    expect(shortHash(hex)).toBe("0123 4567 … 89ab cdef");
    expect(shortHash("0123456789ab")).toBe("0123 4567 89ab");
    expect(shortHash("0123456789abcdef")).toBe("0123 4567 89ab cdef");
  });

  it.each([
    ["kurz", 10, "kurz"],
    ["abcdefghijklmnopqrst", 11, "abcde…pqrst"],
    ["abcdefghij", 5, "ab…ij"],
    ["abc", 1, "…"],
  ])("ellipsizeMiddle %s %s", (text, max, want) => {
    const out = ellipsizeMiddle(text, max);
    expect(out).toBe(want);
    expect(Array.from(out).length).toBeLessThanOrEqual(max);
  });

  it.each([
    ["C:\\Users\\anna\\Veltro\\Projekte\\Sommer\\druck.png", 30, "C:\\…\\Sommer\\druck.png"],
    ["/home/anna/Projekte/Sommer/druck.png", 24, "/…/Sommer/druck.png"],
    ["~/a.png", 40, "~/a.png"],
    ["ordner/sehr-langer-dateiname.png", 20, "ordner/seh…iname.png"],
  ])("ellipsizePath %s", (path, max, want) => {
    expect(ellipsizePath(path, max)).toBe(want);
  });

  it("keeps the drive and the last two parts, then shortens the rest in the middle", () => {
    const out = ellipsizePath("C:\\Users\\anna\\Veltro\\Projekte\\Sommer\\ein-sehr-langer-dateiname.png", 24);
    expect(Array.from(out).length).toBeLessThanOrEqual(24);
    expect(out.startsWith("C:\\…")).toBe(true);
  });

  it.each([
    ["~/ausgabe/motiv_280mm.png", "~/ausgabe/", "motiv_280mm.png"],
    ["C:\\Users\\anna\\druck.png", "C:\\Users\\anna\\", "druck.png"],
    ["druck.png", "", "druck.png"],
  ])("splitFileName %s", (path, folder, name) => {
    expect(splitFileName(path)).toEqual({ folder, name });
  });
});

describe("count texts", () => {
  it.each([
    [0, "0 Dateien"],
    [1, "1 Datei"],
    [3, "3 Dateien"],
  ])("%s", (n, want) => expect(texts.common.count(n, "Datei", "Dateien")).toBe(want));

  it.each([
    [0, "Projekt", "Projekte", "0 Projekte"],
    [1, "Projekt", "Projekte", "1 Projekt"],
    [2, "Bild", "Bilder", "2 Bilder"],
    [1, "VORLAGE", "VORLAGEN", "1 VORLAGE"],
    [1000, "Datei", "Dateien", "1.000 Dateien"],
    [1_234_567, "Eintrag", "Einträge", "1.234.567 Einträge"],
  ])("formatCount %s %s", (n, one, many, want) => expect(formatCount(n, one, many)).toBe(want));

  it("every count the pages show takes the singular for one", () => {
    const t = texts;
    expect([
      t.library.searchPlaceholder(1),
      t.library.grid.count(1, 1),
      t.library.grid.count(0, 1),
      t.library.grid.count(1, 1234),
      t.library.chooseRoot.summary(1, "4 KB", 1),
      t.library.multi.applied(1),
      t.start.folder.summary("~/Geteilt", 1),
      t.start.projects.scanning(1, 1),
      t.onboarding.step2.counts(1, 1),
      t.install.extracted(1, 1),
      t.install.extractedSome(1),
      t.install.setupRunning(1),
      t.setup.colors(1),
      t.setup.announce(1),
      t.setup.undone(1, 1),
      t.print.verdict.counts(1, 0, 0),
      t.print.verdict.countsOk(1),
      t.print.verdict.announce(1, 1),
      t.print.report.satisfied(1),
    ]).toEqual([
      "Suchen in 1 Datei",
      "1 von 1 Datei",
      "0 von 1 Datei",
      "1 von 1.234 Dateien",
      "1 Datei · 4 KB · 1 Projekt gefunden",
      "Gespeichert für 1 Datei",
      "~/Geteilt · 1 Datei",
      "1 von 1 Datei gelesen",
      "1 Datei · 1 Projekt",
      "entpackt 1 von 1 Datei",
      "entpackt 1 Datei",
      "1 Baustein wird angewendet",
      "1 Farbe",
      "Einrichtung angewendet: 1 Baustein",
      "Rückgängig gemacht: 1 Sicherung zurückgespielt, 1 Datei entfernt.",
      "1 Hinweis · 0 Fehler",
      "1 Regel erfüllt",
      "Prüfung fertig: 1 Hinweis, 1 Fehler",
      "1 Regel erfüllt",
    ]);
    expect([
      t.library.searchPlaceholder(12_345),
      t.library.grid.count(2, 2),
      t.start.folder.summary("~/Geteilt", 0),
      t.install.setupRunning(3),
      t.setup.colors(15),
      t.print.verdict.countsOk(12),
    ]).toEqual([
      "Suchen in 12.345 Dateien",
      "2 von 2 Dateien",
      "~/Geteilt · 0 Dateien",
      "3 Bausteine werden angewendet",
      "15 Farben",
      "12 Regeln erfüllt",
    ]);
  });

  it("close dialog text", () => {
    expect(texts.shell.closing.text(1)).toBe(
      "Noch 1 Auftrag läuft. Wenn du jetzt beendest, wird er abgebrochen und aufgeräumt.",
    );
    expect(texts.shell.closing.text(2)).toBe(
      "Noch 2 Aufträge laufen. Wenn du jetzt beendest, werden sie abgebrochen und aufgeräumt.",
    );
  });

  it("window title uses an en dash", () => {
    expect(texts.common.windowTitle("Druck")).toBe("Druck – Veltro Studio");
  });
});
