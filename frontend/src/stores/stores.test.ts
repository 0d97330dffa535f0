import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { job, record } from "../test/fixtures";
import { INFO_TOAST_MS, jobsLamp, jobsStore, toastStore, watchJob } from "./stores";

describe("jobsLamp", () => {
  it.each([
    ["nothing", [], 0, "idle"],
    ["a running job", [job("a")], 0, "running"],
    ["unseen failures, nothing running", [], 2, "failed"],
    ["unseen failures win over running", [job("a")], 1, "failed"],
    ["attention wins over failures", [job("a"), job("b", { needsAttention: true })], 3, "attention"],
  ] as const)("%s", (_n, active, unseen, want) => {
    expect(jobsLamp(active, unseen)).toBe(want);
  });
});

describe("jobsStore", () => {
  beforeEach(() => {
    jobsStore.setState({ active: [], finished: [], watched: new Set(), unseenFailures: 0 });
  });

  it("puts records first, replaces the same job, keeps at most 50, counts failures", () => {
    const s = jobsStore.getState();
    for (let i = 0; i < 55; i++) s.addFinished(record(`j${i}`, i % 10 === 0 ? "failed" : "succeeded"));
    s.addFinished(record("j54", "failed"));
    const { finished, unseenFailures } = jobsStore.getState();
    expect(finished).toHaveLength(50);
    expect(finished[0]!.info.id).toBe("j54");
    expect(finished.filter((r) => r.info.id === "j54")).toHaveLength(1);
    expect(unseenFailures).toBe(7);
    jobsStore.getState().markSeen();
    expect(jobsStore.getState().unseenFailures).toBe(0);
  });

  it("watchJob watches for the given time", () => {
    vi.useFakeTimers();
    try {
      watchJob("x", 1000);
      expect(jobsStore.getState().watched.has("x")).toBe(true);
      vi.advanceTimersByTime(999);
      expect(jobsStore.getState().watched.has("x")).toBe(true);
      vi.advanceTimersByTime(1);
      expect(jobsStore.getState().watched.has("x")).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("toastStore", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
  });
  afterEach(() => vi.useRealTimers());

  it("shows at most three, the oldest goes first", () => {
    const push = toastStore.getState().push;
    const ids = [1, 2, 3, 4].map((n) => push({ kind: "error", text: `t${n}` }));
    expect(ids[1]).toBe(ids[0]! + 1);
    expect(toastStore.getState().toasts.map((t) => t.text)).toEqual(["t2", "t3", "t4"]);
  });

  it("a toast about a passing state goes when it ends, and a newer one about it takes its place", () => {
    const push = toastStore.getState().push;
    const texts = () => toastStore.getState().toasts.map((t) => t.text);
    push({ kind: "error", text: "weg 1", topic: "libraryAway" });
    push({ kind: "info", text: "anderes" });
    push({ kind: "error", text: "weg 2", topic: "libraryAway" });
    expect(texts()).toEqual(["anderes", "weg 2"]);
    toastStore.getState().endTopic("libraryAway");
    expect(texts()).toEqual(["anderes"]);
    // Nothing about it: nothing changes.
    toastStore.getState().endTopic("libraryAway");
    expect(texts()).toEqual(["anderes"]);
  });

  it("info toasts go after 6 s, error toasts stay until closed", () => {
    const push = toastStore.getState().push;
    push({ kind: "info", text: "info" });
    const err = push({ kind: "error", text: "err" });
    vi.advanceTimersByTime(INFO_TOAST_MS - 1);
    expect(toastStore.getState().toasts).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(toastStore.getState().toasts.map((t) => t.text)).toEqual(["err"]);
    vi.advanceTimersByTime(60_000);
    expect(toastStore.getState().toasts).toHaveLength(1);
    toastStore.getState().dismiss(err);
    expect(toastStore.getState().toasts).toHaveLength(0);
  });
});
