import { describe, expect, it } from "vitest";
import { headline, jobsToWaitFor, percentText, progressOf } from "./logic";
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
