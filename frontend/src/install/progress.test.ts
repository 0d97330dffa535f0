import { describe, expect, it } from "vitest";
import { plan } from "../test/programFixtures";
import { applyEvent, freshRecord, phaseRows } from "./progress";

const MB = 1048576;
const reason = "Netzwerkfehler bei download.kde.org: Verbindung nach 0 von 104857600 Bytes beendet";
const retrying = (attempt: number, delayMs: number, why = reason) => ({
  type: "retrying",
  attempt,
  maxAttempts: 4,
  delayMs,
  reason: why,
});
const progress = (done: number) => ({ type: "downloadProgress", downloadedBytes: done, totalBytes: 100 * MB, bytesPerSecond: 0 });

describe("the download row through its retries", () => {
  const cases: { name: string; events: unknown[]; detail: string; note: string | null }[] = [
    { name: "a run that never retried", events: [progress(50 * MB)], detail: "50 / 100 MB", note: null },
    {
      name: "a retry after a one-second pause",
      events: [progress(0), retrying(2, 1000)],
      detail: "0 / 100 MB",
      note: `Download gestört: ${reason}. Versuch 2 von 4 folgt nach 1 s Pause.`,
    },
    {
      name: "a pause rounded up to whole seconds",
      events: [retrying(2, 1500, "HTTP-Status 503 von download.kde.org")],
      detail: "0 / 100 MB",
      note: "Download gestört: HTTP-Status 503 von download.kde.org. Versuch 2 von 4 folgt nach 2 s Pause.",
    },
    {
      name: "a retry without a pause",
      events: [retrying(3, 0, "ungültige Teilantwort (Content-Range).")],
      detail: "0 / 100 MB",
      note: "Download gestört: ungültige Teilantwort (Content-Range). Versuch 3 von 4 beginnt sofort.",
    },
    {
      name: "a retry without a reason",
      events: [retrying(2, 1000, "")],
      detail: "0 / 100 MB",
      note: "Download gestört. Versuch 2 von 4 folgt nach 1 s Pause.",
    },
    {
      name: "the new attempt delivering",
      events: [progress(0), retrying(2, 1000), progress(3 * MB)],
      detail: "3 / 100 MB",
      note: "Versuch 2 von 4",
    },
    {
      name: "the new attempt resuming",
      events: [progress(12 * MB), retrying(2, 1000), { type: "resumed", fromByte: 12 * MB }, progress(13 * MB)],
      detail: "13 / 100 MB",
      note: "Versuch 2 von 4 · fortgesetzt ab 12 MB",
    },
    {
      name: "a later retry replacing the earlier one",
      events: [retrying(2, 1000), progress(1 * MB), retrying(3, 4000)],
      detail: "1 / 100 MB",
      note: `Download gestört: ${reason}. Versuch 3 von 4 folgt nach 4 s Pause.`,
    },
    {
      name: "a resume without a retry (an earlier run's part)",
      events: [{ type: "resumed", fromByte: 12 * MB }, progress(13 * MB)],
      detail: "13 / 100 MB",
      note: null,
    },
  ];
  it.each(cases)("$name", ({ events, detail, note }) => {
    const r = freshRecord(plan(), false);
    applyEvent(r, { type: "started", jobId: "j", totalBytes: 100 * MB });
    applyEvent(r, { type: "phase", phase: "download" });
    for (const e of events) applyEvent(r, e);
    expect(phaseRows(r, false)[0]).toMatchObject({ id: "download", mark: "running", detail, note });
  });

  it("drops the line once the download is done, and only the announcing messages change the record", () => {
    const r = freshRecord(plan(), false);
    expect(applyEvent(r, { type: "resumed", fromByte: 5 })).toBe(false);
    expect(applyEvent(r, JSON.stringify(retrying(2, 1000)))).toBe(true);
    expect(r.retry).toMatchObject({ attempt: 2, maxAttempts: 4, delayMs: 1000, reason, started: false });
    applyEvent(r, progress(100 * MB));
    applyEvent(r, { type: "phase", phase: "verifyChecksum" });
    expect(phaseRows(r, false).map((row) => row.note)).toEqual([null, null, null]);
    expect(phaseRows(r, true).map((row) => row.note)).toEqual([null, null, null]);
  });
});
