import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { AppRoot } from "../shell/Shell";
import { navigate } from "../shell/router";
import { createQueryClient } from "../ipc/query";
import { installFakeBridge, type FakeBridge, type Handler } from "../test/fakeBridge";
import { toastStore } from "../stores/stores";
import type { Settings, SettingsPatch } from "../ipc/types";
import { settingsFixture } from "./fixtures";
import { mergePatch } from "./logic";

beforeAll(async () => {
  await import("./SettingsPage");
});

beforeEach(() => {
  for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
});

function app(initial: Settings = settingsFixture(), extra: Record<string, Handler> = {}): FakeBridge {
  let stored = initial;
  return installFakeBridge({
    settings_get: () => stored,
    settings_update: (args) => {
      stored = mergePatch(stored, (args as { req: SettingsPatch }).req);
      return stored;
    },
    jobs_active: () => [],
    jobs_recent: () => [],
    app_update_check: () => ({ available: false, currentVersion: "0.3.0", checkedAt: "x" }),
    app_info: () => ({
      appVersion: "0.3.0",
      contractVersion: "0.3.0",
      os: "linux",
      arch: "x86_64",
      osVersion: "Debian 13",
      dataDir: "/daten",
      logsDir: "/daten/logs",
      buildChannel: "dev",
    }),
    ...extra,
  });
}

function renderAt(path: string) {
  navigate(path, { replace: true });
  return render(<AppRoot client={createQueryClient()} />);
}

const updates = (b: FakeBridge) =>
  b.calls.filter((c) => c.cmd === "settings_update").map((c) => (c.args as { req: SettingsPatch }).req);

describe("settings frame", () => {
  it("replaces an unknown sub-address with the first section", async () => {
    app();
    renderAt("/einstellungen/gibtsnicht");
    await screen.findByTestId("settings-darstellung");
    await waitFor(() => expect(window.location.hash).toBe("#/einstellungen/darstellung"));
    const nav = screen.getByRole("navigation", { name: "Abschnitte der Einstellungen" });
    expect(within(nav).getAllByRole("link").map((l) => l.textContent)).toEqual([
      "Darstellung",
      "Arbeitsfläche",
      "Programme",
      "Bibliothek",
      "Profile",
      "Updates",
      "Netzwerk und Daten",
      "Tastenkürzel",
      "Über und Lizenzen",
    ]);
    expect(within(nav).getByRole("link", { name: "Darstellung" }).getAttribute("aria-current")).toBe("page");
  });
});

describe("Darstellung", () => {
  it.each([
    [200, "Vergrößern", 200],
    [50, "Verkleinern", 50],
    [100, "Vergrößern", 110],
  ])("zoom %d and %s sends %d", async (from, button, sent) => {
    const s = settingsFixture();
    const b = app({ ...s, ui: { ...s.ui, zoomPercent: from } });
    renderAt("/einstellungen/darstellung");
    fireEvent.click(await screen.findByRole("button", { name: button }));
    await waitFor(() => expect(updates(b)).toEqual([{ ui: { zoomPercent: sent } }]));
  });

  it("shows the new theme before the back end answers", async () => {
    let release: (v: Settings) => void = () => undefined;
    const b = app(settingsFixture(), {
      settings_update: () => new Promise<Settings>((r) => (release = r)),
    });
    renderAt("/einstellungen/darstellung");
    const group = await screen.findByRole("radiogroup", { name: "Thema" });
    fireEvent.click(within(group).getByRole("radio", { name: "Tinte" }));
    await waitFor(() => expect(within(group).getByRole("radio", { name: "Tinte" }).getAttribute("aria-checked")).toBe("true"));
    expect(updates(b)).toEqual([{ ui: { theme: "ink" } }]);
    const s = settingsFixture();
    release({ ...s, ui: { ...s.ui, theme: "ink" } });
  });
});

describe("Arbeitsfläche", () => {
  it("shows a stored calibration with a decimal comma and a bar of its length", async () => {
    const s = settingsFixture();
    app({ ...s, ui: { ...s.ui, calibrationPxPerMm: 3.7795 } });
    renderAt("/einstellungen/arbeitsflaeche");
    expect((await screen.findByTestId("calibration-status")).textContent).toBe("Kalibriert: 3,78 px je mm");
    expect(screen.getByTestId("calibration-bar").getAttribute("aria-label")).toBe("378 px = 100 mm");
  });

  it("resetting clears the stored value and shows the 96 dpi line", async () => {
    const s = settingsFixture();
    const b = app({ ...s, ui: { ...s.ui, calibrationPxPerMm: 4 } });
    renderAt("/einstellungen/arbeitsflaeche");
    await screen.findByText("Kalibriert: 4,00 px je mm");
    fireEvent.click(screen.getByRole("button", { name: "Zurücksetzen" }));
    await screen.findByText("Nicht kalibriert: Echtgröße rechnet mit 96 dpi.");
    expect(updates(b)).toEqual([{ ui: { calibrationPxPerMm: null } }]);
    expect(screen.getByTestId("calibration-bar").getAttribute("aria-label")).toBe("378 px = 100 mm");
  });

  it("a surround change sends both fields", async () => {
    const b = app();
    renderAt("/einstellungen/arbeitsflaeche");
    const group = await screen.findByRole("radiogroup", { name: "Im Thema Tinte" });
    fireEvent.click(within(group).getByRole("radio", { name: "Mittel" }));
    await waitFor(() => expect(updates(b)).toEqual([{ ui: { surround: { paper: "light", ink: "mid" } } }]));
  });
});

describe("Programme and Bibliothek", () => {
  it("sends the download count as a number; the Linux block follows the system", async () => {
    const b = app(settingsFixture(), { catalog_status: () => ({ sourceUrl: null, sequence: 7, expiresAt: "2026-12-01T00:00:00Z", expired: true, source: "embedded", lastCheckAt: null, lastError: null }) });
    renderAt("/einstellungen/programme");
    await screen.findByText("Der Programm-Katalog ist abgelaufen");
    await screen.findByText("Linux");
    const group = screen.getByRole("radiogroup", { name: "Gleichzeitige Downloads" });
    fireEvent.click(within(group).getByRole("radio", { name: "3" }));
    await waitFor(() => expect(updates(b)).toEqual([{ downloads: { maxParallel: 3 } }]));
  });

  it.each([
    // shared folder, where new projects go, own folder line
    [null, "/home/mara/Dokumente/Veltro Studio/Projekte", null],
    ["~/Geteilt", "~/Geteilt/Projekte", "Ohne gemeinsamen Ordner/home/mara/Dokumente/Veltro Studio/ProjekteÄndern"],
    ["D:\\Team", "D:\\Team\\Projekte", "Ohne gemeinsamen Ordner/home/mara/Dokumente/Veltro Studio/ProjekteÄndern"],
  ])("with the shared folder %s new projects go to %s", async (libraryRoot, now, own) => {
    app(settingsFixture({ libraryRoot }));
    renderAt("/einstellungen/bibliothek");
    const line = await screen.findByTestId("settings-projects-now");
    expect(line.textContent).toContain(`Neue Projekte entstehen in${now}`);
    expect(screen.queryByTestId("settings-projects-own")?.textContent ?? null).toBe(own);
    const row = line.closest(".settings-row")!;
    expect(row.textContent).toContain(
      libraryRoot
        ? "Der eigene Projektordner gilt erst wieder ohne gemeinsamen Ordner."
        : "Hier entstehen neue Projekte, solange kein gemeinsamer Ordner gewählt ist.",
    );
    expect(within(row as HTMLElement).getAllByRole("button", { name: "Ändern" })).toHaveLength(1);
  });

  it("the display name is limited and written when the field is left", async () => {
    const b = app();
    renderAt("/einstellungen/bibliothek");
    const input = (await screen.findByRole("textbox", { name: "Dein Name in Begleitdateien" })) as HTMLInputElement;
    expect(input.maxLength).toBe(60);
    fireEvent.change(input, { target: { value: "x".repeat(70) } });
    expect(input.value).toHaveLength(60);
    expect(updates(b)).toEqual([]);
    fireEvent.blur(input);
    await waitFor(() => expect(updates(b)).toEqual([{ profile: { displayName: "x".repeat(60) } }]));
  });
});

describe("Netzwerk und Daten", () => {
  const START_UPDATE =
    "bei jedem Start und wenn du „Jetzt prüfen“ wählst; schlägt die Prüfung beim Start fehl, 10 s danach noch einmal, sofern die letzte gelungene älter als ";
  const RETRIES = "Nach einem Verbindungs- oder Serverfehler bis zu zwei weitere Versuche, nach 1 s und 3 s.";
  it.each([
    [
      "catalog at start, weekly update check",
      { catalog: "onStart", update: "onStart", frequency: "weekly" as const },
      [
        ["Katalog", `beim Start und wenn du nach Programm-Updates suchst${RETRIES}`],
        ["Katalog", `wie darüber, aber nur wenn veltro.studio nicht antwortet${RETRIES}`],
        ["App-Update", `${START_UPDATE}6,5 Tage ist`],
        ["App-Update", "wie darüber, aber nur wenn veltro.studio nicht antwortet"],
        ["Programm laden", "nach Zustimmung"],
      ],
    ],
    [
      "catalog on demand, daily update check",
      { catalog: "onDemand", update: "onStart", frequency: "daily" as const },
      [
        ["Katalog", `wenn du nach Programm-Updates suchst${RETRIES}`],
        ["Katalog", `wie darüber, aber nur wenn veltro.studio nicht antwortet${RETRIES}`],
        ["App-Update", `${START_UPDATE}20 Stunden ist`],
        ["App-Update", "wie darüber, aber nur wenn veltro.studio nicht antwortet"],
        ["Programm laden", "nach Zustimmung"],
      ],
    ],
    [
      "no automatic update check",
      { catalog: "onStart", update: "onDemand", frequency: "never" as const },
      [
        ["Katalog", `beim Start und wenn du nach Programm-Updates suchst${RETRIES}`],
        ["Katalog", `wie darüber, aber nur wenn veltro.studio nicht antwortet${RETRIES}`],
        ["App-Update", "nur wenn du „Jetzt prüfen“ wählst"],
        ["App-Update", "wie darüber, aber nur wenn veltro.studio nicht antwortet"],
        ["Programm laden", "nach Zustimmung"],
      ],
    ],
  ])("says when each address is really asked: %s", async (_name, c, expected) => {
    const endpoint = (purpose: string, host: string, when: string, fallback: boolean) => ({
      purpose,
      host,
      urlPattern: `https://${host}/x`,
      when,
      enabled: when !== "onDemand",
      fallback,
    });
    const endpoints = [
      endpoint("catalog", "veltro.studio", c.catalog, false),
      endpoint("catalog", "raw.githubusercontent.com", c.catalog, true),
      endpoint("appUpdate", "veltro.studio", c.update, false),
      endpoint("appUpdate", "github.com", c.update, true),
      endpoint("programDownload", "github.com", "afterConsent", false),
    ];
    app(settingsFixture({ updates: { frequency: c.frequency, lastCheckAt: null } }), {
      network_info: () => ({ endpoints, recent: [], telemetry: false }),
    });
    renderAt("/einstellungen/netzwerk");
    const table = await screen.findByTestId("network-endpoints");
    await within(table).findByText("raw.githubusercontent.com");
    const rows = within(table)
      .getAllByRole("row")
      .slice(1)
      .map((r) => within(r).getAllByRole("cell").map((cell) => cell.textContent));
    expect(rows.map((r) => [r[0], r[2]])).toEqual(expected);
    expect(screen.getByText(/Eine Ersatzadresse fragt es erst, wenn die Adresse davor nicht antwortet\./)).toBeTruthy();
  });

  it("lists the newest twelve requests first", async () => {
    const recent = Array.from({ length: 14 }, (_, i) => ({
      at: `2026-10-01T10:${String(i).padStart(2, "0")}:00Z`,
      host: `h${i}.example`,
      purpose: "programDownload",
      status: i === 13 ? null : 200,
      bytes: null,
    }));
    app(settingsFixture(), { network_info: () => ({ endpoints: [], recent, telemetry: false }) });
    renderAt("/einstellungen/netzwerk");
    const table = await screen.findByTestId("network-recent");
    const rows = within(table).getAllByRole("row").slice(1);
    expect(rows).toHaveLength(12);
    expect(rows[0]!.textContent).toContain("h13.example");
    expect(rows[0]!.textContent).toContain("Netzwerkfehler");
    expect(table.textContent).not.toContain("h1.example");
  });
});

describe("Über und Lizenzen", () => {
  it("shows the bundled licence text without fetching it", async () => {
    const fetchSpy = vi.fn(() => Promise.reject(new Error("blocked")));
    vi.stubGlobal("fetch", fetchSpy);
    app();
    renderAt("/einstellungen/ueber");
    await screen.findByText("0.3.0 (dev)");
    fireEvent.click(screen.getAllByRole("button", { name: "Lizenztext" })[0]!);
    const text = await screen.findByTestId("license-text");
    expect(text.textContent).toMatch(/SIL OPEN FONT LICENSE/i);
    expect(text.textContent!.length).toBeGreaterThan(1000);
    expect(fetchSpy).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });

  it("a saved diagnostics archive is named in a toast; a cancelled one says nothing", async () => {
    let answer: unknown = { id: "f1", name: "veltro-studio-diagnose.zip", displayPath: "~", mime: "application/zip", size: 1, source: "export" };
    app(settingsFixture(), { diagnostics_export: () => answer });
    renderAt("/einstellungen/ueber");
    const button = await screen.findByRole("button", { name: "Diagnose exportieren" });
    fireEvent.click(button);
    await waitFor(() =>
      expect(toastStore.getState().toasts.map((t) => t.text)).toContain("Diagnose gespeichert: veltro-studio-diagnose.zip"),
    );
    for (const t of toastStore.getState().toasts) toastStore.getState().dismiss(t.id);
    answer = null;
    fireEvent.click(button);
    await new Promise((r) => setTimeout(r, 20));
    expect(toastStore.getState().toasts).toHaveLength(0);
  });
});

describe("Profile", () => {
  const grid = (format: string, gridCrop: { x: number; y: number; width: number; height: number } | null) => ({
    id: `${format}-1`,
    title: format,
    format,
    size: { width: 1080, height: format === "post" ? 1350 : 1920 },
    background: { type: "solid", color: "#000" },
    layers: [],
    safeZones: [],
    gridCrop,
    previewUrl: null,
  });

  it.each([
    // the templates' grids, the reel cover's row, the post's row
    [[grid("reelCover", { x: 0, y: 240, width: 1080, height: 1440 }), grid("post", { x: 34, y: 0, width: 1012, height: 1350 })],
      "1080 × 1440 px, ab y 240", "x 34–1046 px"],
    [[grid("story", { x: 0, y: 0, width: 10, height: 10 }), grid("reelCover", null), grid("reelCover", { x: 0, y: 300.4, width: 1080, height: 1440 })],
      "1080 × 1440 px, ab y 300", "—"],
    [[], "—", "—"],
  ])("the social grids are the ones the social page outlines (%#)", async (templates, reel, post) => {
    app(settingsFixture(), { print_profiles_list: () => [], social_templates_list: () => templates });
    renderAt("/einstellungen/profile");
    await waitFor(() => expect(screen.getByTestId("settings-grid-reel").textContent).toBe(reel));
    expect(screen.getByTestId("settings-grid-post").textContent).toBe(post);
  });
});

describe("requests of the section buttons", () => {
  it.each([
    ["programme", "Ändern", "settings_choose_dir", { req: { which: "programsDir" } }],
    ["bibliothek", "Ändern", "settings_choose_dir", { req: { which: "projectsDir" } }],
    ["profile", "Profil-Ordner öffnen", "app_reveal", { req: { target: { kind: "printProfiles" } } }],
    ["ueber", "Im Ordner zeigen", "app_reveal", { req: { target: { kind: "logs" } } }],
    ["ueber", "Quellcode", "app_open_external", { req: { target: { kind: "appPage", page: "sourceCode" } } }],
    ["ueber", "Drittanbieter-Lizenzen", "app_open_external", { req: { target: { kind: "appPage", page: "thirdParty" } } }],
  ])("%s: %s sends %s", async (section, label, cmd, args) => {
    const b = app(settingsFixture(), {
      [cmd]: () => null,
      catalog_status: () => ({ sourceUrl: null, sequence: 1, expiresAt: "2026-12-01T00:00:00Z", expired: false, source: "embedded", lastCheckAt: null, lastError: null }),
      print_profiles_list: () => [],
    });
    renderAt(`/einstellungen/${section}`);
    fireEvent.click(await screen.findByRole("button", { name: label }));
    await waitFor(() => expect(b.calls.filter((c) => c.cmd === cmd).map((c) => c.args)).toEqual([args]));
  });
});
