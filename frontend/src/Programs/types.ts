// The programs view as `programs_list` answers it.

export type InstallSource = "veltro" | "system" | "flatpak" | "snap" | "msstore" | "steam" | "manual";

export type InstallationProblem =
  | { kind: "executableMissing" }
  | { kind: "fuseMissing"; fallback: string }
  | { kind: "notNotarized" }
  | { kind: "versionUnknown" }
  | { kind: "setupNotSupported"; reason: string }
  | { kind: "staleCatalogVersion"; latest: string }
  | { kind: "endOfSupportSoon"; until: string };

export interface InstallationView {
  id: string;
  programId: string;
  version: string | null;
  kind: InstallSource;
  managedByVeltro: boolean;
  location: string;
  launchable: boolean;
  problems: InstallationProblem[];
  installedAt: string | null;
  detectedAt: string;
  verified: { sha256: string; catalogSequence: number; signatureChecked: boolean } | null;
  setupScopeId: string | null;
}

export interface LatestRelease {
  version: string;
  channel: string;
  releasedAt: string | null;
  downloadSize: number;
  availableForThisPlatform: boolean;
}

export interface SetupScopeView {
  scopeId: string;
  scopeKind: string;
  installationIds: string[];
  status: string;
}

export interface ProgramSetup {
  packId: string;
  scopes: SetupScopeView[];
}

export interface ProgramView {
  id: string;
  name: string;
  vendor: string;
  category: string;
  description: string;
  license: { spdx: string; name: string; url: string };
  supportedOnThisPlatform: boolean;
  latest: LatestRelease | null;
  installations: InstallationView[];
  preferredInstallationId: string | null;
  updateAvailable: boolean;
  setup: ProgramSetup | null;
}

export interface LinkView {
  id: string;
  name: string;
  description: string;
  note: string | null;
}

export interface CatalogStatus {
  generatedAt: string;
  expiresAt: string;
  expired: boolean;
  source: string;
  [key: string]: unknown;
}

export interface ProgramsList {
  programs: ProgramView[];
  links: LinkView[];
  catalog: CatalogStatus;
}
