import { describe, expect, it } from "vitest";
import { checkFailureNotice, headline, jobsToWaitFor, lastCheckedLine, percentText, progressOf } from "./logic";
import type { JobInfo } from "../ipc/types";

describe("progressOf", () => {
  it.each([
    [{ type: "progress", downloadedBytes: 250, contentLength: 1000 }, 0.25],
    [{ type: "progress", downloadedBytes: 1000, contentLength: 1000 }, 1],
    // A server that sends more than it announced never passes the end.
    [{ type: "progress", downloadedBytes: 1500, contentLength: 1000 }, 1],
    [{ type: "progress", downloadedBytes: 0, contentLength: 0 }, null],
    [{ type: "progress", downloadedBytes: 10, contentLength: 0 }, null],
    [{ type: "progress", downloadedBytes: 10, contentLength: null }, null],
    [{ type: "progress", downloadedBytes: 10 }, null],
    [{ type: "progress", downloadedBytes: Number.NaN, contentLength: 10 }, null],
    [{ type: "progress", downloadedBytes: 10, contentLength: Number.POSITIVE_INFINITY }, null],
    [{ type: "progress", downloadedBytes: 10, contentLength: -5 }, null],
  ])("%j gives %s", (message, expected) => {
    expect(progressOf(message)).toBe(expected);
  });

  it("rounds the percentage to whole numbers", () => {
    expect(percentText(0.456)).toBe("46 %");
    expect(percentText(0.004)).toBe("0 %");
  });
});

describe("headline", () => {
  const now = new Date("2026-12-19T15:00:00Z");
  it.each([
    [{ available: true, version: "1.0.0", currentVersion: "0.1.0", checkedAt: "" }, null, "0.1.0", "Version 1.0.0 ist verfügbar"],
    // A result that says available without a version is no announcement.
    [{ available: true, currentVersion: "0.1.0", checkedAt: "" }, null, "0.1.0", "Veltro Studio 0.1.0 · noch nie geprüft"],
    [null, "2026-12-18T09:00:00Z", "0.1.0", "Veltro Studio 0.1.0 · aktuell · geprüft gestern"],
    [null, null, undefined, "Veltro Studio — · noch nie geprüft"],
  ])("%j, %s, %s", (update, last, version, expected) => {
    expect(headline(update, last, version, now)).toBe(expected);
  });

  const failure = { at: "2026-12-18T09:00:00Z", error: { kind: "updateFailed" as const, reason: "timeout" } };
  it.each([
    // The failure is the latest outcome: the core empties it when a check works.
    [null, "Veltro Studio 0.1.0 · letzte Prüfung fehlgeschlagen"],
    ["2026-12-10T09:00:00Z", "Veltro Studio 0.1.0 · letzte Prüfung fehlgeschlagen"],
  ])("after a failed check, with the last good one at %s", (last, expected) => {
    expect(headline(null, last, "0.1.0", now, failure)).toBe(expected);
  });

  it("still announces a found update after a later failed check", () => {
    const update = { available: true, version: "1.0.0", currentVersion: "0.1.0", checkedAt: "" };
    expect(headline(update, null, "0.1.0", now, failure)).toBe("Version 1.0.0 ist verfügbar");
  });
});

describe("the failed check", () => {
  const now = new Date("2026-12-19T15:00:00Z");
  const at = "2026-12-18T09:00:00Z";
  it.each([
    [{ kind: "updateFailed", reason: "Download request failed with status: 404 Not Found" }, "weekly",
      "Download request failed with status: 404 Not Found. Veltro Studio prüft beim nächsten Start erneut."],
    // "nie": nothing asks again by itself.
    [{ kind: "updateFailed", reason: "timeout." }, "never", "timeout."],
    // Not the updater's own failure: the kind's own words.
    [{ kind: "network", host: "veltro.studio", retryable: true }, "daily", /^Keine Verbindung.*erneut\.$/],
  ] as const)("%j with %s", (error, frequency, text) => {
    const notice = checkFailureNotice({ at, error: error as never }, frequency, now);
    expect(notice?.title).toBe("Die Prüfung gestern ist fehlgeschlagen.");
    if (typeof text === "string") expect(notice?.text).toBe(text);
    else expect(notice?.text).toMatch(text);
  });

  it("says nothing without a failure, and the last good check as such", () => {
    expect(checkFailureNotice(null, "weekly", now)).toBeNull();
    expect(lastCheckedLine("2026-12-18T09:00:00Z", now, null)).toBe("zuletzt geprüft gestern");
    expect(lastCheckedLine("2026-12-18T09:00:00Z", now, { at, error: { kind: "updateFailed", reason: "x" } })).toBe(
      "zuletzt erfolgreich geprüft gestern",
    );
    expect(lastCheckedLine(null, now, null)).toBeNull();
  });
});

describe("jobsToWaitFor", () => {
  it("leaves out the update's own job", () => {
    const j = (id: string, kind: JobInfo["kind"]) => ({ id, kind }) as JobInfo;
    expect(jobsToWaitFor([j("a", "install"), j("u", "appUpdate"), j("b", "libraryScan")]).map((x) => x.id)).toEqual([
      "a",
      "b",
    ]);
  });
});
