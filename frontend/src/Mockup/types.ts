// Shapes shared by the mockup page, the plan builder and the renderer.
import type { AffineMatrix, Point } from "./matrix";

export interface Size {
  width: number;
  height: number;
}

export interface MockupLayerSet {
  shade: string;
  light: string;
  mask: string;
  background?: string | null;
  displace?: string | null;
  texture?: string | null;
  heather?: string | null;
}

export type MockupExposure = "light" | "dark";

export interface MockupVariant {
  colorIds: string[];
  exposure: MockupExposure;
  layers: MockupLayerSet;
}

export interface MockupTemplate {
  id: string;
  title: string;
  product: string;
  view: string;
  canvas: Size;
  printProfileId: string;
  printArea: { quad: Point[] };
  displaceStrengthPx: number;
  variants: MockupVariant[];
}

export interface GarmentColor {
  id: string;
  name: string;
  hex: string;
  textileHex: string;
  providerColorName?: string | null;
  heather: boolean;
  underbase?: boolean;
  textOnGarment: string;
}

export type MockupBackground = { kind: "transparent" } | { kind: "color"; hex: string } | { kind: "template" };

export interface MockupPlacement {
  widthMm: number;
  offsetTopMm: number;
  offsetCenterMm: number;
}

export interface MockupInput {
  template: MockupTemplate;
  colorId: string;
  garment: GarmentColor;
  printAreaMm: Size;
  designUrl: string | null;
  placement: MockupPlacement;
  background: MockupBackground;
  output: Size;
}

export type AssetRole = "background" | "layer" | "design";

export interface PlanAsset {
  url: string;
  role: AssetRole;
}

export type BackgroundFill = { type: "transparent" } | { type: "color"; color: string } | { type: "image"; url: string };

export type RenderStep =
  | { kind: "background"; fill: BackgroundFill }
  | { kind: "fabric"; color: string }
  | { kind: "structure"; layer: "heather" | "texture"; url: string; blend: GlobalCompositeOperation }
  | { kind: "shade"; url: string; blend: GlobalCompositeOperation }
  | { kind: "light"; url: string; blend: GlobalCompositeOperation }
  | { kind: "mask"; url: string }
  | {
      kind: "motif";
      url: string;
      placement: MockupPlacement;
      printAreaMm: Size;
      mmMatrix: AffineMatrix;
      displace: { url: string; strengthPx: number } | null;
    }
  | { kind: "composite" };

export interface MockupRenderPlan {
  template: { id: string; size: Size };
  output: Size;
  clamped: boolean;
  view: AffineMatrix;
  exposure: MockupExposure;
  variantIndex: number;
  variantReason: "color-id" | "luminance";
  assets: PlanAsset[];
  steps: RenderStep[];
}

// The largest picture the renderer draws; the plan builder shrinks to it.
export const MAX_OUTPUT = { width: 3000, height: 3750 } as const;
