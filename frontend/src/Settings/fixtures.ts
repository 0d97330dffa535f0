import type { Settings } from "../ipc/types";

export function settingsFixture(over: Partial<Settings> = {}): Settings {
  return {
    updates: { frequency: "weekly", lastCheckAt: null },
    catalog: { autoRefresh: true },
    programsDir: "/home/mara/.local/share/veltro-studio/programs",
    projectsDir: "/home/mara/Dokumente/Veltro Studio/Projekte",
    libraryRoot: null,
    downloads: { keepCache: false, maxParallel: 2 },
    linux: { appImageMode: "auto", graphicsCompat: false },
    profile: { displayName: "" },
    ui: {
      theme: "system",
      density: "normal",
      motion: "system",
      zoomPercent: 100,
      measureColor: "cyan",
      surround: { paper: "light", ink: "dark" },
      calibrationPxPerMm: null,
      singleKeyShortcuts: true,
    },
    onboarding: { status: "done", step: 6, selectedPrograms: [], applySetup: true },
    ...over,
  };
}
