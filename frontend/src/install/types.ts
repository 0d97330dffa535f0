// The install plan as `install_preview` answers it, and the messages of the install channel.
import type { InstallationView } from "../Programs/types";

export type PlanNote =
  | { kind: "macosNotarizationCheck" }
  | { kind: "macosNotNotarized" }
  | { kind: "intelMacOldRelease"; version: string }
  | { kind: "linuxFuseMissing"; fallback: string }
  | { kind: "windowsSmartScreenNotExpected" }
  | { kind: "largeDownload"; bytes: number }
  | { kind: "catalogExpired" }
  | { kind: "resumeAvailable"; bytesDone: number }
  | { kind: "targetFolderExists"; dir: string };

export interface InstallPlan {
  planId: string;
  programId: string;
  programName: string;
  version: string;
  channel: string;
  source: { label: string; host: string; url: string; mirrorRedirects: boolean };
  artifact: {
    kind: string;
    fileName: string;
    size: number;
    sha256: string;
    checksumSource: string;
    checksumOrigin: string;
    signature: unknown;
  };
  license: { spdx: string; name: string; url: string };
  target: { dir: string; requiredBytes: number; availableBytes: number; portable: boolean; needsAdmin: boolean };
  replaces: InstallationView | null;
  existing: InstallationView[];
  notes: PlanNote[];
  createdAt: string;
  expiresAt: string;
}

export interface InstallConsent {
  planId: string;
  sha256: string;
  licenseSpdx: string;
  targetDir: string;
  acceptedAt: string;
}

export type InstallEvent =
  | { type: "started"; jobId: string; totalBytes: number }
  | { type: "phase"; phase: string }
  | { type: "downloadProgress"; downloadedBytes: number; totalBytes: number; bytesPerSecond: number }
  | { type: "resumed"; fromByte: number }
  | { type: "retrying"; attempt: number; maxAttempts: number; delayMs: number; reason: string }
  | { type: "verified"; sha256: string; signatureChecked: boolean }
  | { type: "extractProgress"; entriesDone: number; entriesTotal: number | null; bytesWritten: number }
  | { type: "finished"; installation: InstallationView };
