import type { InstallationView, ProgramView, ProgramsList } from "../Programs/types";
import type { InstallPlan } from "../install/types";

export function installation(id: string, over: Partial<InstallationView> = {}): InstallationView {
  return {
    id,
    programId: "krita",
    version: "5.2.3",
    kind: "veltro",
    managedByVeltro: true,
    location: "C:\\Programme\\Veltro\\krita\\5.2.3",
    launchable: true,
    problems: [],
    installedAt: "2025-03-01T10:00:00Z",
    detectedAt: "2025-03-05T10:00:00Z",
    verified: null,
    setupScopeId: null,
    ...over,
  };
}

export function program(id: string, over: Partial<ProgramView> = {}): ProgramView {
  const name = id.charAt(0).toUpperCase() + id.slice(1);
  return {
    id,
    name,
    vendor: "Hersteller",
    category: "raster",
    description: `${name} aus dem Katalog`,
    license: { spdx: "GPL-3.0-or-later", name: "GNU General Public License v3.0", url: "https://example.org/l" },
    supportedOnThisPlatform: true,
    latest: {
      version: "5.2.6",
      channel: "stable",
      releasedAt: "2025-02-20T00:00:00Z",
      downloadSize: 100 * 1048576,
      availableForThisPlatform: true,
    },
    installations: [],
    preferredInstallationId: null,
    updateAvailable: false,
    setup: null,
    ...over,
  };
}

export function programsList(programs: ProgramView[], over: Partial<ProgramsList> = {}): ProgramsList {
  return {
    programs,
    links: [],
    catalog: {
      generatedAt: "2025-03-01T12:00:00Z",
      expiresAt: "2025-06-01T12:00:00Z",
      expired: false,
      source: "embedded",
    },
    ...over,
  };
}

export const SHA = "0123456789abcdef".repeat(4);

export function plan(over: Partial<InstallPlan> = {}): InstallPlan {
  return {
    planId: "plan-1",
    programId: "krita",
    programName: "Krita",
    version: "5.2.6",
    channel: "stable",
    source: { label: "KDE", host: "download.kde.org", url: "https://download.kde.org/stable/krita/k.tar.xz", mirrorRedirects: false },
    artifact: {
      kind: "tarXz",
      fileName: "krita-5.2.6.tar.xz",
      size: 100 * 1048576,
      sha256: SHA,
      checksumSource: "catalog",
      checksumOrigin: "upstream",
      signature: null,
    },
    license: { spdx: "GPL-3.0-or-later", name: "GNU GPL v3", url: "https://example.org/l" },
    target: { dir: "C:\\Programme\\Veltro\\krita\\5.2.6", requiredBytes: 300 * 1048576, availableBytes: 20 * 1073741824, portable: true, needsAdmin: false },
    replaces: null,
    existing: [],
    notes: [],
    createdAt: "2025-03-05T10:00:00Z",
    expiresAt: "2025-03-05T10:10:00Z",
    ...over,
  };
}
