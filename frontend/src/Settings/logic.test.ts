import { describe, expect, it } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { installFakeBridge } from "../test/fakeBridge";
import { toastStore } from "../stores/stores";
import { finitePatch, mergePatch, newestRequests, sectionOf, stepZoom, type RequestRow } from "./logic";
import { writeSettingsPatch } from "./useSettingsWriter";
import { settingsFixture } from "./fixtures";
import type { Settings, SettingsPatch } from "../ipc/types";

describe("a patch never carries a number JSON cannot hold", () => {
  it.each([
    // what the page was about to send, what may go out
    [{ ui: { zoomPercent: NaN } }, null],
    [{ ui: { calibrationPxPerMm: Infinity, theme: "ink" } }, { ui: { theme: "ink" } }],
    [{ downloads: { maxParallel: -Infinity, keepCache: true } }, { downloads: { keepCache: true } }],
    [{ ui: { calibrationPxPerMm: null } }, { ui: { calibrationPxPerMm: null } }],
    [{ ui: { zoomPercent: 120 } }, { ui: { zoomPercent: 120 } }],
  ] as [SettingsPatch, SettingsPatch | null][])("%j", (patch, sent) => {
    expect(finitePatch(patch)).toEqual(sent);
  });

  it("sends nothing for a non-finite value and leaves the cached value alone", async () => {
    const b = installFakeBridge({ settings_update: () => settingsFixture() });
    const client = new QueryClient();
    client.setQueryData(["settings_get"], settingsFixture());
    await writeSettingsPatch(client, { ui: { zoomPercent: NaN } });
    await writeSettingsPatch(client, { downloads: { maxParallel: Number("drei") } });
    expect(b.calls.filter((c) => c.cmd === "settings_update")).toHaveLength(0);
    const cached = client.getQueryData<Settings>(["settings_get"]);
    expect(cached?.ui.zoomPercent).toBe(100);
    expect(cached?.downloads.maxParallel).toBe(2);
  });

  it("a refused change toasts the reason and brings the stored value back", async () => {
    installFakeBridge({
      settings_update: () => {
        throw { kind: "invalidInput", field: "downloads.maxParallel", reason: "1 bis 3", correlationId: "c1" };
      },
    });
    const client = new QueryClient();
    client.setQueryData(["settings_get"], settingsFixture());
    let refetched = false;
    client.setQueryDefaults(["settings_get"], {
      queryFn: () => {
        refetched = true;
        return settingsFixture();
      },
    });
    client.getQueryCache().build(client, { queryKey: ["settings_get"] });
    const seen: number[] = [];
    const unsub = client.getQueryCache().subscribe(() => {
      const s = client.getQueryData<Settings>(["settings_get"]);
      if (s) seen.push(s.downloads.maxParallel);
    });
    const result = await writeSettingsPatch(client, { downloads: { maxParallel: 5 } });
    unsub();
    expect(result).toBeNull();
    expect(seen).toContain(5);
    expect(client.getQueryState(["settings_get"])?.isInvalidated || refetched).toBe(true);
    const last = toastStore.getState().toasts.at(-1);
    expect(last?.kind).toBe("error");
    expect(last?.text).toContain("1 bis 3");
    expect(last?.text).not.toContain("downloads.maxParallel");
  });
});

describe("recent requests", () => {
  const at = (minute: number) => `2026-10-01T10:${String(minute).padStart(2, "0")}:00Z`;
  const log: RequestRow[] = Array.from({ length: 14 }, (_, i) => ({
    at: at(i),
    host: `h${i}.example`,
    purpose: "catalog",
    status: 200,
    bytes: 10,
  }));

  it("lists the newest twelve, newest first, from a log kept oldest first", () => {
    const shown = newestRequests(log).map((r) => r.host);
    expect(shown).toHaveLength(12);
    expect(shown[0]).toBe("h13.example");
    expect(shown.at(-1)).toBe("h2.example");
    expect(shown).not.toContain("h0.example");
    expect(shown).not.toContain("h1.example");
  });

  it("keeps entries of the same time in their newest-last order", () => {
    const same = [
      { ...log[0]!, host: "a" },
      { ...log[0]!, host: "b" },
    ];
    expect(newestRequests(same).map((r) => r.host)).toEqual(["b", "a"]);
  });
});

describe("small rules", () => {
  it.each([
    [200, 10, 200],
    [50, -10, 50],
    [190, 10, 200],
    [NaN, 10, 110],
  ])("zoom %d %+d is %d", (from, delta, to) => expect(stepZoom(from, delta)).toBe(to));

  it.each([
    ["/einstellungen", null],
    ["/einstellungen/kuerzel", "kuerzel"],
    ["/einstellungen/gibtsnicht", null],
    ["/einstellungen/updates", "updates"],
  ])("%s names %s", (path, key) => expect(sectionOf(path, "/einstellungen")).toBe(key));

  it("merges only the given fields and keeps the rest of the surround", () => {
    const s = settingsFixture();
    const next = mergePatch(s, { ui: { surround: { paper: "mid", ink: "dark" } }, profile: { displayName: "Mara" } });
    expect(next.ui.surround).toEqual({ paper: "mid", ink: "dark" });
    expect(next.ui.theme).toBe("system");
    expect(next.profile.displayName).toBe("Mara");
    expect(s.profile.displayName).toBe("");
  });
});
