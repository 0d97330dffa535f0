import { describe, expect, it } from "vitest";
import type { InstallPlan } from "../install/types";
import {
  batchOutcome,
  batchSettled,
  downloadProgress,
  downloadTrack,
  estimate,
  extractProgress,
  newItem,
  percentText,
  resumeStep,
  setupLine,
  type BatchItem,
} from "./logic";

const plan = (size: number) => ({ artifact: { size } }) as unknown as InstallPlan;

describe("resuming", () => {
  it.each([
    [{ status: "inProgress", step: 5 }, 3],
    [{ status: "inProgress", step: 2 }, 2],
    [{ status: "inProgress", step: 0 }, 0],
    [{ status: "notStarted", step: 4 }, 0],
  ] as const)("%j starts at %d", (stored, step) => {
    expect(resumeStep({ ...stored, selectedPrograms: [], applySetup: true })).toBe(step);
  });
});

describe("progress with unknown totals", () => {
  it.each([
    // downloaded, total, bar, text
    [50, 100, 0.4, 40],
    [50, 0, null, null],
    [0, 0, null, null],
    [10, NaN, null, null],
  ])("download %d of %d", (done, total, bar, text) => {
    const p = downloadProgress(done, total);
    expect(p).toBe(bar);
    expect(percentText(p)).toBe(text);
  });

  it.each([
    [5, 10, 0.9],
    [5, null, 0.8],
    [0, 0, 0.8],
  ])("unpacking %d of %s", (done, total, bar) => expect(extractProgress(done, total)).toBeCloseTo(bar));
});

describe("the batch", () => {
  const item = (over: Partial<BatchItem>): BatchItem => ({ ...newItem("krita", "Krita", true), ...over });

  it.each([
    [[], false],
    [[item({ state: "done" }), item({ state: "failed" })], true],
    [[item({ planError: { kind: "cancelled" } as never })], true],
    [[item({ state: "done" }), item({ plan: plan(1), state: "pending" })], false],
    [[item({ state: "cancelled" })], true],
  ])("settled %#", (items, settled) => expect(batchSettled(items)).toBe(settled));

  it.each([
    [["done", "done"], { kind: "all" }],
    [["done", "failed"], { kind: "some", loaded: 1, total: 2 }],
    [["cancelled", "done", "done"], { kind: "some", loaded: 2, total: 3 }],
    [["failed"], { kind: "none" }],
    [["failed", "cancelled"], { kind: "none" }],
  ] as const)("%j loaded says %j", (states, outcome) => {
    expect(batchOutcome(states.map((state) => item({ plan: plan(1), state })))).toEqual(outcome);
  });

  it.each([
    // states, the header's download track after step 4
    [["done", "done"], "all"],
    [["done", "failed"], "some"],
    [["failed"], "none"],
    [["cancelled"], "none"],
    [["done", "running"], "running"],
    [["failed", "pending"], "running"],
    [[], "all"],
  ] as const)("%j paints the download track %s", (states, track) => {
    expect(downloadTrack(states.map((state) => item({ plan: plan(1), state })))).toBe(track);
  });

  it("a preview that failed counts as not loaded", () => {
    const items = [item({ plan: plan(1), state: "done" }), item({ planError: { kind: "cancelled" } as never })];
    expect(batchOutcome(items)).toEqual({ kind: "some", loaded: 1, total: 2 });
  });

  it.each([
    // install state, setup state, line of step 5
    ["pending", "pending", "waiting"],
    ["running", "pending", "waiting"],
    ["failed", "pending", "installFailed"],
    ["cancelled", "pending", "installCancelled"],
    ["failed", "off", "installFailed"],
    ["done", "pending", "off"],
    ["done", "running", "running"],
    ["done", "done", "done"],
    ["done", "needsYou", "needsYou"],
    ["done", "off", "off"],
    ["running", "off", "off"],
  ] as const)("installation %s with setup %s says %s", (state, setup, line) => {
    expect(setupLine(item({ plan: plan(1), state, setup }))).toBe(line);
  });
});

describe("time estimate", () => {
  it("200 MB started 10 s ago with 50 MB done gives three minutes of download", () => {
    const MB = 1_000_000;
    const items = [item200(MB)];
    const e = estimate(items, [200 * MB], 4, 10_000);
    expect(e.q).toBe(3);
    expect(e.needle).toBeCloseTo(5 + 0.25 * 3);
    expect(e.remaining).toBe(Math.max(1, Math.floor(5 + 3 + 8 - 5.75 + 0.5)));
    expect(e.line).toBe("remaining");
  });

  // Ended with nothing loaded, no download is left to time: the header says no time at all.
  it.each([
    ["failed", "none"],
    ["cancelled", "none"],
    ["done", "remaining"],
  ] as const)("a download %s leaves no download time, and the header line is %s", (state, line) => {
    const MB = 1_000_000;
    const ended = { ...item200(MB), state };
    const e = estimate([ended], [200 * MB], 4, 10_000);
    expect(e.needle).toBeCloseTo(5 + e.q);
    // Only the setup and the trial run are left: 3 and 5 minutes.
    expect(e.remaining).toBe(8);
    for (const step of [4, 5, 6]) expect(estimate([ended], [200 * MB], step, 10_000).line).toBe(line);
  });

  it("one program loaded beside a failed one keeps the time", () => {
    const MB = 1_000_000;
    const items = [{ ...item200(MB), state: "done" as const }, { ...item200(MB), programId: "gimp", state: "failed" as const }];
    expect(estimate(items, [200 * MB, 200 * MB], 5, 10_000).line).toBe("remaining");
  });

  it("a failed download among running ones no longer adds its bytes to the time", () => {
    const MB = 1_000_000;
    const failed = { ...item200(MB), programId: "gimp", downloaded: 0, state: "failed" as const };
    const alone = estimate([item200(MB)], [200 * MB], 4, 100_000);
    const beside = estimate([item200(MB), failed], [200 * MB, 200 * MB], 4, 100_000);
    expect(alone.q).toBe(7);
    expect(beside.q).toBe(alone.q);
  });

  it("before any download it guesses from the catalog sizes", () => {
    const e = estimate([], [41_943_040 * 3], 1, 0);
    expect(e.q).toBe(11);
    expect(e.line).toBe("unknown");
    expect(estimate([], [], 0, 0).q).toBe(8);
  });
});

function item200(MB: number): BatchItem {
  return { ...newItem("krita", "Krita", false), plan: plan(200 * MB), state: "running", startedAt: 0, downloaded: 50 * MB };
}
