// The project and template records as the back end writes them.

export type DocumentModule = "mockup" | "social";

export interface LastFileInfo {
  relPath: string;
  modifiedAt: string;
  programId?: string | null;
  module: DocumentModule | null;
}

export interface ProjectSummary {
  id: string;
  name: string;
  collection?: string | null;
  dir: string;
  inLibrary: boolean;
  fileCount: number;
  lastFile: LastFileInfo | null;
  createdAt: string;
  updatedAt: string;
  missing: boolean;
}

export type TemplateTarget = "program" | "mockup" | "social";

export interface TemplateSummary {
  id: string;
  title: string;
  description: string;
  target: TemplateTarget;
  programId?: string | null;
  format: { label: string; widthPx: number; heightPx: number };
  aspect: number;
  previewUrl?: string | null;
}

export type OpenOutcome =
  | { kind: "programMissing"; programId: string }
  | { kind: "module"; module: DocumentModule; projectId: string; relPath: string }
  | { kind: "launched"; launch: unknown };

export interface OpenResult {
  outcome: OpenOutcome;
}

export interface NewFileResult {
  projectId: string;
  ref: LastFileInfo;
}
