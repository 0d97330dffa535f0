// The cut-out commands' shapes as the page reads them.
export type CutoutMethodKind = "colorKey" | "model";
export type ColorKeySample = "corners" | "border";
export type Backdrop = "checker" | "garment" | "paper" | "ink";
export type BgRemoveStage = "load" | "infer" | "compose" | "encode";

export interface BgRemoveModel {
  id: string;
  installed: boolean;
  size: number;
  notice?: string | null;
}

export interface BgRemoveStatus {
  colorKeyAvailable: boolean;
  modelFeature: boolean;
  runtimeInstalled: boolean;
  models: BgRemoveModel[];
}

// How much of the picture a cut took away.
export type CutoutRemoved = "part" | "all" | "none";

export type BgRemoveEvent =
  | { type: "started"; jobId: string }
  | { type: "stage"; stage: BgRemoveStage }
  | { type: "finished"; removed?: CutoutRemoved };

export type BgRemoveMethod =
  | { kind: "colorKey"; tolerance: number; sample: ColorKeySample }
  | { kind: "model"; modelId: string; refineEdges: boolean };
